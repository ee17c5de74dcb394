// The play's own spell check: underlines as decorations, never marks, so a misspelling never
// dirties the script and vanishes the moment the check is off. A keystroke re-checks only the
// blocks it touched; the whole script is checked in the background, a slice at a time, so a
// long play never holds up a key.

import { keymap } from 'prosemirror-keymap';
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import type { BlockType } from '../fountain';
import type { Speller } from '../spell/speller';
import { wordsIn } from '../spell/words';
import { NO_SPELLCHECK, playSchema } from '../editor-model/schema';
import { isTailChunk } from './load-tail';
import { whenIdle, whenQuiet } from './quiet-time';
import { logged } from './work-log';
import { blockLevel } from './block-decorations';
import { reportedScale } from './scenes';

export interface SpellMenuState {
  word: string;
  from: number;
  to: number;
  suggestions: string[];
  /** Viewport point to open at. */
  x: number;
  y: number;
  /** The word's left and top on screen when the menu opened. */
  wordAt: { left: number; top: number };
}

export interface SpellState {
  speller: Speller | null;
  decos: DecorationSet;
  menu: SpellMenuState | null;
  /** Where the background check goes on: the next top-level position not yet checked; null when done. */
  sweep: number | null;
  /** Blocks holding words whose answer is still on its way (node decorations, so they map). */
  waiting: DecorationSet;
  /** Answers arrived: the waiting blocks from here on are checked again; null when none are due. */
  news: number | null;
  /** The word the writer is typing: it gets no underline until it ends, or the keys pause. */
  typing: Span | null;
}

interface Span {
  from: number;
  to: number;
}

type Meta = { speller: Speller | null } | { menu: SpellMenuState | null } | { step: true } | { answered: true } | { settle: true };

export const spellKey = new PluginKey<SpellState>('vorlandineSpellcheck');

/** Positions of script checked per background slice: a few milliseconds of words; fewer, larger slices
 * spare the editor a redraw per slice. */
export const SLICE_CHARS = 60_000;

export const MISSPELLED_CLASS = 'pl-misspelled';

const nodes = playSchema.nodes;

function readsOwnWords(type: string): boolean {
  return !NO_SPELLCHECK.includes(type as BlockType);
}

/**
 * A block's text with the position of every character. A line break or other leaf reads as a
 * newline; a comment as a newline, its own words at their places, and a newline, so a word
 * touching a comment is checked on its own and the comment's words are checked too.
 */
function blockText(block: PMNode, pos: number): { text: string; at: number[] } {
  let text = '';
  const at: number[] = [];
  const walk = (parent: PMNode, start: number) => {
    parent.forEach((child, offset) => {
      const p = start + offset;
      if (child.isText) {
        const t = child.text ?? '';
        text += t;
        for (let i = 0; i < t.length; i++) at.push(p + i);
      } else if (child.type === nodes.note || child.type === nodes.inlineBoneyard) {
        text += '\n';
        at.push(-1);
        walk(child, p + 1);
        text += '\n';
        at.push(-1);
      } else {
        text += '\n';
        at.push(-1);
      }
    });
  };
  walk(block, pos + 1);
  return { text, at };
}

interface BlockCheck {
  decos: Decoration[];
  waiting: boolean;
  size: number;
}

function checkBlock(block: PMNode, pos: number, speller: Speller, typing: Span | null): BlockCheck {
  if (!block.isTextblock || !readsOwnWords(block.type.name)) return { decos: [], waiting: false, size: 0 };
  const { text, at } = blockText(block, pos);
  const decos: Decoration[] = [];
  let waiting = false;
  for (const w of wordsIn(text)) {
    if (speller.pending(w.word)) waiting = true;
    const from = at[w.start]!;
    const to = at[w.end - 1]! + 1;
    if (typing && from < typing.to && to > typing.from) continue;
    if (speller.known(w.word)) continue;
    decos.push(Decoration.inline(from, to, { class: MISSPELLED_CLASS }, { word: w.word }));
  }
  return { decos, waiting, size: text.length };
}

/**
 * The word a typing edit left the caret in or at the end of, when the edit lies inside it: a
 * half-typed word is no misspelling yet, and its underline coming and going at every letter made
 * the editor redraw the line at every other key.
 */
function wordTyped(state: EditorState, span: Span): Span | null {
  const { empty, head } = state.selection;
  if (!empty || head < span.from || head > span.to) return null;
  const $head = state.doc.resolve(head);
  if ($head.depth < 1) return null;
  const pos = $head.before(1);
  const block = state.doc.child($head.index(0));
  if (!block.isTextblock || !readsOwnWords(block.type.name)) return null;
  const { text, at } = blockText(block, pos);
  for (const w of wordsIn(text)) {
    const from = at[w.start]!;
    const to = at[w.end - 1]! + 1;
    if (from > head) break;
    if (to >= head && span.from >= from && span.to <= to) return { from, to };
  }
  return null;
}

