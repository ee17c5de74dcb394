// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import type { EditorView } from 'prosemirror-view';
import { afterEach, expect, test, vi } from 'vitest';
import { spellKey } from '../../spelling';
import { mountEditor, unmountEditors } from '../../test-support/view';
import { playPlugins } from '../../plugins';
import { parse } from '../../../fountain';
import { applyPatch, createSettingsStore, readSettings } from '../../../storage/settings';
import { SettingsProvider } from '../../../ui/settings/settings-context';
import { ignoredWords } from '../../../spell/session-words';
import { realLexicon } from '../../../spell/test-support/lexicons';
import { useSpellcheck } from './use-spellcheck';

afterEach(() => {
  cleanup();
  unmountEditors();
});

const load = (tag: unknown) => Promise.resolve(tag === 'fr-FR' ? null : realLexicon(tag === 'en-GB' ? 'en-GB' : 'en-US'));
const CAST = ['Marra'];

function Check({ view, language }: { view: EditorView; language: string }) {
  useSpellcheck(view, { language, cast: CAST, load });
  return null;
}

const underlined = (view: EditorView) => (spellKey.getState(view.state)?.decos.find() ?? []).map((d) => view.state.doc.textBetween(d.from, d.to)).sort();

test('the speller in use: the cast, learned and ignored words, the setting and the play’s language', async () => {
  let saved = readSettings({});
  const store = createSettingsStore({ get: () => Promise.resolve(saved), update: (p) => Promise.resolve((saved = applyPatch(saved, p))) }, null);
  const view = mountEditor(parse("Marra's wrod and a colour and a blorp.\n").doc, playPlugins({ keyStyle: 'pc' }));
  const { rerender } = render(
    <SettingsProvider store={store}>
      <Check view={view} language="en-US" />
    </SettingsProvider>,
  );
  await vi.waitFor(() => expect(underlined(view)).toEqual(['blorp', 'colour', 'wrod']));
  act(() => store.learnWord('wrod'));
  await vi.waitFor(() => expect(underlined(view)).toEqual(['blorp', 'colour']));
  expect(saved.learnedWords).toEqual(['wrod']);
  act(() => ignoredWords.add('Blorp'));
  await vi.waitFor(() => expect(underlined(view)).toEqual(['colour']));
  rerender(
    <SettingsProvider store={store}>
      <Check view={view} language="en-GB" />
    </SettingsProvider>,
  );
  await vi.waitFor(() => expect(underlined(view)).toEqual([]));
  act(() => store.update({ spellcheck: false }));
  expect(spellKey.getState(view.state)!.speller).toBeNull();
  act(() => store.update({ spellcheck: true }));
  rerender(
    <SettingsProvider store={store}>
      <Check view={view} language="fr-FR" />
    </SettingsProvider>,
  );
  await act(async () => undefined);
  expect(spellKey.getState(view.state)!.speller).toBeNull();
  expect(underlined(view)).toEqual([]);
});
