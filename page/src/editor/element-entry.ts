// Typing a play by its elements: predictive Enter, the Tab ring, element chords, the breaks and
// emphasis. Each command is shared with the element bar and the menus.

import { toggleMark } from 'prosemirror-commands';
import { keymap } from 'prosemirror-keymap';
import type { Node as PMNode, NodeType, ResolvedPos } from 'prosemirror-model';
import { NodeSelection, Plugin, TextSelection, type Command, type EditorState, type PluginView, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import type { BlockType } from '../fountain';
import { pressed, type KeyLike, type KeyStyle } from '../ui/keys/chords';
import { advanceOf, canEmphasize, canSoftBreak, emptyPromote, NATURAL_SLUG, NATURAL_TRANSITION } from './elements';
import { newUndoStep } from './history';
import { armLeaderMenu, leaderPlugin, type LeaderElement } from './leader';
import { BODY_ELEMENTS, playSchema } from '../editor-model/schema';

const nodes = playSchema.nodes;

export type { KeyStyle };

/** The top-level block the selection starts in, with its position; null outside one. */
function caretBlock(state: EditorState): { node: PMNode; pos: number } | null {
  const { $from } = state.selection;
  if ($from.depth < 1) {
    const node = state.selection instanceof NodeSelection ? state.selection.node : null;
    return node && node.isBlock ? { node, pos: state.selection.from } : null;
  }
  return { node: $from.node(1), pos: $from.before(1) };
}

/** The text typed on a block, without its comments. */
export function ownText(block: PMNode): string {
  let out = '';
  block.forEach((child) => {
    if (child.isText) out += child.text;
  });
  return out;
}

function holdsLineBreak(block: PMNode): boolean {
  let found = false;
  block.forEach((child) => {
    if (child.type === nodes.lineBreak) found = true;
  });
  return found;
}

/** What a non-empty action with no line break turns out to be by its words, or null. */
export function confirmActionAs(block: PMNode): 'transition' | 'character' | null {
  if (block.type !== nodes.action || block.content.size === 0 || holdsLineBreak(block)) return null;
  const text = ownText(block).trim();
  if (NATURAL_TRANSITION.test(text)) return 'transition';
  if (/[A-Z]/.test(text) && !/[a-z]/.test(text) && !NATURAL_SLUG.test(text)) return 'character';
  return null;
}

export type EnterDecision =
  | { kind: 'cue' }
  | { kind: 'transition' }
  | { kind: 'menu'; suggested: BlockType }
  | { kind: 'advance'; next: BlockType };

export function enterDecision(block: PMNode): EnterDecision {
  const type = block.type.name as BlockType;
  const confirmed = confirmActionAs(block);
  if (confirmed === 'character') return { kind: 'cue' };
  if (confirmed === 'transition') return { kind: 'transition' };
  if (block.content.size === 0) return { kind: 'menu', suggested: emptyPromote(type) };
  return { kind: 'advance', next: advanceOf(type) };
}

function splitAs(tr: Transaction, pos: number, next: NodeType): Transaction {
  return newUndoStep(tr.split(pos, 1, [{ type: next }]).scrollIntoView());
}

/** Enter: the next element by what this line is. */
export const predictiveEnter: Command = (state, dispatch, view) => {
  let tr = state.tr;
  let $pos: ResolvedPos = state.selection.$from;
  if ($pos.parent.type === nodes.note) {
    const inside = $pos.parentOffset > 0 && $pos.parentOffset < $pos.parent.content.size;
    if (inside) return noteEnter(state, dispatch, view);
    // At an edge of the comment the writer means the block: go on from just after it.
    const after = $pos.after();
    tr = tr.setSelection(TextSelection.create(tr.doc, after));
    $pos = tr.doc.resolve(after);
  }
  if (!$pos.parent.isTextblock || $pos.depth !== 1) return false;
  const block = $pos.parent;
  const decision = enterDecision(block);
  if (decision.kind === 'menu') {
    if (view) {
      // An empty verse line ends the song: the line is already the element after it, and the
      // menu still offers the others. Left a lyric, the stage direction typed next would sing.
      // The stage direction keeps its space above the line, which can push the caret under the page map.
      if (block.type === nodes.lyric) newUndoStep(tr.setNodeMarkup($pos.before(1), nodes[decision.suggested]).scrollIntoView());
      if (tr.docChanged || tr.selectionSet) view.dispatch(tr);
      armLeaderMenu(view, decision.suggested);
    }
    return true;
  }
  if (!dispatch) return true;
  const at = $pos.pos;
  const blockPos = $pos.before(1);
  if (decision.kind === 'cue') splitAs(tr.setNodeMarkup(blockPos, nodes.character), at, nodes.dialogue);
  else if (decision.kind === 'transition') splitAs(tr.setNodeMarkup(blockPos, nodes.transition), at, nodes.scene);
  else splitAs(tr, at, nodes[decision.next]);
  dispatch(tr);
  return true;
};

/** A line break inside the block, where the block takes one. */
export const insertLineBreak: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if ($from.depth < 1 || !canSoftBreak($from.node(1).type.name)) return false;
  dispatch?.(state.tr.replaceSelectionWith(nodes.lineBreak.create(), false).scrollIntoView());
  return true;
};

