// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { BlockNode, Doc, InlineNode } from '../fountain';
import { characterAutocomplete, completionPlugin, setCharacterCast } from './completion';
import { completionListView } from './completion-view';
import { leaderKey } from './leader';
import { playPlugins } from './plugins';
import { blocksOf, caretIn, mountEditor, press, typeKeys, unmountEditors } from './test-support/view';

const t = (text: string): InlineNode => ({ type: 'text', text });
const cue = (...content: InlineNode[]): BlockNode => (content.length ? { type: 'character', content } : { type: 'character' });
const said: string[] = [];

function editor(blocks: BlockNode[], cast: string[] = [], at = blocks.length - 1, offset?: number) {
  const plugins = playPlugins({ keyStyle: 'pc', before: [completionPlugin(completionListView((w) => said.push(w)))] });
  const view = mountEditor({ type: 'doc', content: blocks } as Doc, plugins);
  setCharacterCast(view, cast);
  caretIn(view, at, offset);
  return view;
}
const list = (view: ReturnType<typeof editor>) => characterAutocomplete.getState(view.state)!;
const rows = () => [...document.querySelectorAll('.pl-autocomplete:not([hidden]) .pl-autocomplete__item')].map((r) => r.textContent);

afterEach(() => {
  unmountEditors();
  said.length = 0;
});

describe('character completion', () => {
  it('offers the speaker two cues back on an empty cue, and Enter takes it', () => {
    const view = editor([cue(t('MARA')), { type: 'dialogue', content: [t('Hi.')] }, cue(t('SAM')), cue()], ['Zoe', 'Abe']);
    expect(list(view).items).toEqual(['MARA', 'SAM', 'ABE', 'ZOE']);
    expect(rows()).toEqual(['MARA', 'SAM', 'ABE', 'ZOE']);
    expect(document.querySelector('.is-sel')?.classList.contains('is-guess')).toBe(true);
    expect(said).toEqual(['MARA, 1 of 4, Enter takes it']);
    press(view, 'Enter');
    expect(blocksOf(view)[3]).toEqual(['character', 'MARA']);
  });

  it('completes typed letters from the binder and the script, replacing only them', () => {
    const view = editor([cue(t('IVO')), cue(t(' (O.S.)'))], ['Mara', 'Margaret'], 1, 0);
    typeKeys(view, 'ma');
    expect(list(view).items).toEqual(['MARA', 'MARGARET']);
    typeKeys(view, 'r');
    press(view, 'ArrowDown');
    expect(said.at(-1)).toBe('MARGARET, 2 of 2');
    press(view, 'Enter');
    expect(blocksOf(view)[1]).toEqual(['character', 'MARGARET (O.S.)']);
    const script = editor([cue(t('IVO')), cue()], [], 1);
    typeKeys(script, 'i');
    expect(list(script).items).toEqual(['IVO']);
  });

  it('Enter on a completion fills the cue, and the next Enter goes on to the speech', () => {
    const view = editor([cue(t('ABEL')), cue(t('ABELARD')), cue()], [], 2);
    typeKeys(view, 'a');
    expect(list(view).items).toEqual(['ABEL', 'ABELARD']);
    press(view, 'Enter');
    expect(blocksOf(view)[2]).toEqual(['character', 'ABEL']);
    // ABELARD still begins with what the cue holds; the list waits for the next letter.
    expect(list(view).active).toBe(false);
    press(view, 'Enter');
    typeKeys(view, 'Where?');
    expect(blocksOf(view).slice(2)).toEqual([
      ['character', 'ABEL'],
      ['dialogue', 'Where?'],
    ]);
    const more = editor([cue(t('ABELARD')), cue()], ['Abel'], 1);
    typeKeys(more, 'a');
    press(more, 'Enter');
    typeKeys(more, 'a');
    expect(list(more).items).toEqual(['ABELARD']);
  });

  it('hides in the extension and shows again back in the name', () => {
    const view = editor([cue(t('MA (O.S.)'))], ['Mara'], 0);
    expect(list(view).active).toBe(false);
    caretIn(view, 0, 2);
    expect(list(view).items).toEqual(['MARA']);
  });

  it('hides when a comment stands inside the typed name', () => {
    const view = editor([cue(t('M'), { type: 'note', content: [t('x')] }, t('A'))], ['Mara'], 0);
    expect(list(view).active).toBe(false);
  });

  it('Escape hides the list until the next change; Enter then opens the element menu on Action', () => {
    const view = editor([cue(t('MARA')), cue()]);
    press(view, 'Escape');
    expect(list(view).active).toBe(false);
    press(view, 'Enter');
    expect(leaderKey.getState(view.state)).toMatchObject({ armed: true, suggested: 'action' });
    const again = editor([cue(t('MARA')), cue()]);
    press(again, 'Escape');
    typeKeys(again, 'm');
    expect(list(again).active).toBe(true);
  });

  it('Tab opens the element menu on an untouched empty cue, and takes the name after a move', () => {
    const view = editor([cue(t('MARA')), cue(t('SAM')), cue()]);
    press(view, 'Tab');
    expect(leaderKey.getState(view.state)!.armed).toBe(true);
    press(view, 'Escape');
    const moved = editor([cue(t('MARA')), cue(t('SAM')), cue()]);
    press(moved, 'ArrowDown');
    expect(list(moved)).toMatchObject({ index: 1, navigated: true });
    press(moved, 'Tab');
    expect(blocksOf(moved)[2]).toEqual(['character', 'SAM']);
  });

  it('builds rows from text, whatever a name holds', () => {
    const view = editor([cue()], ['<img src=x onerror=alert`1`>'], 0);
    expect(list(view).items).toEqual(['<IMG SRC=X ONERROR=ALERT`1`>']);
    expect(document.querySelector('.pl-autocomplete img')).toBeNull();
    expect(rows()).toEqual(['<IMG SRC=X ONERROR=ALERT`1`>']);
  });
});

describe('the list and the script', () => {
  it('links the script to the highlighted row, and a click takes a row', () => {
    const view = editor([cue(t('MARA')), cue(t('SAM')), cue()]);
    const selected = document.querySelector('.pl-autocomplete .is-sel')!;
    expect(view.dom.getAttribute('aria-activedescendant')).toBe(selected.id);
    expect(selected.id).toBe(`${document.querySelector('.pl-autocomplete')!.id}-MARA`);
    (document.querySelectorAll('.pl-autocomplete__item')[1] as HTMLElement).click();
    expect(blocksOf(view)[2]).toEqual(['character', 'SAM']);
    expect(view.dom.hasAttribute('aria-activedescendant')).toBe(false);
  });
});
