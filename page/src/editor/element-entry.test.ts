// @vitest-environment jsdom
import { TextSelection } from 'prosemirror-state';
import { afterEach, describe, expect, it } from 'vitest';
import type { BlockNode, Doc, InlineNode } from '../fountain';
import { fromEditorDoc } from '../editor-model/bridge';
import { elementChord } from './element-entry';
import { pageBreakHandle } from './page-break-handle';
import { playSchema } from '../editor-model/schema';
import type { EditorView } from 'prosemirror-view';
import { leaderKey } from './leader';
import { playPlugins } from './plugins';
import { blocksOf, caretIn, mountEditor, press, typeKeys, typeText, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

function editor(blocks: BlockNode[], at = blocks.length - 1, offset?: number) {
  const view = mountEditor({ type: 'doc', content: blocks } as Doc, playPlugins({ keyStyle: 'pc' }));
  caretIn(view, at, offset);
  return view;
}
const b = (type: string, ...content: InlineNode[]): BlockNode => (content.length ? { type, content } : { type }) as BlockNode;
const t = (text: string): InlineNode => ({ type: 'text', text });
const leader = (view: ReturnType<typeof editor>) => leaderKey.getState(view.state)!;

describe('predictive Enter', () => {
  it.each<[string, BlockNode, [string, string][], number]>([
    ['a name in capitals becomes a cue', b('action', t('MARA')), [['character', 'MARA'], ['dialogue', '']], 1],
    ['a line shaped across lines just advances', b('action', t('LIGHTS UP.\nA DOOR SLAMS.')), [['action', 'LIGHTS UP.\nA DOOR SLAMS.'], ['action', '']], 1],
    ['BLACKOUT. becomes a transition', b('action', t('BLACKOUT.')), [['transition', 'BLACKOUT.'], ['scene', '']], 1],
    ['END OF ACT ONE becomes a transition', b('action', t('END OF ACT ONE')), [['transition', 'END OF ACT ONE'], ['scene', '']], 1],
    ['CUT TO: becomes a transition', b('action', t('CUT TO:')), [['transition', 'CUT TO:'], ['scene', '']], 1],
    ['a heading typed in capitals is no cue', b('action', t('INT. KITCHEN')), [['action', 'INT. KITCHEN'], ['action', '']], 1],
    ['E/I opens a heading too', b('action', t('E/I HALL')), [['action', 'E/I HALL'], ['action', '']], 1],
    ['mixed case stays an action', b('action', t('Mara waits.')), [['action', 'Mara waits.'], ['action', '']], 1],
    ['a cue goes to dialogue', b('character', t('IVO')), [['character', 'IVO'], ['dialogue', '']], 1],
    ['dialogue goes to action', b('dialogue', t('Go.')), [['dialogue', 'Go.'], ['action', '']], 1],
    ['a lyric goes on as a lyric', b('lyric', t('la')), [['lyric', 'la'], ['lyric', '']], 1],
    ['an act goes to a scene', b('act', t('ONE')), [['act', 'ONE'], ['scene', '']], 1],
    ['a centred line goes to action', b('centered', t('THE END')), [['centered', 'THE END'], ['action', '']], 1],
  ])('%s', (_name, block, want, caretBlock) => {
    const view = editor([block]);
    expect(press(view, 'Enter')).toBe(true);
    expect(blocksOf(view)).toEqual(want);
    expect(view.state.selection.$from.index(0)).toBe(caretBlock);
  });

  it('a cue with a lower-case comment still confirms by its own text', () => {
    const view = editor([b('action', t('MARA '), { type: 'note', content: [t('fix')] })]);
    press(view, 'Enter');
    expect(blocksOf(view).map(([type]) => type)).toEqual(['character', 'dialogue']);
  });

  it.each([
    ['action', 'character'],
    ['dialogue', 'action'],
    ['parenthetical', 'dialogue'],
    ['transition', 'scene'],
  ])('on an empty %s opens the menu on %s, and Enter takes it', (type, suggested) => {
    const view = editor([b(type)]);
    press(view, 'Enter');
    expect(leader(view)).toMatchObject({ armed: true, pending: null, suggested });
    press(view, 'Enter');
    expect(leader(view).armed).toBe(false);
    expect(blocksOf(view)).toEqual([[suggested, '']]);
  });

  it('verse lines go on as lyrics, and Enter on an empty one ends the song there and then', () => {
    const view = editor([b('character', t('MARA')), b('lyric', t('la la'))]);
    typeKeys(view, '\nla\n\n');
    expect(blocksOf(view)).toEqual([['character', 'MARA'], ['lyric', 'la la'], ['lyric', 'la'], ['action', '']]);
    expect(leader(view)).toMatchObject({ armed: true, suggested: 'action' });
    // Typed with the menu up, the words are a stage direction, and the table goes on from there.
    typeKeys(view, 'She bows.\nCUT TO:\n');
    expect(blocksOf(view).slice(3)).toEqual([['action', 'She bows.'], ['transition', 'CUT TO:'], ['scene', '']]);
  });

  it('an empty verse line ended by mistake comes back as a lyric with one undo', () => {
    const view = editor([b('lyric', t('la')), b('lyric')]);
    press(view, 'Enter');
    press(view, 'Escape');
    expect(blocksOf(view)[1]).toEqual(['action', '']);
    press(view, 'Mod-z');
    expect(blocksOf(view)[1]).toEqual(['lyric', '']);
  });

  it('inside a comment makes one line break, never two; at its end, a new block', () => {
    const view = editor([b('action', t('Wait'), { type: 'note', content: [t('ab')] })], 0, 6);
    press(view, 'Enter');
    press(view, 'Enter');
    expect(fromEditorDoc(view.state.doc).content[0]!.content).toEqual([t('Wait'), { type: 'note', content: [t('a\nb')] }]);
    const end = editor([b('action', t('Wait'), { type: 'note', content: [t('ab')] })], 0, 7);
    press(end, 'Enter');
    expect(blocksOf(end)).toEqual([['action', 'Waitab'], ['action', '']]);
  });
});

describe('the element menu key', () => {
  it.each<[string, string[], [string, string][]]>([
    ['; then x types both', [';', 'x'], [['action', ';x']]],
    ['; then Escape types nothing', [';', 'Escape'], [['action', '']]],
    ['; then c makes a cue', [';', 'c'], [['character', '']]],
    ['; then - inserts a page break', [';', '-'], [['pageBreak', ''], ['action', '']]],
    ['; then n inserts a comment', [';', 'n'], [['action', 'comment']]],
    ['Tab then n puts the comment on the line as it was, not on the cue Tab made', ['Tab', 'n', 'e'], [['action', 'e']]],
    ['; then a lone Shift waits, then 2 makes a scene', [';', 'Shift', '2'], [['scene', '']]],
  ])('%s', (_name, keys, want) => {
    const view = editor([b('action')]);
    for (const key of keys) if (!press(view, key) && key.length === 1) typeKeys(view, key);
    expect(blocksOf(view)).toEqual(want);
    expect(leader(view).armed).toBe(false);
  });

  it('; on a line with text types a semicolon; a comment from the menu has its placeholder selected', () => {
    const view = editor([b('action', t('a'))]);
    expect(press(view, ';')).toBe(false);
    const note = editor([b('action')]);
    press(note, ';');
    press(note, 'n');
    const { from, to } = note.state.selection;
    expect(note.state.doc.textBetween(from, to)).toBe('comment');
    typeKeys(note, 'x');
    expect(fromEditorDoc(note.state.doc).content[0]!.content).toEqual([{ type: 'note', content: [t('x')] }]);
  });
});

describe('Tab and the chords', () => {
  it.each<[string, BlockNode, string, string]>([
    ['Tab on a scene title goes to action', b('scene', t('STORM')), 'Tab', 'action'],
    ['Shift+Tab on an action wraps to transition', b('action', t('x')), 'Shift-Tab', 'transition'],
    ['Tab on an action goes to character', b('action', t('X')), 'Tab', 'character'],
    ['Tab on a transition wraps to action', b('transition', t('X')), 'Tab', 'action'],
    ['Shift+Tab on dialogue goes to character', b('dialogue', t('x')), 'Shift-Tab', 'character'],
  ])('%s', (_name, block, key, want) => {
    const view = editor([block]);
    expect(press(view, key)).toBe(true);
    expect(view.state.doc.firstChild!.type.name).toBe(want);
  });

  it.each([
    ['action', 'character', 1],
    ['transition', 'action', 0],
    ['lyric', 'action', 0],
  ])('Tab on an empty %s makes it a %s and opens the menu on that row', (type, want, row) => {
    const view = editor([b(type)]);
    expect(press(view, 'Tab')).toBe(true);
    expect(blocksOf(view)).toEqual([[want, '']]);
    expect(leader(view)).toMatchObject({ armed: true, suggested: want, index: row });
    // A letter still picks any other element.
    press(view, 'p');
    expect(blocksOf(view)).toEqual([['parenthetical', '']]);
  });

  it.each<[string, KeyboardEventInit, 'pc' | 'mac', string | null]>([
    ['Ctrl+Shift+C', { ctrlKey: true, shiftKey: true, code: 'KeyC', key: 'C' }, 'pc', 'character'],
    ['Ctrl+Shift+1 by the key place', { ctrlKey: true, shiftKey: true, code: 'Digit1', key: '!' }, 'pc', 'act'],
    ['Ctrl+Shift+S on another layout', { ctrlKey: true, shiftKey: true, code: 'KeyS', key: 'Ы' }, 'pc', 'sceneHeading'],
    ['Ctrl+S alone is no chord', { ctrlKey: true, code: 'KeyS', key: 's' }, 'pc', null],
    ['Command+Option+L on a Mac', { metaKey: true, altKey: true, code: 'KeyL', key: '¬' }, 'mac', 'lyric'],
    ['Ctrl+Shift+L on a Mac is not', { ctrlKey: true, shiftKey: true, code: 'KeyL', key: 'L' }, 'mac', null],
  ])('%s', (_name, init, style, want) => {
    expect(elementChord(new KeyboardEvent('keydown', init), style)).toBe(want);
  });
});

describe('breaks and emphasis', () => {
  it('Ctrl+Enter on the empty line between scenes puts the break there, caret on the next scene', () => {
    const view = editor([b('scene', t('ONE')), b('action'), b('scene', t('TWO'))], 1);
    press(view, 'Mod-Enter');
    expect(blocksOf(view)).toEqual([['scene', 'ONE'], ['pageBreak', ''], ['scene', 'TWO']]);
    expect(view.state.selection.$from.parent.textContent).toBe('TWO');
    expect(view.state.selection.$from.parentOffset).toBe(0);
  });

  it('Ctrl+Enter at the end of the script adds an empty action after the break, never splitting the line', () => {
    const view = editor([b('action', t('Last line.'))], 0, 4);
    press(view, 'Mod-Enter');
    expect(blocksOf(view)).toEqual([['action', 'Last line.'], ['pageBreak', ''], ['action', '']]);
    expect(view.state.selection.$from.index(0)).toBe(2);
  });

  it('Shift+Enter breaks a speech line but inserts nothing in a cue or parenthetical', () => {
    for (const [type, want] of [['dialogue', 'a\nb'], ['character', 'AB'], ['parenthetical', 'ab']] as const) {
      const view = editor([b(type, t(type === 'character' ? 'AB' : 'ab'))], 0, 1);
      expect(press(view, 'Shift-Enter')).toBe(true);
      expect(blocksOf(view)).toEqual([[type, want]]);
    }
  });

  it('Mod+B bolds in dialogue and does nothing in a cue', () => {
    const view = editor([b('dialogue', t('ab'))], 0, 0);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1, 3)));
    expect(press(view, 'Mod-b')).toBe(true);
    expect(fromEditorDoc(view.state.doc).content[0]!.content).toEqual([{ type: 'text', text: 'ab', marks: [{ type: 'strong' }] }]);
    const cue = editor([b('character', t('AB'))]);
    expect(press(cue, 'Mod-b')).toBe(false);
  });
});