/** Enter inside a comment: one line break, but never a blank line, which would end the note. */
export const noteEnter: Command = (state, dispatch) => {
  const { $from } = state.selection;
  if ($from.parent.type !== nodes.note) return false;
  const atEdge = $from.parentOffset === 0 || $from.nodeBefore?.type === nodes.lineBreak || $from.nodeAfter?.type === nodes.lineBreak;
  if (!atEdge) dispatch?.(state.tr.replaceSelectionWith(nodes.lineBreak.create(), false).scrollIntoView());
  return true;
};

/** The forced page break as a transaction; the script never ends on one. Null outside a block. */
export function pageBreakTr(state: EditorState): Transaction | null {
  const at = caretBlock(state);
  if (!at) return null;
  const tr = state.tr;
  let breakAt: number;
  if (at.node.isTextblock && at.node.content.size === 0) {
    tr.replaceWith(at.pos, at.pos + at.node.nodeSize, nodes.pageBreak.create());
    breakAt = at.pos;
  } else {
    breakAt = at.pos + at.node.nodeSize;
    tr.insert(breakAt, nodes.pageBreak.create());
  }
  const after = breakAt + 1;
  const next = tr.doc.nodeAt(after);
  if (next && next.isTextblock) tr.setSelection(TextSelection.create(tr.doc, after + 1));
  else {
    tr.insert(after, nodes.action.create());
    tr.setSelection(TextSelection.create(tr.doc, after + 1));
  }
  return newUndoStep(tr.scrollIntoView());
}

export const insertPageBreak: Command = (state, dispatch, view) => {
  const tr = pageBreakTr(state);
  if (!tr) return false;
  view?.focus();
  dispatch?.(tr);
  return true;
};

/** Emphasis, only in the blocks that take it. */
export function toggleEmphasis(markName: 'strong' | 'em' | 'underline'): Command {
  return (state, dispatch, view) => {
    const at = caretBlock(state);
    if (!at || !canEmphasize(at.node.type.name)) return false;
    view?.focus();
    return toggleMark(playSchema.marks[markName])(state, dispatch);
  };
}

export const NOTE_PLACEHOLDER = 'comment';