interface Checked {
  decos: DecorationSet;
  waiting: DecorationSet;
}

/**
 * Checks top-level blocks afresh: their old underlines go, their new ones come. One removal and
 * one addition for the lot, so a slice of hundreds of blocks costs as much as its words.
 */
function recheck(doc: PMNode, positions: readonly number[], speller: Speller, into: Checked, typing: Span | null = null): number {
  const goneDecos = new Set<Decoration>();
  const goneWaiting = new Set<Decoration>();
  const added: Decoration[] = [];
  const waiting: Decoration[] = [];
  let size = 0;
  for (const pos of positions) {
    const block = doc.nodeAt(pos);
    if (!block) continue;
    const end = pos + block.nodeSize;
    const r = checkBlock(block, pos, speller, typing);
    // find() also answers what merely touches the range: a neighbour's must stay. One carried
    // across a line split in the middle of its word goes with either half.
    const over = (d: Decoration) => d.from < end && d.to > pos;
    for (const d of into.decos.find(pos, end)) if (over(d)) goneDecos.add(d);
    for (const d of into.waiting.find(pos, end)) if (over(d)) goneWaiting.add(d);
    added.push(...r.decos);
    if (r.waiting) waiting.push(Decoration.node(pos, end, {}));
    size += r.size + 1;
  }
  if (goneDecos.size) into.decos = into.decos.remove([...goneDecos]);
  if (added.length) into.decos = into.decos.add(doc, added);
  if (goneWaiting.size) into.waiting = into.waiting.remove([...goneWaiting]);
  if (waiting.length) into.waiting = into.waiting.add(doc, waiting);
  return size;
}

/** The span of the new document the transaction's steps touched, or null. */
function touchedSpan(tr: Transaction): { from: number; to: number } | null {
  let from = Infinity;
  let to = -Infinity;
  tr.steps.forEach((_, i) => {
    const later = tr.mapping.slice(i + 1);
    tr.mapping.maps[i]!.forEach((_s, _e, newStart, newEnd) => {
      from = Math.min(from, later.map(newStart, -1));
      to = Math.max(to, later.map(newEnd, 1));
    });
  });
  return from <= to ? { from, to } : null;
}

/** The top-level blocks overlapping a span, bounds inclusive: an insertion may sit on a boundary. */
function blocksOver(doc: PMNode, from: number, to: number): number[] {
  const out: number[] = [];
  // From the block at `from` on, not from the play's start: a key checks its own block.
  const $from = doc.resolve(Math.max(0, Math.min(from, doc.content.size)));
  let index = $from.index(0);
  let pos = $from.depth ? $from.before(1) : $from.pos;
  // On a boundary the block ending there counts too.
  if (!$from.depth && index > 0) pos -= doc.child(--index).nodeSize;
  for (; index < doc.childCount && pos <= to; index++) {
    const block = doc.child(index);
    if (pos + block.nodeSize >= from) out.push(pos);
    pos += block.nodeSize;
  }
  return out;
}

function step(state: SpellState, doc: PMNode): SpellState {
  const speller = state.speller;
  if (!speller) return state;
  const into: Checked = { decos: state.decos, waiting: state.waiting };
  let budget = SLICE_CHARS;
  const due: number[] = [];
  // Blocks whose words have answered come first: they are on screen already.
  let news = state.news;
  if (news !== null) {
    const from = news;
    const waiting = state.waiting.find(from).filter((w) => w.from >= from);
    news = null;
    for (const w of waiting) {
      if (budget <= 0) {
        news = w.from;
        break;
      }
      due.push(w.from);
      budget -= w.to - w.from;
    }
  }
  let sweep = state.sweep;
  while (sweep !== null && budget > 0) {
    const block = sweep < doc.content.size ? doc.nodeAt(sweep) : null;
    if (!block) {
      sweep = null;
      break;
    }
    due.push(sweep);
    budget -= block.nodeSize;
    sweep += block.nodeSize;
  }
  recheck(doc, due, speller, into, state.typing);
  if (sweep !== null && sweep >= doc.content.size) sweep = null;
  return { ...state, decos: into.decos, waiting: into.waiting, sweep, news };
}

/** Checks the block of the word being typed as it stands, underlining that word too. */
function settle(state: SpellState, doc: PMNode): SpellState {
  if (!state.typing || !state.speller) return { ...state, typing: null };
  const into: Checked = { decos: state.decos, waiting: state.waiting };
  recheck(doc, blocksOver(doc, state.typing.from, state.typing.from), state.speller, into);
  return { ...state, decos: into.decos, waiting: into.waiting, typing: null };
}

