// Find and replace over the open script. Highlights are decorations and the find state's own
// transactions stay out of the history: a search never changes the document. Replace leaves
// cues (a rename is its own job) and comments (a collaborator's words) alone.

import { keymap } from 'prosemirror-keymap';
import { Plugin, PluginKey, Selection, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet } from 'prosemirror-view';
import type { KeyStyle } from './element-entry';
import { LOAD_META } from './history';
import { onWholePlay } from './load-tail';
import {
  DEFAULT_FIND_OPTIONS,
  findMatches,
  heldBack,
  matchAtOrAfter,
  partitionForReplace,
  searchBlocks,
  speakersInDoc,
  stepIndex,
  type FindMatch,
  type FindOptions,
} from './find-search';
import { playSchema } from '../editor-model/schema';

export interface FindState {
  open: boolean;
  replaceOpen: boolean;
  query: string;
  opts: FindOptions;
  matches: FindMatch[];
  index: number;
  /** How many times find was asked to open: each ask puts the keyboard in the field again. */
  opened: number;
}

type FindMeta =
  | { open: true; replace: boolean }
  | { close: true }
  | { query: string }
  | { opts: Partial<FindOptions> }
  | { index: number }
  | { resume: number };

export const findKey = new PluginKey<FindState>('find');

/** The longest selection that seeds the query. */
const SEED_LIMIT = 200;

function recompute(doc: EditorState['doc'], query: string, opts: FindOptions): FindMatch[] {
  return findMatches(searchBlocks(doc), query, opts);
}

function seed(state: EditorState, prev: string): string {
  const { from, to, empty } = state.selection;
  if (empty || to - from > SEED_LIMIT) return prev;
  const text = state.doc.textBetween(from, to, '\n', '\n');
  return text.includes('\n') ? prev : text;
}

function apply(tr: Transaction, prev: FindState, state: EditorState): FindState {
  const meta = tr.getMeta(findKey) as FindMeta | undefined;
  const at = state.selection.from;
  if (meta && 'open' in meta) {
    const query = seed(state, prev.query);
    const matches = recompute(state.doc, query, prev.opts);
    return { ...prev, open: true, replaceOpen: meta.replace || prev.replaceOpen, query, matches, index: matchAtOrAfter(matches, at), opened: prev.opened + 1 };
  }
  if (meta && 'close' in meta) return { ...prev, open: false, replaceOpen: false, matches: [], index: -1 };
  if (meta && ('query' in meta || 'opts' in meta)) {
    const query = 'query' in meta ? meta.query : prev.query;
    const opts = 'opts' in meta ? { ...prev.opts, ...meta.opts } : prev.opts;
    const matches = prev.open ? recompute(state.doc, query, opts) : [];
    return { ...prev, query, opts, matches, index: matchAtOrAfter(matches, at) };
  }
  if (meta && 'index' in meta) return { ...prev, index: prev.matches.length ? Math.min(meta.index, prev.matches.length - 1) : -1 };
  if (meta && 'resume' in meta) {
    const matches = recompute(state.doc, prev.query, prev.opts);
    return { ...prev, matches, index: matchAtOrAfter(matches, meta.resume) };
  }
  // Recomputed, not remapped, so the count stays honest as the text changes.
  if (tr.docChanged && prev.open) {
    const matches = recompute(state.doc, prev.query, prev.opts);
    // A script put in starts the walk again from the caret.
    if (tr.getMeta(LOAD_META)) return { ...prev, matches, index: matchAtOrAfter(matches, at) };
    return { ...prev, matches, index: matches.length ? Math.min(prev.index, matches.length - 1) : -1 };
  }
  return prev;
}

function send(meta: FindMeta, build?: (tr: Transaction, state: EditorState) => void): Command {
  return (state, dispatch) => {
    if (!dispatch) return true;
    const tr = state.tr.setMeta(findKey, meta).setMeta('addToHistory', false);
    build?.(tr, state);
    dispatch(tr);
    return true;
  };
}

// Find looks through the whole play, so a load's rest goes in first.
export const openFind = (replace = false): Command => onWholePlay(send({ open: true, replace }));
// The found word stays selected while the bar is up; once it closes, a keystroke meant for
// somewhere else would replace it, so the caret is left just after it instead.
export const closeFind: Command = send({ close: true }, (tr, state) => {
  if (!state.selection.empty) tr.setSelection(Selection.near(tr.doc.resolve(state.selection.to), -1));
});
export const setFindQuery = (query: string): Command => send({ query });
export const setFindOptions = (opts: Partial<FindOptions>): Command => send({ opts });

export function stepFind(delta: 1 | -1): Command {
  return (state, dispatch) => {
    const s = findKey.getState(state);
    if (!s?.matches.length) return false;
    const index = stepIndex(s.index, s.matches.length, delta);
    const m = s.matches[index]!;
    return send({ index }, (tr) => tr.setSelection(TextSelection.create(tr.doc, m.from, m.to)).scrollIntoView())(state, dispatch);
  };
}

