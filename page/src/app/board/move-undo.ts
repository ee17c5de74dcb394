// Ctrl+Z on the Board or the Outline takes back the last scene move, and Ctrl+Shift+Z (or Ctrl+Y)
// makes it again. A move is undone by the opposite move through the same write, so it lands on
// disk the same way and a refused one leaves the history as it was.
import { useCallback, useEffect, useRef, type RefObject } from 'react';
import type { MoveSide } from '../../fountain';
import { useKeys } from '../../ui/kit-context';
import type { SceneCard } from '../../workspace/scene-cards';
import { ordinalOf } from '../parts/scene-words';

export interface Move {
  from: number;
  to: number;
  /** Which neighbour the scene joins where it lands; none: the plain rule. */
  side?: MoveSide;
  /** The side that puts it back where it stood. */
  back?: MoveSide;
}

export type Reorder = (from: number, to: number, side?: MoveSide) => unknown;

/**
 * The side that puts the scene at `ordinal` back into its own act: with the scene before it when
 * that shares its act, else with the one after, else (the act's only scene) its act's edge.
 */
export function backSide(cards: readonly SceneCard[], ordinal: number): MoveSide {
  const at = (o: number) => cards.find((c) => ordinalOf(c) === o);
  const self = at(ordinal);
  const before = at(ordinal - 1);
  const after = at(ordinal + 1);
  const act = (c: SceneCard) => c.act ?? null;
  if (self && before && act(before) === act(self)) return 'after';
  if (self && after && act(after) === act(self)) return 'before';
  return before ? 'before' : 'after';
}

/** How many moves are kept to take back. */
export const MOVES_KEPT = 50;

/** The moves made and taken back, as two stacks; pure, so the rules can be read apart from the keys. */
export class MoveHistory {
  private done: Move[] = [];
  private undone: Move[] = [];

  /** A move the writer made: the moves taken back before it can no longer be made again. */
  made(m: Move): void {
    this.done.push(m);
    if (this.done.length > MOVES_KEPT) this.done.shift();
    this.undone = [];
  }
  /** The move that takes back the last one, or none. */
  nextUndo(): Move | null {
    const m = this.done[this.done.length - 1];
    if (!m) return null;
    return m.back ? { from: m.to, to: m.from, side: m.back } : { from: m.to, to: m.from };
  }
  nextRedo(): Move | null {
    const m = this.undone[this.undone.length - 1];
    return m ? { ...m } : null;
  }
  /** The undo landed. */
  undoLanded(): void {
    const m = this.done.pop();
    if (m) this.undone.push(m);
  }
  redoLanded(): void {
    const m = this.undone.pop();
    if (m) this.done.push(m);
  }
}

/** A typed field keeps its own Ctrl+Z: the summary and the note undo their own words. */
function inField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el?.closest?.('input, textarea, select, [contenteditable="true"]');
}

/** The attribute that marks a surface whose moves Ctrl+Z takes back. */
export const MOVE_UNDO_ATTR = 'data-move-undo';

/**
 * Whether a key that reached `target` is for the surface at `root`: one inside it, or one on
 * nothing (a drag leaves the keyboard there) when it is the first such surface in the window.
 */
export function keyIsFor(root: HTMLElement, target: EventTarget | null, doc: Document = document): boolean {
  const el = target as Node | null;
  if (el && el !== doc.body && el !== doc.documentElement) return root.contains(el);
  return doc.querySelector(`[${MOVE_UNDO_ATTR}]`) === root;
}

interface Surface {
  root: () => HTMLElement | null;
  step: (undo: boolean) => void;
}

/** The surfaces on screen whose moves Edit › Undo can take back. */
const surfaces = new Set<Surface>();

/**
 * Edit › Undo or Redo from the menu bar, which arrives as no key: the moves of the surface the
 * keyboard is on (or the first, when it is on nothing), unless a typed field has it. True when a
 * surface took it.
 */
export function menuMoveUndo(id: 'undo' | 'redo', doc: Document = document): boolean {
  const at = doc.activeElement;
  if (inField(at)) return false;
  for (const s of surfaces) {
    const root = s.root();
    if (root?.isConnected && keyIsFor(root, at, doc)) {
      s.step(id === 'undo');
      return true;
    }
  }
  return false;
}

/**
 * Wraps a surface's reorder so each move that lands is remembered, and hears Ctrl+Z for the
 * surface at `root` (which carries `MOVE_UNDO_ATTR`).
 */
export function useMoveUndo(root: RefObject<HTMLElement | null>, onReorder: Reorder, cards: readonly SceneCard[]) {
  const keys = useKeys();
  const history = useRef(new MoveHistory());
  const busy = useRef(false);
  const latest = useRef(onReorder);
  latest.current = onReorder;
  const shown = useRef(cards);
  shown.current = cards;

  const reorder = useCallback(async (from: number, to: number, side?: MoveSide) => {
    const back = backSide(shown.current, from);
    const ok = await (side ? latest.current(from, to, side) : latest.current(from, to));
    if (ok !== false) history.current.made(side ? { from, to, side, back } : { from, to, back });
    return ok;
  }, []);

  useEffect(() => {
    // One step back or forward through the same write as the move; a refused one changes nothing.
    const step = (undo: boolean) => {
      const h = history.current;
      const m = undo ? h.nextUndo() : h.nextRedo();
      if (!m || busy.current) return;
      busy.current = true;
      void Promise.resolve(m.side ? latest.current(m.from, m.to, m.side) : latest.current(m.from, m.to))
        .then((ok) => {
          if (ok === false) return;
          if (undo) h.undoLanded();
          else h.redoLanded();
        })
        .finally(() => {
          busy.current = false;
        });
    };
    const onKeyDown = (e: KeyboardEvent) => {
      const at = root.current;
      if (!at || e.defaultPrevented || inField(e.target) || !keyIsFor(at, e.target)) return;
      const undo = keys.pressed(e, '⌘Z');
      const redo = keys.pressed(e, '⌘⇧Z') || keys.pressed(e, '⌘Y');
      if (!undo && !redo) return;
      e.preventDefault();
      step(undo);
    };
    const surface: Surface = { root: () => root.current, step };
    surfaces.add(surface);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      surfaces.delete(surface);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [keys, root]);

  return reorder;
}
