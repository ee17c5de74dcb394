// A laid-out line, kept small: a long play keeps tens of thousands of them in
// every layout. What all the lines of one kind of block share (type, column,
// alignment) is one `LinePlace`; a line holds its block's text and style runs
// as they are, its own offsets and row, and works its text, runs and position
// out when they are read.
import type { BlockType } from '../fountain/document';
import type { Column } from '../format/geometry';
import type { ElementAlign } from '../format/types';
import { cellsOf } from './cells';
import { clipRuns } from './front-matter';
import type { StyleRun } from './prepare';

/** How the lines of one kind of block are set. */
export interface LinePlace {
  readonly type: BlockType;
  /** A continued cue: the line's source is its whole text. */
  readonly contd: boolean;
  readonly leftIn: number;
  readonly widthIn: number;
  readonly align: ElementAlign;
  /** One cell's width in inches. */
  readonly advance: number;
  /** Cells the line stands in by: the first line of a speech a direction runs into. */
  readonly inset: number;
}

export function linePlace(type: BlockType, contd: boolean, col: Column, align: ElementAlign, advance: number, inset: number): LinePlace {
  return { type, contd, leftIn: col.leftIn, widthIn: col.widthIn, align, advance, inset };
}

/** Most lines have no style; they share one list, which nobody may change. */
export const NO_RUNS = Object.freeze([]) as unknown as StyleRun[];

/** The style runs of one line: a line that holds every run of its block shares the block's list. */
export function lineRuns(runs: StyleRun[], from: number, to: number): StyleRun[] {
  let whole = from === 0;
  let none = true;
  for (let i = 0; i < runs.length; i++) {
    const r = runs[i]!;
    if (r.start >= r.end || r.end > to) whole = false;
    if (r.start < to && r.end > from) none = false;
  }
  if (whole) return runs;
  return none ? NO_RUNS : clipRuns(runs, from, to);
}

/** More rows than any page has (the smallest type and leading allowed give some 1,700): the step between block indices in a line's `spot`. */
const ROWS = 65536;

/** A line's block index (counted from its page's base; -1 for a continued cue) and its row, in one number. */
export const lineSpot = (fromBase: number, row: number): number => fromBase * ROWS + row;

export class LayoutLine {
  constructor(
    readonly place: LinePlace,
    /** Its block's print text; on a continued cue, the cue itself. */
    readonly source: string,
    /** Its block's style runs. */
    readonly blockRuns: StyleRun[],
    /** See lineSpot; past the range of small integers it is still exact, only larger. */
    public spot: number,
    readonly start: number,
    readonly end: number,
  ) {}

  /** Its block's index counted from its page's `base`; -1 for a continued cue (see sourceIndexOf). */
  get fromBase(): number {
    return Math.floor(this.spot / ROWS);
  }

  get row(): number {
    return this.spot - Math.floor(this.spot / ROWS) * ROWS;
  }

  /** Counts its block from a page's base; a continued cue belongs to no block. */
  rebase(base: number): void {
    if (this.spot >= 0) this.spot -= base * ROWS;
  }

  get kind(): 'text' | 'contd' {
    return this.place.contd ? 'contd' : 'text';
  }

  get type(): BlockType {
    return this.place.type;
  }

  get text(): string {
    return this.place.contd ? this.source : this.source.slice(this.start, this.end);
  }

  get runs(): StyleRun[] {
    return this.blockRuns.length ? lineRuns(this.blockRuns, this.start, this.end) : NO_RUNS;
  }

  /** Where the line's text starts, from the left margin. */
  get xIn(): number {
    const p = this.place;
    let x = p.leftIn;
    if (p.align === 'center' || p.align === 'right') {
      const s = this.source;
      const from = p.contd ? 0 : this.start;
      let to = p.contd ? s.length : this.end;
      // Trailing spaces take no room.
      while (to > from && s.charCodeAt(to - 1) === 32) to--;
      const width = cellsOf(s, from, to) * p.advance;
      x = p.align === 'center' ? p.leftIn + Math.max(0, (p.widthIn - width) / 2) : p.leftIn + Math.max(0, p.widthIn - width);
    }
    if (p.inset > 0) x += p.inset * p.advance;
    return x;
  }
}
