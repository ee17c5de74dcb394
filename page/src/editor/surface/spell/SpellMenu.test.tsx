// @vitest-environment jsdom
import '../../../ui/test-support/dom';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, expect, test, vi } from 'vitest';
import type { BlockNode, InlineNode } from '../../../fountain';
import { fromEditorDoc } from '../../../editor-model/bridge';
import { setSpeller, spellcheck, spellKey } from '../../spelling';
import { mountEditor, press, unmountEditors } from '../../test-support/view';
import { viewUpdates } from '../../view-updates';
import { createSpeller, type Lexicon } from '../../../spell/speller';
import { SpellMenu } from './SpellMenu';

// React lets go of its portals before the editors' nodes go.
afterEach(() => {
  cleanup();
  unmountEditors();
});

const t = (text: string): InlineNode => ({ type: 'text', text });
const HOSTILE = '<img src=x onerror="window.__hit=1">';

function setUp(suggestions: string[]) {
  const lexicon: Lexicon = { correct: (w) => w !== 'wrod', suggest: () => suggestions };
  const view = mountEditor({ type: 'doc', content: [{ type: 'action', content: [t('a wrod here')] } as BlockNode] }, [
    ...spellcheck({ announce: () => undefined, schedule: (fn) => (fn(), () => undefined) }),
    viewUpdates(),
  ]);
  act(() => void setSpeller(createSpeller(lexicon, []))(view.state, view.dispatch));
  const learn = vi.fn();
  const ignore = vi.fn();
  render(<SpellMenu editor={view} onLearn={learn} onIgnore={ignore} />);
  return { view, learn, ignore };
}

async function openMenu(view: ReturnType<typeof setUp>['view']) {
  await act(async () => {
    press(view, 'Mod-;');
    await Promise.resolve();
  });
  return screen.getByRole('menu', { name: 'Spelling of \u201cwrod\u201d' });
}

test('the suggestions, then Learn and Ignore; choosing one corrects the word and closes', async () => {
  const { view } = setUp(['word', 'rod']);
  const menu = await openMenu(view);
  expect([...menu.querySelectorAll('[role^="menuitem"]')].map((r) => r.textContent)).toEqual(['word', 'rod', 'Learn Spelling', 'Ignore Spelling']);
  await userEvent.setup().click(screen.getByRole('menuitem', { name: 'word' }));
  expect(fromEditorDoc(view.state.doc).content[0]!.content).toEqual([t('a word here')]);
  expect(screen.queryByRole('menu')).toBeNull();
  expect(spellKey.getState(view.state)!.menu).toBeNull();
});

test('no suggestions says so; Learn and Ignore hand the word to their keepers', async () => {
  const { view, learn, ignore } = setUp([]);
  await openMenu(view);
  expect(screen.getByText('No suggestions')).toBeTruthy();
  await userEvent.setup().click(screen.getByRole('menuitem', { name: 'Learn Spelling' }));
  expect(learn).toHaveBeenCalledWith('wrod');
  await openMenu(view);
  await userEvent.setup().click(screen.getByRole('menuitem', { name: 'Ignore Spelling' }));
  expect(ignore).toHaveBeenCalledWith('wrod');
});

test('a suggestion is drawn as text, never as markup', async () => {
  const { view } = setUp([HOSTILE]);
  const menu = await openMenu(view);
  expect(menu.querySelector('img')).toBeNull();
  expect(screen.getByRole('menuitem', { name: HOSTILE }).textContent).toBe(HOSTILE);
  expect((window as { __hit?: number }).__hit).toBeUndefined();
});

test('Escape closes the menu and leaves the word alone', async () => {
  const { view } = setUp(['word']);
  await openMenu(view);
  await userEvent.setup().keyboard('{Escape}');
  expect(screen.queryByRole('menu')).toBeNull();
  expect(spellKey.getState(view.state)!.menu).toBeNull();
  expect(view.state.doc.textContent).toBe('a wrod here');
});
