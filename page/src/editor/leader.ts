// The element menu's key: a `;` on an empty line arms it, and one letter sets the element. Enter
// on an empty line and Tab arm the same menu with an element suggested.

import { Plugin, PluginKey, type EditorState, type PluginView, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import type { BlockType } from '../fountain';

export type LeaderElement = BlockType | 'note';

/** The menu's keys. */
export const LEADER_ELEMENTS: Readonly<Record<string, LeaderElement>> = {
  s: 'sceneHeading',
  a: 'action',
  c: 'character',
  d: 'dialogue',
  p: 'parenthetical',
  t: 'transition',
  '1': 'act',
  '2': 'scene',
  l: 'lyric',
  '=': 'synopsis',
  n: 'note',
  '>': 'centered',
  '-': 'pageBreak',
};

/** The menu's rows, in order. */
export const LEADER_MENU: readonly { key: string; label: string }[] = [
  { key: 'a', label: 'Action' },
  { key: 'c', label: 'Character' },
  { key: 'd', label: 'Dialogue' },
  { key: 'p', label: 'Parenthetical' },
  { key: 's', label: 'Scene Heading' },
  { key: 't', label: 'Transition' },
  { key: '1', label: 'Act' },
  { key: '2', label: 'Scene' },
  { key: 'l', label: 'Lyric' },
  { key: '=', label: 'Scene Summary (Not Printed)' },
  { key: '>', label: 'Centered Text' },
  { key: 'n', label: 'Comment' },
  { key: '-', label: 'Page Break' },
];

export interface LeaderState {
  armed: boolean;
  /** The withheld text (`;`), or null when Tab or Enter opened the menu. */
  pending: string | null;
  suggested: LeaderElement | null;
  /** The highlighted row while the menu is up. */
  index: number;
  /** The element the line had before Tab stepped it round the ring to open the menu, or null. */
  stepped?: BlockType | null;
}

const OFF: LeaderState = { armed: false, pending: null, suggested: null, index: 0 };

export const leaderKey = new PluginKey<LeaderState>('leaderKey');

/** The row the menu opens on: the first whose key maps to the element, else the first. */
export function suggestedRow(suggested: LeaderElement | null): number {
  const i = LEADER_MENU.findIndex((row) => LEADER_ELEMENTS[row.key] === suggested);
  return i < 0 ? 0 : i;
}

function setLeader(tr: Transaction, state: LeaderState): Transaction {
  return tr.setMeta(leaderKey, state).setMeta('addToHistory', false);
}

export function armLeaderMenu(view: EditorView, suggested: LeaderElement | null, stepped: BlockType | null = null): void {
  view.dispatch(setLeader(view.state.tr, { armed: true, pending: null, suggested, index: suggestedRow(suggested), stepped }));
}

export function disarmLeader(view: EditorView): void {
  if (leaderKey.getState(view.state)?.armed) view.dispatch(setLeader(view.state.tr, OFF));
}

const spoken: Record<string, string> = { '=': 'equals', '>': 'greater than', '-': 'hyphen' };

/** What the menu says once when it opens. */
export function leaderAnnouncement(): string {
  const rows = LEADER_MENU.map((r) => `${spoken[r.key] ?? r.key.toUpperCase()}, ${r.label}`).join('; ');
  return `Element menu. ${rows}. Escape cancels.`;
}

/** The hint under the rows, in the words of the key style. */
export function leaderHint(keyStyle: 'pc' | 'mac'): string {
  return `press a key · esc cancels · ${keyStyle === 'mac' ? '⌘⌥' : 'Ctrl+Shift'} chords work anywhere`;
}

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta']);

export interface LeaderOptions {
  /** Runs a menu key: sets the caret's block, or inserts a page break or a comment. `stepped` is the element Tab stepped the line from. */
  run(view: EditorView, element: LeaderElement, stepped: BlockType | null): void;
  /** Draws the menu while armed. */
  view?: (editor: EditorView) => PluginView;
}

export function leaderPlugin(options: LeaderOptions): Plugin<LeaderState> {
  const take = (view: EditorView, key: string) => {
    const element = LEADER_ELEMENTS[key];
    if (!element) return false;
    const stepped = leaderKey.getState(view.state)?.stepped ?? null;
    view.dispatch(setLeader(view.state.tr, OFF));
    view.focus();
    options.run(view, element, stepped);
    return true;
  };
  return new Plugin<LeaderState>({
    key: leaderKey,
    view: options.view,
    state: {
      init: () => OFF,
      apply(tr, prev) {
        const meta = tr.getMeta(leaderKey) as LeaderState | undefined;
        if (meta) return meta;
        return prev.armed && (tr.docChanged || tr.selectionSet) ? OFF : prev;
      },
    },
    props: {
      handleKeyDown(view, event) {
        const state = leaderKey.getState(view.state)!;
        const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
        if (!state.armed) {
          if (event.key !== ';' || !plain || !emptyTextBlock(view.state)) return false;
          view.dispatch(setLeader(view.state.tr, { armed: true, pending: ';', suggested: null, index: 0 }));
          return true;
        }
        if (MODIFIER_KEYS.has(event.key)) return false;
        if (event.key === 'Escape') {
          view.dispatch(setLeader(view.state.tr, OFF));
          return true;
        }
        // Up the menu would hold the focus; until it is drawn, its keys are read here.
        const rows = LEADER_MENU.length;
        if (plain && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
          const index = (state.index + (event.key === 'ArrowDown' ? 1 : rows - 1)) % rows;
          view.dispatch(setLeader(view.state.tr, { ...state, index }));
          return true;
        }
        if (plain && event.key === 'Enter') return take(view, LEADER_MENU[state.index]!.key);
        if (plain && LEADER_ELEMENTS[event.key]) return take(view, event.key);
        // Any other key: the withheld `;` is typed, and the key goes on as itself.
        const tr = view.state.tr.setMeta(leaderKey, OFF);
        if (state.pending) tr.insertText(state.pending);
        else tr.setMeta('addToHistory', false);
        view.dispatch(tr);
        return false;
      },
    },
  });
}

function emptyTextBlock(state: EditorState): boolean {
  const { $from, empty } = state.selection;
  return empty && $from.depth === 1 && $from.parent.isTextblock && $from.parent.content.size === 0;
}
