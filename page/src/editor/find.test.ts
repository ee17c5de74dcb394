// @vitest-environment jsdom
import { TextSelection, type Command } from 'prosemirror-state';
import { afterEach, describe, expect, it } from 'vitest';
import type { BlockNode, Doc, InlineNode } from '../fountain';
import { toEditorDoc } from '../editor-model/bridge';
import { closeFind, findKey, findPlugins, findStorage, HIGHLIGHTS_DRAWN, openFind, replaceAll, replaceCurrent, setFindOptions, setFindQuery, stepFind } from './find';
import { DEFAULT_FIND_OPTIONS, findMatches, leftAloneNote, scopeFromValue, searchBlocks, type FindOptions } from './find-search';
import { undo } from './history';
import { playPlugins } from './plugins';
import { blocksOf, caretIn, mountEditor, typeKeys, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

const t = (text: string): InlineNode => ({ type: 'text', text });
const b = (type: string, ...content: InlineNode[]): BlockNode => ({ type, content }) as BlockNode;
const note = (text: string): InlineNode => ({ type: 'note', content: [t(text)] });

const PLAY: Doc = {
  type: 'doc',
  content: [
    b('action', t('Mara enters. The art of it: part artist.')),
    b('character', t('MARA')),
    b('parenthetical', t('aside')),
    b('dialogue', t('aaa'), note('mara said'), t(' line\nart')),
    b('lyric', t('la la')),
    b('action', t('Later, la.')),
    b('character', t('IVO')),
    b('dialogue', t('la')),
    b('sceneHeading', t('İSTANBUL — DAY')),
  ],
};

function texts(query: string, opts: Partial<FindOptions> = {}) {
  const doc = toEditorDoc(PLAY);
  return findMatches(searchBlocks(doc), query, { ...DEFAULT_FIND_OPTIONS, ...opts }).map((m) => `${m.blockType}:${doc.textBetween(m.from, m.to)}${m.inNote ? '*' : ''}`);
}

describe('matching', () => {
  it.each<[string, string, Partial<FindOptions>, string[]]>([
    ['overlapping occurrences are all found', 'aa', {}, ['dialogue:aa', 'dialogue:aa']],
    ['never across a line break', 'line art', {}, []],
    ['never from one block into the next', 'aside aaa', {}, []],
    ['whole word takes art and art. but not part or artist', 'art', { wholeWord: true }, ['action:art', 'dialogue:art']],
    ['insensitive finds the cue and the name in an action', 'mara', {}, ['action:Mara', 'character:MARA', 'dialogue:mara*']],
    ['case-sensitive finds only the cue', 'MARA', { caseSensitive: true }, ['character:MARA']],
    ['a speaker scope takes her lyric, not the action after nor his line', 'la', { scope: { kind: 'speaker', name: 'MARA' } }, ['lyric:la', 'lyric:la']],
    ['a speaker scope takes her wrylies', 'aside', { scope: { kind: 'speaker', name: 'MARA' } }, ['parenthetical:aside']],
    ['a speaker scope leaves her cue out', 'mara', { scope: { kind: 'speaker', name: 'MARA' } }, ['dialogue:mara*']],
    ['an element scope', 'la', { scope: scopeFromValue('dialogue') }, ['lyric:la', 'lyric:la', 'dialogue:la']],
    ['İ folds one to one, so the match stays in place', 'istanbul', {}, ['sceneHeading:İSTANBUL']],
    ['an empty query finds nothing', '', {}, []],
  ])('%s', (_name, query, opts, want) => {
    expect(texts(query, opts)).toEqual(want);
  });

  it('an unknown scope value falls back to the whole script', () => {
    expect(scopeFromValue('nonsense')).toEqual({ kind: 'all' });
    expect(scopeFromValue('speaker:MARA')).toEqual({ kind: 'speaker', name: 'MARA' });
  });

  it.each([
    [2, 1, '2 in character cues and 1 in a comment — left alone'],
    [1, 0, '1 in a character cue — left alone'],
    [0, 3, '3 in comments — left alone'],
    [0, 0, null],
  ])('says %i cues and %i comments were left alone', (cues, notes, want) => {
    expect(leftAloneNote(cues, notes)).toBe(want);
  });
});

function editor(doc: Doc) {
  return mountEditor(doc, playPlugins({ keyStyle: 'pc', before: findPlugins('pc') }));
}
const run = (view: ReturnType<typeof editor>, command: Command) => command(view.state, view.dispatch, view);

describe('find and replace in the editor', () => {
  it('Replace All leaves cues and comments, in one undo step, and says so', () => {
    const doc: Doc = { type: 'doc', content: [b('action', t('x x x x x x')), b('character', t('X')), b('dialogue', t('x x x x'), note('x')), b('character', t('X'))] };
    const view = editor(doc);
    run(view, openFind(true));
    run(view, setFindQuery('x'));
    expect(findStorage(view.state)).toMatchObject({ total: 13, cueMatches: 2, noteMatches: 1 });
    expect(run(view, replaceAll('y'))).toBe(true);
    expect(blocksOf(view)).toEqual([['action', 'y y y y y y'], ['character', 'X'], ['dialogue', 'y y y yx'], ['character', 'X']]);
    expect(findStorage(view.state)).toMatchObject({ total: 3, current: 1 });
    undo(view.state, view.dispatch);
    expect(blocksOf(view)).toEqual([['action', 'x x x x x x'], ['character', 'X'], ['dialogue', 'x x x xx'], ['character', 'X']]);
  });

  it('replacing water with spring water walks on to the next match', () => {
    const view = editor({ type: 'doc', content: [b('action', t('water, water'))] });
    run(view, openFind(true));
    run(view, setFindQuery('water'));
    run(view, replaceCurrent('spring water'));
    expect(findStorage(view.state)).toMatchObject({ total: 2, current: 2 });
    run(view, replaceCurrent('spring water'));
    expect(blocksOf(view)).toEqual([['action', 'spring water, spring water']]);
  });

  it('holds back the current match in a comment or a cue', () => {
    const view = editor({ type: 'doc', content: [b('character', t('MARA')), b('action', note('mara'))] });
    run(view, openFind());
    run(view, setFindQuery('mara'));
    expect(findStorage(view.state).currentHeldBack).toBe('cue');
    expect(run(view, replaceCurrent('x'))).toBe(false);
    run(view, stepFind(1));
    expect(findStorage(view.state)).toMatchObject({ current: 2, currentHeldBack: 'note' });
    expect(run(view, replaceAll('x'))).toBe(false);
  });

  it('counts every ask to open, also while the bar is up, so each one puts the keyboard in the field', () => {
    const view = editor({ type: 'doc', content: [b('action', t('alpha'))] });
    run(view, openFind());
    run(view, openFind());
    run(view, setFindQuery('al'));
    expect(findStorage(view.state)).toMatchObject({ open: true, opened: 2 });
    run(view, closeFind);
    run(view, openFind(true));
    expect(findStorage(view.state)).toMatchObject({ open: true, replaceOpen: true, opened: 3 });
  });

  it('seeds the query from a short one-line selection only; closing keeps it', () => {
    const view = editor({ type: 'doc', content: [b('action', t('alpha beta')), b('action', t('gamma'))] });
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1, 6)));
    run(view, openFind());
    expect(findStorage(view.state)).toMatchObject({ query: 'alpha', total: 1 });
    run(view, closeFind);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3, 15)));
    run(view, openFind());
    expect(findStorage(view.state).query).toBe('alpha');
    expect(findKey.getState(view.state)!.matches).toHaveLength(1);
  });

  it('closing leaves the caret after the found word, so typing replaces nothing', () => {
    const view = editor({ type: 'doc', content: [b('action', t('tea for two')), b('action', t('more tea'))] });
    run(view, openFind());
    run(view, setFindQuery('tea'));
    run(view, stepFind(1));
    expect(view.state.selection.empty).toBe(false);
    run(view, closeFind);
    expect(view.state.selection.empty).toBe(true);
    expect(undo(view.state)).toBe(false);
    typeKeys(view, '!');
    expect(blocksOf(view)).toEqual([['action', 'tea for two'], ['action', 'more tea!']]);
  });

  it('keeps the count right while typing, draws highlights, and never enters the history', () => {
    const view = editor({ type: 'doc', content: [b('action', t('one'))] });
    run(view, openFind());
    run(view, setFindQuery('o'));
    run(view, setFindOptions({ wholeWord: false }));
    run(view, stepFind(1));
    expect(undo(view.state)).toBe(false);
    caretIn(view, 0);
    typeKeys(view, ' two');
    expect(findStorage(view.state).total).toBe(2);
    expect([...view.dom.querySelectorAll('.pl-find')].map((e) => e.className)).toEqual(['pl-find pl-find--current', 'pl-find']);
  });

  it('counts every match of a letter in a long play but draws only those around the current one, which it follows', () => {
    const lines = Array.from({ length: 800 }, (_, i) => b('action', t(`line ${i} has e and e and e.`)));
    const view = editor({ type: 'doc', content: lines });
    run(view, openFind());
    run(view, setFindOptions({ wholeWord: false }));
    run(view, setFindQuery('e'));
    const total = findStorage(view.state).total;
    expect(total).toBe(800 * 4);
    const drawn = () => [...view.dom.querySelectorAll('.pl-find')];
    expect(drawn().length).toBe(HIGHLIGHTS_DRAWN);
    for (let i = 0; i < 2; i++) run(view, stepFind(-1));
    const current = view.dom.querySelector('.pl-find--current');
    expect(current?.closest('[data-pl]')?.textContent).toBe('line 799 has e and e and e.');
    expect(drawn().length).toBe(HIGHLIGHTS_DRAWN);
    expect(drawn().at(-1)?.closest('[data-pl]')?.textContent).toBe('line 799 has e and e and e.');
  });
});