function fresh(speller: Speller | null): SpellState {
  return { speller, decos: DecorationSet.empty, menu: null, sweep: speller ? 0 : null, waiting: DecorationSet.empty, news: null, typing: null };
}

function apply(tr: Transaction, state: SpellState, _old: EditorState, next: EditorState): SpellState {
  const meta = tr.getMeta(spellKey) as Meta | undefined;
  if (meta && 'speller' in meta) return fresh(meta.speller);
  let out = state;
  if (meta && 'menu' in meta) out = { ...out, menu: meta.menu };
  else if (tr.docChanged && out.menu) out = { ...out, menu: null };
  if (out.speller && tr.docChanged) {
    const into: Checked = { decos: out.decos.map(tr.mapping, tr.doc), waiting: out.waiting.map(tr.mapping, tr.doc) };
    const span = touchedSpan(tr);
    // A long load's rest is left to the background pass: checked in the chunk, it held up the keys.
    const tail = span && isTailChunk(tr) ? span.from : null;
    const typing = span && tail === null ? wordTyped(next, span) : null;
    const due = span && tail === null ? blocksOver(tr.doc, span.from, span.to) : [];
    // The word typed before has ended: its block is checked too, wherever it is.
    if (out.typing) for (const pos of blocksOver(tr.doc, tr.mapping.map(out.typing.from, -1), tr.mapping.map(out.typing.from, -1))) if (!due.includes(pos)) due.push(pos);
    if (due.length) recheck(tr.doc, due, out.speller, into, typing);
    let sweep = out.sweep === null ? null : tr.mapping.map(out.sweep, -1);
    if (tail !== null) sweep = Math.min(sweep ?? tail, tail);
    const news = out.news === null ? null : tr.mapping.map(out.news, -1);
    out = { ...out, decos: into.decos, waiting: into.waiting, sweep, news, typing };
  } else if (out.typing && out.speller && (tr.selectionSet || (meta && 'settle' in meta))) {
    // The caret left the word, or the keys paused: the word is done.
    const { empty, head } = next.selection;
    const still = !(meta && 'settle' in meta) && empty && head >= out.typing.from && head <= out.typing.to;
    if (!still) out = settle(out, next.doc);
  }
  if (meta && 'answered' in meta && out.speller) out = { ...out, news: 0 };
  if (meta && 'step' in meta) out = step(out, next.doc);
  return out;
}

export function spellState(state: EditorState): SpellState | undefined {
  return spellKey.getState(state);
}

const quiet = (tr: Transaction) => tr.setMeta('addToHistory', false);

/** Installs a speller (null switches the check off) and starts the one pass over the script. */
export function setSpeller(speller: Speller | null): Command {
  return (state, dispatch) => {
    if (!spellKey.getState(state)) return false;
    dispatch?.(quiet(state.tr.setMeta(spellKey, { speller })));
    return true;
  };
}

export const closeSpellMenu: Command = (state, dispatch) => {
  if (!spellKey.getState(state)?.menu) return false;
  dispatch?.(quiet(state.tr.setMeta(spellKey, { menu: null })));
  return true;
};

/** Replaces the word with a correction; the marks on the word stay (italics stay italic). */
export function acceptSpelling(from: number, to: number, word: string): Command {
  return (state, dispatch) => {
    if (!word || from >= to) return false;
    const marks = state.doc.nodeAt(from)?.marks ?? [];
    dispatch?.(state.tr.replaceWith(from, to, playSchema.text(word, marks)).setMeta(spellKey, { menu: null }));
    return true;
  };
}

function menuFor(view: EditorView, d: Decoration, x: number, y: number, speller: Speller): SpellMenuState {
  const word = (d.spec as { word: string }).word;
  const c = view.coordsAtPos(d.from);
  return { word, from: d.from, to: d.to, suggestions: speller.suggest(word), x, y, wordAt: { left: c.left, top: c.top } };
}