function replaceWith(tr: Transaction, m: FindMatch, text: string): void {
  if (text) tr.replaceWith(m.from, m.to, playSchema.text(text));
  else tr.delete(m.from, m.to);
}

/** Replaces the current match and walks on from the end of what was put in. */
export function replaceCurrent(text: string): Command {
  return (state, dispatch) => {
    const s = findKey.getState(state);
    const m = s && s.index >= 0 ? s.matches[s.index] : undefined;
    if (!m || heldBack(m)) return false;
    if (dispatch) {
      const tr = state.tr;
      replaceWith(tr, m, text);
      dispatch(tr.setMeta(findKey, { resume: m.from + text.length }));
    }
    return true;
  };
}

/** How many matches Replace All would change: those outside cues and comments. */
export function replaceableCount(state: EditorState): number {
  return partitionForReplace(findKey.getState(state)?.matches ?? []).replaceable.length;
}

/** Every match outside cues and comments, last to first, in one transaction: one undo step. */
export function replaceAll(text: string): Command {
  return (state, dispatch) => {
    const s = findKey.getState(state);
    const { replaceable } = partitionForReplace(s?.matches ?? []);
    if (!replaceable.length) return false;
    if (dispatch) {
      const tr = state.tr;
      for (let i = replaceable.length - 1; i >= 0; i--) replaceWith(tr, replaceable[i]!, text);
      dispatch(tr.setMeta(findKey, { resume: 0 }));
    }
    return true;
  };
}

/** What the find bar reads. */
export interface FindStorage {
  open: boolean;
  replaceOpen: boolean;
  query: string;
  opts: FindOptions;
  total: number;
  current: number;
  cueMatches: number;
  noteMatches: number;
  currentHeldBack: 'cue' | 'note' | null;
  speakers: string[];
  opened: number;
}

export function findStorage(state: EditorState): FindStorage {
  const s = findKey.getState(state)!;
  const parts = partitionForReplace(s.matches);
  const current = s.index >= 0 ? s.matches[s.index] : undefined;
  return {
    open: s.open,
    replaceOpen: s.replaceOpen,
    query: s.query,
    opts: s.opts,
    total: s.matches.length,
    current: current ? s.index + 1 : 0,
    cueMatches: parts.cues.length,
    noteMatches: parts.notes.length,
    currentHeldBack: current ? heldBack(current) : null,
    speakers: s.open ? speakersInDoc(state.doc) : [],
    opened: s.opened,
  };
}

/**
 * The most matches drawn at once. A letter or two found over a long play matches tens of
 * thousands of times, and drawing every one froze the window for seconds at each key; the count
 * stays whole, and the highlights follow the current match as the writer steps.
 */
export const HIGHLIGHTS_DRAWN = 1500;

// The view asks for decorations at every update: the set is made again only when what it draws changes.
let drawn: { doc: EditorState['doc']; matches: FindMatch[]; index: number; set: DecorationSet } | null = null;

function highlights(doc: EditorState['doc'], matches: FindMatch[], index: number): DecorationSet {
  if (drawn && drawn.doc === doc && drawn.matches === matches && drawn.index === index) return drawn.set;
  const half = HIGHLIGHTS_DRAWN >> 1;
  const first = Math.max(0, Math.min((index < 0 ? 0 : index) - half, matches.length - HIGHLIGHTS_DRAWN));
  const end = Math.min(matches.length, first + HIGHLIGHTS_DRAWN);
  const decos: Decoration[] = [];
  for (let i = first; i < end; i++) {
    const m = matches[i]!;
    decos.push(Decoration.inline(m.from, m.to, { class: i === index ? 'pl-find pl-find--current' : 'pl-find' }));
  }
  const set = DecorationSet.create(doc, decos);
  drawn = { doc, matches, index, set };
  return set;
}

export function findPlugins(keyStyle: KeyStyle): Plugin[] {
  const plugin = new Plugin<FindState>({
    key: findKey,
    // Open, find counts over the whole of a script put in.
    wantsWholePlay: (state: EditorState) => !!findKey.getState(state)?.open,
    state: {
      init: () => ({ open: false, replaceOpen: false, query: '', opts: DEFAULT_FIND_OPTIONS, matches: [], index: -1, opened: 0 }),
      apply: (tr, prev, _old, state) => apply(tr, prev, state),
    },
    props: {
      decorations(state) {
        const s = findKey.getState(state);
        if (!s?.open || !s.matches.length) return null;
        return highlights(state.doc, s.matches, s.index);
      },
    },
  });
  const keys = keymap({
    'Mod-f': openFind(false),
    [keyStyle === 'mac' ? 'Mod-Alt-f' : 'Ctrl-h']: openFind(true),
    Escape: (state, dispatch) => (findKey.getState(state)?.open ? closeFind(state, dispatch) : false),
  });
  return [plugin, keys];
}