/** A comment at the caret, its placeholder selected so the first keystroke replaces it. */
export const insertNote: Command = (state, dispatch) => {
  const { $from, from } = state.selection;
  if ($from.depth < 1 || !$from.parent.inlineContent || $from.parent.type.spec.code) return false;
  if (dispatch) {
    const tr = state.tr.replaceSelectionWith(nodes.note.create(null, playSchema.text(NOTE_PLACEHOLDER)), false);
    tr.setSelection(TextSelection.create(tr.doc, from + 1, from + 1 + NOTE_PLACEHOLDER.length));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Sets the caret's block to an element, keeping its text. */
export function setElement(type: BlockType): Command {
  return (state, dispatch) => {
    const at = caretBlock(state);
    const target = nodes[type as keyof typeof nodes];
    if (!at || !at.node.isTextblock || !target?.isTextblock || at.node.type.spec.code) return false;
    if (at.node.type === target) return true;
    dispatch?.(newUndoStep(state.tr.setNodeMarkup(at.pos, target).scrollIntoView()));
    return true;
  };
}

/** The element one step round the Tab ring from the caret's block; outside the ring, action. */
function ringStep(state: EditorState, step: 1 | -1): BlockType {
  const at = caretBlock(state);
  const i = at && at.node.isTextblock ? BODY_ELEMENTS.indexOf(at.node.type.name as BlockType) : -1;
  const n = BODY_ELEMENTS.length;
  return i < 0 ? 'action' : BODY_ELEMENTS[(i + step + n) % n]!;
}

/** One step round the Tab ring; a block outside the ring goes to action either way. */
export function cycleElement(step: 1 | -1): Command {
  return (state, dispatch) => setElement(ringStep(state, step))(state, dispatch);
}

// On an empty line Tab steps round the ring as anywhere else, and the menu opens on the element
// it gave, so one letter still picks any other.
const tab: Command = (state, dispatch, view) => {
  const { $from, empty } = state.selection;
  if (empty && $from.depth === 1 && $from.parent.isTextblock && $from.parent.content.size === 0) {
    if (view) {
      const next = ringStep(state, 1);
      setElement(next)(state, view.dispatch);
      armLeaderMenu(view, next, $from.parent.type.name as BlockType);
    }
    return true;
  }
  return cycleElement(1)(state, dispatch, view);
};

// Written as a Mac has them; the kit moves them to Ctrl+Shift on a PC and matches by the key's place.
const CHORD_ELEMENTS: readonly [string, BlockType][] = [
  ['⌘⌥A', 'action'],
  ['⌘⌥C', 'character'],
  ['⌘⌥D', 'dialogue'],
  ['⌘⌥P', 'parenthetical'],
  ['⌘⌥T', 'transition'],
  ['⌘⌥S', 'sceneHeading'],
  ['⌘⌥1', 'act'],
  ['⌘⌥2', 'scene'],
  ['⌘⌥L', 'lyric'],
];

/** The element a chord names: Ctrl+Shift and the letter on a PC, Command+Option on a Mac. */
export function elementChord(event: KeyLike, keyStyle: KeyStyle): BlockType | null {
  return CHORD_ELEMENTS.find(([mac]) => pressed(event, mac, keyStyle))?.[1] ?? null;
}

/**
 * What a key of the element menu does. A comment chosen from the menu Tab opened goes on the line
 * as it was: the step round the ring was the way to the menu, and a cue holding only a comment
 * took the next Enter's name.
 */
export function runLeaderElement(view: EditorView, element: LeaderElement, stepped: BlockType | null = null): void {
  if (element === 'note' && stepped) setElement(stepped)(view.state, view.dispatch, view);
  const command = element === 'pageBreak' ? insertPageBreak : element === 'note' ? insertNote : setElement(element);
  command(view.state, view.dispatch, view);
}

export interface ElementEntryOptions {
  keyStyle: KeyStyle;
  /** Draws the element menu while it is armed. */
  menuView?: (editor: EditorView) => PluginView;
}

/** The element menu's key (ahead of the ordinary keys), then element entry's own keys. */
export function elementEntry(options: ElementEntryOptions): { leader: Plugin; keys: Plugin[] } {
  const chords = new Plugin({
    props: {
      handleKeyDown(view, event) {
        const type = elementChord(event, options.keyStyle);
        if (!type) return false;
        view.focus();
        setElement(type)(view.state, view.dispatch, view);
        return true;
      },
    },
  });
  const keys = keymap({
    Enter: predictiveEnter,
    // A cue or a parenthetical takes no break; the key must not fall to the browser's own.
    'Shift-Enter': (state, dispatch, view) => noteEnter(state, dispatch, view) || insertLineBreak(state, dispatch, view) || true,
    'Mod-Enter': insertPageBreak,
    Tab: tab,
    'Shift-Tab': cycleElement(-1),
    'Mod-b': toggleEmphasis('strong'),
    'Mod-i': toggleEmphasis('em'),
    'Mod-u': toggleEmphasis('underline'),
  });
  return { leader: leaderPlugin({ run: runLeaderElement, view: options.menuView }), keys: [chords, keys] };
}
