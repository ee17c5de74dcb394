// @vitest-environment jsdom
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { BlockNode, Doc, InlineNode } from '../fountain';
import { createSpeller, type Lexicon, type Speller } from '../spell/speller';
import { STAGE_WORDS } from '../spell/stage-words';
import { realLexicon } from '../spell/test-support/lexicons';
import { fromEditorDoc } from '../editor-model/bridge';
import { acceptSpelling, closeSpellMenu, MISSPELLED_CLASS, setSpeller, spellcheck, spellKey, SLICE_CHARS } from './spelling';
import { loadDoc } from './history';
import { loadPending, loadTail, tailTransaction } from './load-tail';
import { caretIn, mountEditor, press, typeText, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

const t = (text: string): InlineNode => ({ type: 'text', text });
const em = (text: string): InlineNode => ({ type: 'text', text, marks: [{ type: 'em' }] });
const b = (type: string, ...content: InlineNode[]): BlockNode => ({ type, content }) as BlockNode;
const note = (text: string): InlineNode => ({ type: 'note', content: [t(text)] });

const US = createSpeller(realLexicon('en-US'), [...STAGE_WORDS, 'Mara']);

// Background slices, and the pause that ends a word left half-typed, are held until the test lets them run.
function mount(doc: Doc, speller: Speller | null = US) {
  const queue: (() => void)[] = [];
  const pauses: (() => void)[] = [];
  const announce = vi.fn();
  const view = mountEditor(doc, spellcheck({ announce, schedule: (fn) => (queue.push(fn), () => undefined), pause: (fn) => (pauses.push(fn), () => undefined) }));
  const drain = () => {
    for (let i = 0; i < 10_000 && queue.length; i++) queue.shift()!();
  };
  const pause = () => {
    for (const fn of pauses.splice(0)) fn();
  };
  setSpeller(speller)(view.state, view.dispatch);
  drain();
  return { view, drain, announce, queue, pause };
}

const underlined = (view: EditorView) =>
  spellKey
    .getState(view.state)!
    .decos.find()
    .sort((a, b) => a.from - b.from)
    .map((d) => view.state.doc.textBetween(d.from, d.to));

describe('which words are underlined', () => {
  test('dialogue, dropped letters, names, the stage, cues and headings', () => {
    const { view } = mount({
      type: 'doc',
      content: [
        b('sceneHeading', t('INT. teh kitchen')),
        b('character', t('teh')),
        b('dialogue', t("Teh talkin' and nothin' for 'em, Mara's theatre: teh TEH end.")),
        b('action', t('A half-rembered tune, see www.exampel.org or mail mee@exampel.co.')),
      ],
    });
    expect(underlined(view)).toEqual(['teh', 'rembered']);
  });

  test('a comment is read apart from the words it touches, and its own words are checked', () => {
    const { view } = mount({ type: 'doc', content: [b('action', t('the coat'), note('chek this'), t('s spill'))] });
    expect(underlined(view)).toEqual(['chek']);
    const { view: joined } = mount({ type: 'doc', content: [b('action', t('coatt'), note('fine'), t('check'))] });
    expect(underlined(joined)).toEqual(['coatt']);
  });

  test('the underlines are decorations: the script and its file never see them', () => {
    const doc: Doc = { type: 'doc', content: [b('dialogue', t('teh end'))] };
    const { view } = mount(doc);
    expect(underlined(view)).toEqual(['teh']);
    expect(view.dom.querySelector(`.${MISSPELLED_CLASS}`)?.textContent).toBe('teh');
    expect(fromEditorDoc(view.state.doc)).toEqual(doc);
  });

  test('a play with no dictionary gets no underlines', () => {
    const { view } = mount({ type: 'doc', content: [b('dialogue', t('teh'))] }, null);
    expect(underlined(view)).toEqual([]);
  });
});

describe('keeping up with the writer', () => {
  test('a keystroke checks its own block at once; the word being typed waits until it ends', () => {
    const { view } = mount({ type: 'doc', content: [b('action', t('teh one')), b('dialogue', t('fine'))] });
    caretIn(view, 1);
    typeText(view, ' wrod');
    expect(underlined(view)).toEqual(['teh']);
    typeText(view, 's ');
    expect(underlined(view)).toEqual(['teh', 'wrods']);
    // Typed into the same block's other words: they are checked at once.
    caretIn(view, 1, 2);
    typeText(view, 'q');
    expect(underlined(view)).toEqual(['teh', 'wrods']);
    caretIn(view, 0);
    expect(underlined(view)).toEqual(['teh', 'fiqne', 'wrods']);
  });

  // How a word being typed comes to be checked: its underline neither comes nor goes at each letter.
  test.each([
    ['a space ends it', (v: EditorView) => typeText(v, ' ')],
    ['a stop ends it', (v: EditorView) => typeText(v, '.')],
    ['the caret leaving it ends it', (v: EditorView) => caretIn(v, 0, 0)],
    ['Enter ends it', (v: EditorView) => v.dispatch(v.state.tr.split(v.state.selection.head))],
    ['a pause in the keys ends it', (_v: EditorView, pause: () => void) => pause()],
  ])('%s', (_name, end) => {
    const { view, pause } = mount({ type: 'doc', content: [b('action', t('one'))] });
    caretIn(view, 0);
    typeText(view, ' wrod');
    expect(underlined(view)).toEqual([]);
    end(view, pause);
    expect(underlined(view)).toEqual(['wrod']);
  });

  test('mending an underlined word takes its underline away at the first key, and it comes back only if still wrong', () => {
    const { view } = mount({ type: 'doc', content: [b('action', t('teh one wrod'))] });
    caretIn(view, 0, 3);
    view.dispatch(view.state.tr.delete(2, 4));
    expect(underlined(view)).toEqual(['wrod']);
    typeText(view, 'he');
    caretIn(view, 0);
    expect(underlined(view)).toEqual(['wrod']);
    view.dispatch(view.state.tr.delete(view.state.selection.head - 2, view.state.selection.head));
    typeText(view, 'd');
    caretIn(view, 0, 0);
    expect(underlined(view)).toEqual(['wrd']);
  });

  // A key's own check must reach every block the edit touched, the ones either side of a
  // boundary included: the underlines after it are those of a check of the whole result.
  test.each([
    ['two lines joined into one word', (v: EditorView) => v.dispatch(v.state.tr.join(v.state.doc.child(0).nodeSize + v.state.doc.child(1).nodeSize))],
    ['a word split in two lines', (v: EditorView) => v.dispatch(v.state.tr.split(v.state.doc.child(0).nodeSize + 1 + 7))],
    ['letters typed at a line\'s start', (v: EditorView) => (caretIn(v, 2, 0), typeText(v, 'xq'))],
    ['letters typed at a line\'s end', (v: EditorView) => (caretIn(v, 1), typeText(v, 'zz'))],
  ])('%s', (_name, edit) => {
    const start: Doc = { type: 'doc', content: [b('action', t('teh one')), b('action', t('fine wrodz')), b('action', t('od fine')), b('action', t('last teh'))] };
    const { view, pause } = mount(start);
    edit(view);
    pause();
    expect(underlined(view)).toEqual(underlined(mount(fromEditorDoc(view.state.doc)).view));
  });

  test('switching off removes every underline at once; on again checks the whole script in slices', () => {
    const long = Array.from({ length: 240 }, (_, i) => b('action', t(`${'word '.repeat(120)}teh ${i}`)));
    const { view, drain, queue } = mount({ type: 'doc', content: long });
    expect(underlined(view)).toHaveLength(240);
    setSpeller(null)(view.state, view.dispatch);
    expect(underlined(view)).toEqual([]);
    setSpeller(US)(view.state, view.dispatch);
    expect(underlined(view)).toEqual([]);
    // One slice is a bounded stretch of the script, not all of it.
    queue.shift()!();
    const first = underlined(view).length;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThanOrEqual(Math.ceil(SLICE_CHARS / 600) + 1);
    drain();
    expect(underlined(view)).toHaveLength(240);
  });

  test('a dictionary still answering: words count as spelled until it has, then are checked again', async () => {
    const answers = new Map<string, boolean>();
    let tell: () => void = () => undefined;
    const slow: Lexicon = {
      correct: (w) => answers.get(w) ?? true,
      suggest: () => ['the'],
      pending: (w) => !answers.has(w),
      subscribe: (l) => ((tell = l), () => undefined),
    };
    const { view, drain } = mount({ type: 'doc', content: [b('action', t('teh one')), b('action', t('fine'))] }, createSpeller(slow, []));
    expect(underlined(view)).toEqual([]);
    for (const [w, ok] of [['teh', false], ['one', true]] as const) answers.set(w, ok);
    tell();
    drain();
    expect(underlined(view)).toEqual(['teh']);
  });
});

describe('the correction menu and Mod+;', () => {
  test('Mod+; selects the next misspelling, wrapping, then opens its menu; with none it says so', async () => {
    const { view, announce } = mount({ type: 'doc', content: [b('action', t('teh one wrod two'))] });
    caretIn(view, 0);
    expect(press(view, 'Mod-;')).toBe(true);
    const sel = view.state.selection;
    expect(view.state.doc.textBetween(sel.from, sel.to)).toBe('teh');
    await Promise.resolve();
    expect(spellKey.getState(view.state)!.menu).toMatchObject({ word: 'teh', from: sel.from, to: sel.to });
    expect(spellKey.getState(view.state)!.menu!.suggestions).toContain('tea');
    press(view, 'Mod-;');
    expect(view.state.doc.textBetween(view.state.selection.from, view.state.selection.to)).toBe('wrod');
    closeSpellMenu(view.state, view.dispatch);
    expect(spellKey.getState(view.state)!.menu).toBeNull();

    const clean = mount({ type: 'doc', content: [b('action', t('all fine'))] });
    expect(press(clean.view, 'Mod-;')).toBe(true);
    expect(clean.announce).toHaveBeenCalledWith('No misspelled words.');
    expect(announce).not.toHaveBeenCalled();
  });

  test('a correction keeps the marks on the word and is one undoable change', () => {
    const { view } = mount({ type: 'doc', content: [b('action', t('a '), em('wrod'), t(' here'))] });
    const d = spellKey.getState(view.state)!.decos.find()[0]!;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, d.from, d.to)));
    acceptSpelling(d.from, d.to, 'word')(view.state, view.dispatch);
    expect(fromEditorDoc(view.state.doc).content[0]!.content).toEqual([t('a '), em('word'), t(' here')]);
    expect(underlined(view)).toEqual([]);
  });

  test('an edit closes the menu; a selection change does not', async () => {
    const { view } = mount({ type: 'doc', content: [b('action', t('teh one'))] });
    press(view, 'Mod-;');
    await Promise.resolve();
    caretIn(view, 0, 5);
    expect(spellKey.getState(view.state)!.menu).not.toBeNull();
    typeText(view, 'x');
    expect(spellKey.getState(view.state)!.menu).toBeNull();
  });
});

describe('a long script coming in by its first pages', () => {
  test('its rest is checked by the background pass, not in the chunk that puts it in', () => {
    const queue: (() => void)[] = [];
    const run = () => {
      for (let i = 0; i < 10_000 && queue.length; i++) queue.shift()!();
    };
    const held = (fn: () => void) => (queue.push(fn), () => undefined);
    const view = mountEditor(null, [...spellcheck({ announce: vi.fn(), schedule: held }), ...loadTail({ schedule: held })]);
    setSpeller(US)(view.state, view.dispatch);
    run();
    const lines = Array.from({ length: 400 }, (_, i) => b('action', t(`The boats come in, one by one, and nobody waves at them ${i}.`)));
    loadDoc(view, { type: 'doc', content: [...lines, b('action', t('The lasst boat.'))] });
    expect(loadPending(view.state)).toBe(true);
    const chunk = tailTransaction(view.state)!;
    view.dispatch(chunk);
    expect(underlined(view)).toEqual([]);
    run();
    expect(underlined(view)).toEqual(['lasst']);
  });
});
