// The comments margin's numbers: how wide a column the desk beside the sheet holds, and where
// each card stands. Every input is measured from the rendered page, so zoom, the format and
// the page furniture are always in it; nothing here is stored.

import { headingOf, type CommentThread } from './entries';

/** A comfortable column. */
export const COLUMN_PX = 236;
/** The least useful column. */
export const MIN_COLUMN_PX = 168;
/** Sheet to column. */
export const GAP_PX = 16;
/** Card to card. */
export const CARD_GAP_PX = 8;
/** Desk kept clear on the far side. */
export const MIN_DESK_PX = 8;

export interface MarginState {
  /** The cards are up and carry the comments' text. */
  show: boolean;
  /** The desk to hold clear on the right; 0 when not shown. */
  reserve: number;
}

export interface MarginGeometry extends MarginState {
  /** The desk has room for a column, comments or not. */
  room: boolean;
  /** The column's offset from the surface's left edge. */
  left: number;
  width: number;
}

export interface MarginMeasures {
  /** The surface's parent's inner width, without its padding. */
  parentWidth: number;
  surfaceWidth: number;
  /** The sheet's right edge less the editing element's: blank paper the script never prints into. */
  paper: number;
  hasConversations: boolean;
}

export function marginGeometry(m: MarginMeasures): MarginGeometry {
  const desk = m.parentWidth - m.surfaceWidth;
  // The sheet is centred: reserving R on the right buys R/2 of column.
  const reserve = Math.min(Math.max(0, 2 * (COLUMN_PX + GAP_PX) - desk), Math.max(0, desk - 2 * MIN_DESK_PX));
  const rightDesk = (desk + reserve) / 2;
  const width = Math.min(COLUMN_PX, Math.max(0, rightDesk + m.paper - GAP_PX));
  const room = width >= MIN_COLUMN_PX;
  const show = room && m.hasConversations;
  return { room, show, reserve: show ? reserve : 0, left: m.surfaceWidth + rightDesk - width, width };
}

export interface CardBox {
  /** The top the card wants: its anchor's top, in column pixels. */
  want: number;
  height: number;
}

/** The cards' tops: the active card at its anchor, the others kept clear of it and of the column's top. */
export function stackCards(cards: readonly CardBox[], active: number | null, gap = CARD_GAP_PX, ceiling = 0): number[] {
  const n = cards.length;
  const tops = cards.map((c) => c.want);
  if (n === 0) return tops;
  if (active !== null && active >= 0 && active < n) {
    for (let i = active - 1; i >= 0; i--) tops[i] = Math.min(cards[i]!.want, tops[i + 1]! - gap - cards[i]!.height);
    for (let i = active + 1; i < n; i++) tops[i] = Math.max(cards[i]!.want, tops[i - 1]! + cards[i - 1]!.height + gap);
  } else {
    for (let i = 1; i < n; i++) tops[i] = Math.max(cards[i]!.want, tops[i - 1]! + cards[i - 1]!.height + gap);
  }
  // A card above the column's top would be out of reach: the ceiling outranks the anchor.
  if (tops[0]! < ceiling) tops[0] = ceiling;
  for (let i = 1; i < n; i++) tops[i] = Math.max(tops[i]!, tops[i - 1]! + cards[i - 1]!.height + gap);
  return tops;
}

/** A stretch of the column, in column pixels. */
export interface ColumnSpan {
  from: number;
  to: number;
}

/**
 * The conversations worth a card now: those whose spot lies in `span` (the window and a screen
 * each side), and every one in `keep` (the one read, one being edited) wherever it is. A long play
 * has cards far away that nobody can see; drawing them all made every keystroke redraw them.
 */
export function cardsInSpan(spots: Readonly<Record<string, number>>, ids: readonly string[], span: ColumnSpan, keep: ReadonlySet<string> = new Set()): string[] {
  return ids.filter((id) => keep.has(id) || (id in spots && spots[id]! >= span.from && spots[id]! <= span.to));
}

/** The window and `screens` screens each side, in column pixels, for a column whose top is at `columnTop` on screen. */
export function spanAround(columnTop: number, screenHeight: number, screens = 1): ColumnSpan {
  return { from: -columnTop - screens * screenHeight, to: -columnTop + (1 + screens) * screenHeight };
}

/** Whether the span moved far enough to draw other cards: a quarter screen, so a scroll redraws seldom. */
export function spanMoved(a: ColumnSpan | null, b: ColumnSpan, screenHeight: number): boolean {
  return !a || Math.abs(a.from - b.from) > screenHeight / 4 || Math.abs(a.to - b.to) > screenHeight / 4;
}

/** The same keys, and no value more than half a pixel apart. */
export function sameSpots(a: Readonly<Record<string, number>>, b: Readonly<Record<string, number>>): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => k in b && Math.abs(a[k]! - b[k]!) <= 0.5);
}

/** The label a conversation is listed under: act and scene, either alone, or the front of the script. */
export function headingLabel(thread: CommentThread): string {
  const { act, scene } = thread.root;
  return [act, scene].filter((x): x is string => !!x).join(' \u00b7 ') || 'Front of script';
}

export interface ThreadGroup {
  headingPos: number | null;
  label: string;
  threads: CommentThread[];
}

/** Consecutive conversations under one heading, a place not a text: two scenes of one title are two groups. */
export function groupByHeading(threads: readonly CommentThread[]): ThreadGroup[] {
  const out: ThreadGroup[] = [];
  for (const t of threads) {
    const pos = headingOf(t);
    const last = out[out.length - 1];
    if (last && last.headingPos === pos) last.threads.push(t);
    else out.push({ headingPos: pos, label: headingLabel(t), threads: [t] });
  }
  return out;
}
