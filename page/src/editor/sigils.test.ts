// @vitest-environment jsdom
import { TextSelection } from 'prosemirror-state';
import { afterEach, describe, expect, it } from 'vitest';
import type { BlockNode, Doc } from '../fountain';
import { autoCaps } from './auto-caps';
import { fromEditorDoc } from '../editor-model/bridge';
import { ellipsisFloor } from './ellipsis';
import { playHistory, undo } from './history';
import { playSchema } from '../editor-model/schema';
import { autoDetect } from './sigils';
import { blocksOf, caretIn, mountEditor, press, typeKeys, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

const plugins = () => [...autoDetect(), ellipsisFloor(), autoCaps(), ...playHistory()];

function block(type: string, text = ''): BlockNode {
  return (text ? { type, content: [{ type: 'text', text }] } : { type }) as BlockNode;
}

function editor(blocks: BlockNode[], at = blocks.length - 1, offset?: number) {
  const view = mountEditor({ type: 'doc', content: blocks } as Doc, plugins());
  caretIn(view, at, offset);
  return view;
}

describe('typed sigils', () => {
  // [what, the block before, typed, the blocks after]
  it.each<[string, BlockNode[], string, [string, string][]]>([
    ['# and a space make an act', [block('action')], '# ', [['act', '']]],
    ['# and Enter make an act and no new line', [block('action')], '#\n', [['act', '']]],
    ['## makes a scene', [block('action')], '## Storm', [['scene', 'STORM']]],
    ['= makes a summary', [block('action')], '= gist', [['synopsis', 'gist']]],
    ['> makes a transition', [block('action')], '> cut to:', [['transition', 'CUT TO:']]],
    ['~ makes a lyric', [block('action')], '~la', [['lyric', 'la']]],
    ['( makes a parenthetical with no bracket stored', [block('dialogue')], '(', [['parenthetical', '']]],
    ['! in the middle of a line types', [block('action', 'Wow')], '!', [['action', 'Wow!']]],
    ['int. stays as typed in a heading', [block('action')], 'int.', [['sceneHeading', 'int.']]],
    ['i/e and a space make a heading', [block('action')], 'i/e ', [['sceneHeading', 'i/e ']]],
    ['int/ext makes a heading too', [block('action')], 'INT/EXT ', [['sceneHeading', 'INT/EXT ']]],
    ['INT on Enter makes a heading and no new line', [block('action')], 'INT\n', [['sceneHeading', 'INT']]],
    ['.x forces a heading without the point', [block('action')], '.x', [['sceneHeading', 'x']]],
    ['... at a line start stays an action', [block('action')], '...', [['action', '...']]],
    ['a typed ellipsis glyph is three points', [block('action', 'She waits')], '…', [['action', 'She waits...']]],
    ['=== on an empty action makes a page break', [block('action')], '===', [['pageBreak', ''], ['action', '']]],
    ['< at the end of a transition centres it', [block('transition', '> THE END')], '<', [['centered', '> THE END']]],
    ['**word** in a cue stays as typed', [block('character', 'A')], ' **B**', [['character', 'A **B**']]],
    ['ß in a cue upper-cases to SS', [block('character', 'STRA')], 'ß', [['character', 'STRASS']]],
    ['no rule inside boneyard', [block('boneyard')], '# …', [['boneyard', '# …']]],
  ])('%s', (_name, blocks, typed, want) => {
    const view = editor(blocks);
    typeKeys(view, typed);
    expect(blocksOf(view)).toEqual(want);
  });

  // [what, the parenthetical's text, the caret's offset (its end when null), typed, its text after]
  it.each<[string, string, number | null, string, string]>([
    ['a closer at the end steps over the drawn one', 'quietly', null, ')', 'quietly'],
    ['a closer on an empty line steps over', '', null, ')', ''],
    ['an opener at the start steps over', 'quietly', 0, '(', 'quietly'],
    ['a bracket the writer opened takes its closer', 'beat (then', null, ')', 'beat (then)'],
    ['a closer inside the words types', 'quietly', 3, ')', 'qui)etly'],
    ['an opener inside the words types', 'quietly', 3, '(', 'qui(etly'],
  ])('in a parenthetical, %s', (_name, text, offset, typed, want) => {
    const view = editor([block('parenthetical', text)], 0, offset ?? undefined);
    typeKeys(view, typed);
    expect(blocksOf(view)).toEqual([['parenthetical', want]]);
  });

  it('(quietly) typed on a speech line is a parenthetical holding no bracket', () => {
    const view = editor([block('character', 'MARA'), block('dialogue')]);
    typeKeys(view, '(quietly)');
    expect(fromEditorDoc(view.state.doc).content[1]).toEqual({ type: 'parenthetical', content: [{ type: 'text', text: 'quietly' }] });
  });

  it('@ makes a forced cue that keeps its case through later typing', () => {
    const view = editor([block('action'), block('character', 'IVO')], 0);
    typeKeys(view, '@McTeague');
    caretIn(view, 1);
    typeKeys(view, 'x');
    expect(blocksOf(view)).toEqual([['character', 'McTeague'], ['character', 'IVOX']]);
    expect(view.state.doc.firstChild!.attrs.forced).toBe(true);
  });

  it('=== with text after the caret stays text', () => {
    const view = editor([block('action', '==x')], 0, 2);
    typeKeys(view, '=');
    expect(blocksOf(view)).toEqual([['action', '===x']]);
  });

  it('@ at the start of a middle line splits the speech around a forced cue', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'dialogue', content: [{ type: 'text', text: 'one\n', marks: [{ type: 'em' }] }, { type: 'text', text: 'two\nthree' }] }] }, plugins());
    caretIn(view, 0, 4);
    typeKeys(view, '@');
    expect(blocksOf(view)).toEqual([['dialogue', 'one'], ['character', 'two'], ['dialogue', 'three']]);
    expect(view.state.doc.child(1).attrs.forced).toBe(true);
    expect(view.state.selection.from).toBe(view.state.doc.child(0).nodeSize + 1);
  });

  it('! after a line break in an action splits off an action line', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'action', content: [{ type: 'text', text: 'a\nb' }] }] }, plugins());
    caretIn(view, 0, 2);
    typeKeys(view, '!');
    expect(blocksOf(view)).toEqual([['action', 'a'], ['action', 'b']]);
  });

  it('^ at the end of a cue flips dual, and back', () => {
    const view = editor([block('character', 'MARA')]);
    typeKeys(view, ' ^');
    expect([blocksOf(view), view.state.doc.firstChild!.attrs.dual]).toEqual([[['character', 'MARA']], true]);
    typeKeys(view, '^');
    expect(view.state.doc.firstChild!.attrs.dual).toBe(false);
  });

  it('[[text]] becomes a comment, and ]] inside one steps out', () => {
    const view = editor([block('action', 'Wait')]);
    typeKeys(view, ' [[check this]]');
    const out = fromEditorDoc(view.state.doc).content[0]!;
    expect(out.content).toEqual([{ type: 'text', text: 'Wait ' }, { type: 'note', content: [{ type: 'text', text: 'check this' }] }]);
    typeKeys(view, '.');
    // Back inside the comment, after "check", then out by typing its closing brackets.
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1 + 5 + 1 + 5)));
    typeKeys(view, ']]');
    expect(fromEditorDoc(view.state.doc).content[0]!.content).toEqual([
      { type: 'text', text: 'Wait ' },
      { type: 'note', content: [{ type: 'text', text: 'check this' }] },
      { type: 'text', text: '.' },
    ]);
    expect(view.state.selection.from).toBe(1 + 5 + view.state.doc.firstChild!.child(1).nodeSize);
  });

  it('**word** in dialogue makes the word bold and goes on unmarked', () => {
    const view = editor([block('dialogue', 'Say')]);
    typeKeys(view, ' **now** ok');
    expect(fromEditorDoc(view.state.doc).content[0]!.content).toEqual([
      { type: 'text', text: 'Say ' },
      { type: 'text', text: 'now', marks: [{ type: 'strong' }] },
      { type: 'text', text: ' ok' },
    ]);
  });

  it('Backspace right after a rule gives back what was typed', () => {
    const view = editor([block('action')]);
    typeKeys(view, '# ');
    expect(press(view, 'Backspace')).toBe(true);
    expect(blocksOf(view)).toEqual([['action', '# ']]);
    const onEnter = editor([block('action')]);
    typeKeys(onEnter, '#\n');
    press(onEnter, 'Backspace');
    expect(blocksOf(onEnter)).toEqual([['action', '#']]);
  });

  it('a lower-case comment in a cue stays lower case, and one undo reverts a keystroke with its capitals', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'character', content: [{ type: 'text', text: 'MARA ' }, { type: 'note', content: [{ type: 'text', text: 'check' }] }] }] }, plugins());
    caretIn(view, 0, 5);
    typeKeys(view, 'x');
    expect(blocksOf(view)).toEqual([['character', 'MARA Xcheck']]);
    undo(view.state, view.dispatch);
    expect(blocksOf(view)).toEqual([['character', 'MARA check']]);
  });
});

describe('the ellipsis floor', () => {
  it('replaces a glyph whatever brought it, keeping marks, but not in boneyard', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'action' }, { type: 'boneyard', content: [{ type: 'text', text: 'old…' }] }] }, plugins());
    caretIn(view, 0);
    view.dispatch(view.state.tr.insertText('She waits… and… ', 1));
    view.dispatch(view.state.tr.addMark(1, 4, playSchema.marks.em.create()).insertText('…', 2));
    expect(blocksOf(view)).toEqual([['action', 'S...he waits... and... '], ['boneyard', 'old…']]);
    expect(fromEditorDoc(view.state.doc).content[0]!.content![0]).toEqual({ type: 'text', text: 'S...he', marks: [{ type: 'em' }] });
  });
});
