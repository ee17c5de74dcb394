// Character completion: in a cue the editor offers the play's cast, the binder's names merged
// with the cues already used. Typing a name's first letters offers the names that begin so; an
// empty cue offers the likely next speaker already chosen.

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { cueNameEnd } from '../fountain';
import { matchCast, normalizeCast, rankSuggestions } from './cast';
import { playSchema } from '../editor-model/schema';

export const SUGGESTION_LIMIT = 8;

export interface CompletionState {
  cast: string[];
  active: boolean;
  items: string[];
  index: number;
  from: number;
  to: number;
  query: string;
  dismissed: boolean;
  navigated: boolean;
}

type CompletionMeta = { cast: readonly string[] } | { dismiss: true } | { move: 1 | -1 } | { pick: number };

export const characterAutocomplete = new PluginKey<CompletionState>('characterAutocomplete');

const HIDDEN = { active: false, items: [] as string[], index: 0, from: 0, to: 0, query: '', navigated: false };

function ownTextOf(block: PMNode): string {
  let out = '';
  block.forEach((c) => {
    if (c.isText) out += c.text;
  });
  return out;
}

function cueNames(doc: PMNode, before: number): { above: string[]; all: string[] } {
  const above: string[] = [];
  const all: string[] = [];
  doc.forEach((block, pos) => {
    if (block.type !== playSchema.nodes.character) return;
    const name = normalizeCast([ownTextOf(block)])[0];
    if (!name) return;
    all.push(name);
    if (pos < before) above.push(name);
  });
  return { above, all };
}

/** The completion state after a transaction; exported for the tests' tables. */
export function nextCompletion(prev: CompletionState, state: EditorState, tr: Transaction | null, meta: CompletionMeta | undefined): CompletionState {
  const cast = meta && 'cast' in meta ? normalizeCast(meta.cast) : prev.cast;
  let dismissed = tr?.docChanged ? false : prev.dismissed;
  if (meta && 'dismiss' in meta) dismissed = true;
  const move = meta && 'move' in meta ? meta.move : 0;
  const pick = meta && 'pick' in meta ? meta.pick : -1;
  const base = { cast, dismissed };
  const { selection } = state;
  const $from = selection.$from;
  if (!selection.empty || $from.depth !== 1 || $from.parent.type !== playSchema.nodes.character) return { ...base, ...HIDDEN };
  const block = $from.parent;
  const blockPos = $from.before(1);
  const own = ownTextOf(block);
  // The caret's offset within the cue's own text.
  let caretOwn = 0;
  block.forEach((c, offset) => {
    if (c.isText && offset < $from.parentOffset) caretOwn += Math.min(c.text!.length, $from.parentOffset - offset);
  });
  const nameEnd = cueNameEnd(own);
  if (nameEnd >= 0 && caretOwn > nameEnd) return { ...base, ...HIDDEN };
  const typed = nameEnd < 0 ? own : own.slice(0, nameEnd);
  const query = typed.trim().toUpperCase();
  const names = cueNames(state.doc, blockPos);
  const pool = normalizeCast([...cast, ...names.all]);
  const contentStart = blockPos + 1;

  if (!query) {
    if (dismissed) return { ...base, ...HIDDEN };
    const items = rankSuggestions(pool, names.above).slice(0, SUGGESTION_LIMIT);
    if (!items.length) return { ...base, ...HIDDEN };
    const wasHere = prev.active && !prev.query && prev.navigated;
    let index = 0;
    let navigated = false;
    if (pick >= 0 || move) {
      index = wrap(pick >= 0 ? pick : (prev.active && !prev.query ? prev.index : 0) + move, items.length);
      navigated = true;
    } else if (wasHere) {
      index = Math.min(prev.index, items.length - 1);
      navigated = true;
    }
    const at = own ? contentStart : $from.pos;
    return { ...base, active: true, items, index, from: at, to: at, query: '', navigated };
  }

  // The typed letters must stand together: a suggestion would otherwise replace a comment.
  let to = contentStart;
  let counted = 0;
  let broken = false;
  block.forEach((c) => {
    if (counted >= typed.length || broken) return;
    if (!c.isText) {
      broken = true;
      return;
    }
    const take = Math.min(c.text!.length, typed.length - counted);
    counted += take;
    to += take;
  });
  if (broken || dismissed) return { ...base, ...HIDDEN };
  const items = matchCast(query, pool);
  if (!items.length) return { ...base, ...HIDDEN };
  const same = prev.active && prev.query === query;
  const index = wrap(pick >= 0 ? pick : move ? (same ? prev.index : 0) + move : same ? prev.index : 0, items.length);
  return { ...base, active: true, items, index, from: contentStart, to, query, navigated: true };
}

function wrap(i: number, n: number): number {
  return ((i % n) + n) % n;
}

/** Replaces the binder's names; the editor outlives a script switch, so the cast is pushed on change. */
export function setCharacterCast(view: EditorView, names: readonly string[]): void {
  view.dispatch(view.state.tr.setMeta(characterAutocomplete, { cast: names }).setMeta('addToHistory', false));
}

/** Highlights a row, as a click on it does. */
export function pickCompletion(view: EditorView, index: number): void {
  send(view, { pick: index });
}

/** Puts the highlighted name in, as plain cue text, the caret after it. */
export function acceptCompletion(view: EditorView): boolean {
  const s = characterAutocomplete.getState(view.state);
  const name = s?.active ? s.items[s.index] : undefined;
  if (!s || !name) return false;
  // The name is taken: the list stays down until the next letter, so the next Enter goes on to the
  // speech rather than taking a longer name that begins with this one (ABELARD after ABEL).
  const tr = view.state.tr.replaceWith(s.from, s.to, playSchema.text(name)).setMeta(characterAutocomplete, { dismiss: true });
  tr.setSelection(TextSelection.create(tr.doc, s.from + name.length));
  view.dispatch(tr.scrollIntoView());
  return true;
}

function send(view: EditorView, meta: CompletionMeta): true {
  view.dispatch(view.state.tr.setMeta(characterAutocomplete, meta).setMeta('addToHistory', false));
  return true;
}

export function completionPlugin(view?: (editor: EditorView) => { update(): void; destroy(): void }): Plugin<CompletionState> {
  return new Plugin<CompletionState>({
    key: characterAutocomplete,
    state: {
      init: (_config, state) => nextCompletion({ cast: [], dismissed: false, ...HIDDEN }, state, null, undefined),
      apply: (tr, prev, _old, state) => nextCompletion(prev, state, tr, tr.getMeta(characterAutocomplete) as CompletionMeta | undefined),
    },
    view: view ? (editor) => view(editor) : undefined,
    props: {
      handleKeyDown(editor, event) {
        const s = characterAutocomplete.getState(editor.state);
        if (!s?.active || event.ctrlKey || event.metaKey || event.altKey) return false;
        switch (event.key) {
          case 'Enter':
            return acceptCompletion(editor);
          case 'Tab':
            // On an untouched empty cue Tab still opens the element menu.
            return !event.shiftKey && s.navigated && acceptCompletion(editor);
          case 'ArrowDown':
            return send(editor, { move: 1 });
          case 'ArrowUp':
            return send(editor, { move: -1 });
          case 'Escape':
            return send(editor, { dismiss: true });
          default:
            return false;
        }
      },
    },
  });
}