/** Selects the next misspelling after the selection, wrapping, and opens its menu. */
export function openNextSpelling(announce: (words: string) => void): Command {
  return (state, dispatch, view) => {
    const spell = spellKey.getState(state);
    if (!spell?.speller || !view?.editable) return false;
    const all = spell.decos.find();
    if (all.length === 0) {
      announce('No misspelled words.');
      return true;
    }
    all.sort((a, b) => a.from - b.from);
    const end = state.selection.to;
    const d = all.find((x) => x.from >= end) ?? all[0]!;
    if (!dispatch) return true;
    dispatch(state.tr.setSelection(TextSelection.create(state.doc, d.from, d.to)).scrollIntoView());
    queueMicrotask(() => {
      const now = spellKey.getState(view.state);
      const sel = view.state.selection;
      if (view.isDestroyed || !now?.speller || sel.from !== d.from || sel.to !== d.to) return;
      const c = view.coordsAtPos(d.from);
      // The menu opens in the window's pixels, outside any zoom of the sheet.
      const k = reportedScale(view.dom as HTMLElement);
      view.dispatch(quiet(view.state.tr.setMeta(spellKey, { menu: menuFor(view, d, c.left * k, c.bottom * k, now.speller) })));
    });
    return true;
  };
}

// The check goes on when the page has nothing else to do: a slice run as soon as possible landed
// in front of keys and their frames. Where the browser has no idle callback, once the keys pause.
const idle = (fn: () => void): (() => void) => whenIdle(fn, 1000, whenQuiet);

export interface SpellcheckOptions {
  announce: (words: string) => void;
  /** How the background slices are scheduled (tests run them at once). */
  schedule?: (fn: () => void) => () => void;
  /** When a word left half-typed is checked all the same: once the keys pause. */
  pause?: (fn: () => void) => () => void;
}

/** The `Spellcheck` extension: its state, the underlines, the right-click menu and Mod+;. */
export function spellcheck(options: SpellcheckOptions): Plugin[] {
  const schedule = options.schedule ?? idle;
  const pause = options.pause ?? ((fn: () => void) => whenQuiet(fn));
  const plugin = new Plugin<SpellState>({
    key: spellKey,
    state: { init: () => fresh(null), apply },
    props: {
      // Underlines sit inside their blocks: the framework gets each block's own straight away.
      decorations: (state) => {
        const decos = spellKey.getState(state)?.decos;
        return decos && blockLevel(decos);
      },
      handleDOMEvents: {
        contextmenu(view, event) {
          const spell = spellKey.getState(view.state);
          if (!spell?.speller || !view.editable) return false;
          const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
          if (!at) return false;
          const d = spell.decos.find(at.pos, at.pos).find((x) => x.from <= at.pos && at.pos <= x.to);
          if (!d) return false;
          event.preventDefault();
          const tr = view.state.tr.setSelection(TextSelection.create(view.state.doc, d.from, d.to));
          view.dispatch(quiet(tr.setMeta(spellKey, { menu: menuFor(view, d, event.clientX, event.clientY, spell.speller) })));
          return true;
        },
      },
    },
    view(view) {
      let cancel: (() => void) | null = null;
      let cancelSettle: (() => void) | null = null;
      const settleNow = () => {
        cancelSettle = null;
        if (view.isDestroyed || !spellKey.getState(view.state)?.typing) return;
        view.dispatch(quiet(view.state.tr.setMeta(spellKey, { settle: true })));
      };
      let speller: Speller | null = null;
      let unsubscribe: (() => void) | undefined;
      const run = () => {
        cancel = null;
        if (view.isDestroyed) return;
        logged('spell-step', () => view.dispatch(quiet(view.state.tr.setMeta(spellKey, { step: true }))));
      };
      const want = () => {
        if (!cancel) cancel = schedule(run);
      };
      const answered = () => {
        const s = spellKey.getState(view.state);
        if (!s || view.isDestroyed) return;
        if (s.waiting.find().length) logged('spell-answer', () => view.dispatch(quiet(view.state.tr.setMeta(spellKey, { answered: true }))));
        // An open menu takes the corrections that just arrived.
        const now = spellKey.getState(view.state)!;
        if (now.menu && now.speller) {
          const suggestions = now.speller.suggest(now.menu.word);
          if (suggestions.join('\n') !== now.menu.suggestions.join('\n')) {
            view.dispatch(quiet(view.state.tr.setMeta(spellKey, { menu: { ...now.menu, suggestions } })));
          }
        }
      };
      const update = () => {
        const s = spellKey.getState(view.state);
        if (!s) return;
        if (s.speller !== speller) {
          unsubscribe?.();
          speller = s.speller;
          unsubscribe = speller?.subscribe?.(answered);
        }
        if (s.typing && !cancelSettle) cancelSettle = pause(settleNow);
        // The sweep waits while a slice's words are with the dictionary: they are checked again on its answer.
        if (s.news !== null || (s.sweep !== null && s.waiting === DecorationSet.empty) || (s.sweep !== null && s.waiting.find().length === 0)) want();
      };
      update();
      return {
        update,
        destroy() {
          cancel?.();
          cancelSettle?.();
          unsubscribe?.();
        },
      };
    },
  });
  return [plugin, keymap({ 'Mod-;': openNextSpelling(options.announce) })];
}