describe('the page break handle', () => {
  it('selects the break from its label and removes it with its button', () => {
    const view = editor([b('action', t('a')), { type: 'pageBreak' }, b('action', t('b'))], 0);
    const box = view.dom.querySelector('.pl-pagebreak-handle')!;
    expect(box.querySelector('.pl-pagebreak-handle__label')!.textContent).toBe('Page break');
    box.querySelector('.pl-pagebreak-handle__label')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(view.state.selection.from).toBe(3);
    expect((view.state.selection as { node?: { type: { name: string } } }).node?.type.name).toBe('pageBreak');
    view.dom.querySelector('.pl-pagebreak-handle__remove')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(blocksOf(view)).toEqual([['action', 'a'], ['action', 'b']]);
    expect(view.dom.querySelector('.pl-pagebreak-handle')).toBeNull();
  });

  it('keeps its handle while the writer types above it, and its buttons act on where the break is now', () => {
    const view = editor([b('action', t('a')), { type: 'pageBreak' }, b('action', t('b'))], 0);
    const box = view.dom.querySelector('.pl-pagebreak-handle')!;
    typeText(view, 'bc');
    // Drawn anew at every key, a long play's handles cost each keystroke a redraw of their sheets.
    expect(view.dom.querySelector('.pl-pagebreak-handle')).toBe(box);
    box.querySelector('.pl-pagebreak-handle__remove')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(blocksOf(view)).toEqual([['action', 'abc'], ['action', 'b']]);
  });

  // Each edit leaves one handle just before each break, no more and no fewer.
  const edits: [string, (view: EditorView) => void][] = [
    ['typing above and below', (v) => (typeText(v, 'xy'), v.dispatch(v.state.tr.insertText('z', v.state.doc.content.size - 1)))],
    ['a break put in', (v) => v.dispatch(v.state.tr.insert(0, playSchema.nodes.pageBreak.create()))],
    ['a break taken out with the words around it', (v) => v.dispatch(v.state.tr.delete(1, v.state.doc.child(0).nodeSize + 2))],
    ['a break cut and put back elsewhere', (v) => {
      const at = v.state.doc.child(0).nodeSize;
      const slice = v.state.doc.slice(at, at + 1);
      const tr = v.state.tr.delete(at, at + 1);
      v.dispatch(tr.replace(tr.doc.content.size, tr.doc.content.size, slice));
    }],
  ];
  it.each(edits)('follows the breaks through %s', (_name, edit) => {
    const view = editor([b('action', t('a')), { type: 'pageBreak' }, b('action', t('b')), { type: 'pageBreak' }, b('action', t('c'))], 0);
    edit(view);
    const breaks: number[] = [];
    view.state.doc.forEach((node, pos) => node.type === playSchema.nodes.pageBreak && breaks.push(pos));
    expect(pageBreakHandle.getState(view.state)!.find().map((d) => d.from)).toEqual(breaks);
    expect(view.dom.querySelectorAll('.pl-pagebreak-handle')).toHaveLength(breaks.length);
  });
});
