// The engine's work list: one entry a block, wrapped in its column, the first
// block of a dual pair carrying the pair. After an edit only the stretch
// around the changed blocks is prepared again: pairs never reach across a
// block that is neither part of a speech nor an act or scene heading, so the
// entries outside that stretch are the old ones. Heading numbers run through
// the whole play and are checked everywhere.
import type { BlockType, Doc } from '../fountain/document';
import { charAdvanceIn, charsPerLine, dualColumnsIn, elementColumnIn, type Column } from '../format/geometry';
import type { ElementFormat, FormatSpec } from '../format/types';
import { cellsOf } from './cells';
import { headingNumber } from './furniture';
import { at, ChunkBuilder, withItem, type ChunkList } from './chunks';
import { linePlace, type LinePlace } from './line';
import { besideFlags, blockFromNode, chainEnd, runInFlags, wrapCuts, type LayoutBlock } from './prepare';

const NO_CUTS: readonly number[] = Object.freeze([]);

/** What every entry of one type in one column shares: made once a build. */
export interface EntryKind {
  readonly col: Column;
  readonly el: ElementFormat;
  /** How its lines are set, but for a first line stood in by a run-in direction. */
  readonly place: LinePlace;
  readonly charsPerLine: number;
}

/** An act or scene heading's number: what its own words say, and the number it gives. */
export interface HeadingMark {
  readonly says: boolean;
  readonly own: number | null;
  readonly number: number | null;
}

/**
 * A block ready for the engine. An entry holds no place in the play: its place is its position
 * in the queue (its block's `sourceIndex` is where it was first prepared), so the entries behind
 * an inserted or removed block are the old ones. A long play has one for every block, so it
 * keeps few fields: read them through the functions below.
 */
export interface Entry {
  block: LayoutBlock;
  kind: EntryKind;
  /** Each wrapped line's start and end in turn (see wrapCuts). */
  cuts: readonly number[];
  /** The cells its first line stands in by, twice, and one more when the next block is set beside it. */
  set: number;
  /** The lines of it already placed (the rest of a split block), twice, and one more while its keep-with-next is dropped for one replay. */
  from: number;
  /** Act and scene headings only. */
  heading: HeadingMark | undefined;
  /** The entry as queued; the rest of a split block points back to it. */
  base: Entry;
  /** On the first block of a dual pair: the pair, taken in its place. */
  unit: DualUnit | undefined;
}

/** Whether the next block is set beside this one (or is a speech this direction runs into). */
export const besideNextOf = (e: Entry): boolean => (e.set & 1) === 1;
/** The cells the first line stands in by: a speech a direction runs into. */
export const firstLineInsetOf = (e: Entry): number => e.set >> 1;
export const columnOf = (e: Entry): Column => e.kind.col;
export const elementOf = (e: Entry): ElementFormat => e.kind.el;
/** Lines of the block already placed before this part of it. */
export const fromLineOf = (e: Entry): number => e.from >> 1;
/** Dropped for one replay when a page held nothing but kept blocks. */
export const keepOffOf = (e: Entry): boolean => (e.from & 1) === 1;
export const headingNumberOf = (e: Entry): number | null => (e.heading ? e.heading.number : null);

export interface DualUnit {
  dual: true;
  left: Entry[];
  right: Entry[];
  fallback: Entry[];
  /** Where each block of the left chain and then of the right stands, counted from the pair's first; the fallback's are the same. */
  at: readonly number[];
  /** Blocks the pair spans. */
  size: number;
}

export type QueueItem = Entry | DualUnit;

export interface Queue {
  /** The block at each position, null where nothing prints. */
  source: ChunkList<LayoutBlock | null>;
  entries: ChunkList<Entry | null>;
}

/** The blocks a change can reach no further than: nothing pairs across them. */
const BOUNDED: ReadonlySet<BlockType> = new Set(['character', 'parenthetical', 'dialogue', 'lyric', 'act', 'scene']);
const isBoundary = (b: LayoutBlock | null) => b != null && !BOUNDED.has(b.type);

function wrapEntry(block: LayoutBlock, kind: EntryKind, besideNext: boolean, inset: number): Entry {
  let cuts: readonly number[] = NO_CUTS;
  if (block.type !== 'pageBreak') {
    const cpl = kind.charsPerLine;
    if (inset > 0) {
      // Wrapped as if the run-in direction's cells came first.
      cuts = wrapCuts(' '.repeat(inset) + block.text, cpl).map((c) => Math.max(0, c - inset));
    } else cuts = wrapCuts(block.text, cpl);
  }
  let heading: HeadingMark | undefined;
  if (block.type === 'act' || block.type === 'scene') {
    const own = headingNumber(block.text, block.type);
    heading = { says: own.says, own: own.number, number: null };
  }
  // Every field in one literal: all entries share one shape.
  const e: Entry = { block, kind, cuts, set: inset * 2 + (besideNext ? 1 : 0), from: 0, heading, base: null as unknown as Entry, unit: undefined };
  e.base = e;
  return e;
}

/** The same entry with another pair or number: a new queue entry. */
function variant(e: Entry, unit: DualUnit | undefined, number: number | null): Entry {
  const h = e.heading;
  if (e.unit === unit && (h ? h.number : null) === number) return e;
  const copy: Entry = { ...e, unit, heading: h && h.number !== number ? { ...h, number } : h };
  copy.base = copy;
  return copy;
}

const sameColumn = (a: Column, b: Column) => a.leftIn === b.leftIn && a.widthIn === b.widthIn;

/** Blocks that print alike, wherever they stand; a block moved by an edit shares its parts with the old one. */
const samePrint = (a: LayoutBlock, b: LayoutBlock) =>
  a === b ||
  (a.type === b.type && a.text === b.text && a.runs === b.runs && a.srcMap === b.srcMap && a.cueName === b.cueName && a.dual === b.dual);

const PART: LayoutBlock[] = [];
const WHERE: number[] = [];
const MADE: Entry[] = [];

/**
 * Prepares the printed blocks at positions [lo, hi), a stretch bounded by
 * boundaries or the ends, reusing old entries of unchanged blocks. A position
 * that prints nothing gets null.
 */
function prepareStretch(
  source: (k: number) => LayoutBlock | null,
  lo: number,
  hi: number,
  spec: FormatSpec,
  kinds: Kinds,
  old: (k: number) => Entry | null | undefined,
  out: { push(e: Entry | null): void },
): void {
  // Lists used afresh by each stretch: a long play has many.
  const part = PART;
  const where = WHERE;
  const made = MADE;
  // Written by index and cut to length, never emptied: an emptied list gives up its room and
  // grows again from nothing, stretch after stretch.
  let count = 0;
  for (let k = lo; k < hi; k++) {
    const b = source(k);
    if (b) {
      part[count] = b;
      where[count] = k;
      count++;
    }
  }
  part.length = where.length = made.length = count;
  const beside = besideFlags(part, spec);
  const runIn = runInFlags(part, spec);
  for (let k = 0; k < part.length; k++) {
    const b = part[k]!;
    const kind = kinds.of(b.type, !(k > 0 && beside[k - 1]));
    const inset = k > 0 && runIn[k - 1] && b.type === 'dialogue' ? cellsOf(part[k - 1]!.text) + 1 : 0;
    const set = inset * 2 + (beside[k] || runIn[k] ? 1 : 0);
    const was = old(where[k]!);
    let e: Entry;
    if (!was || was.set !== set || !sameColumn(was.kind.col, kind.col) || !samePrint(was.block, b)) {
      e = wrapEntry(b, kind, (set & 1) === 1, inset);
    } else if (was.block !== b) {
      // The same block at another place: its lines hold.
      e = { ...was, block: b, unit: undefined };
      e.base = e;
    } else e = variant(was, undefined, headingNumberOf(was));
    made[k] = e;
  }
  for (let k = 0; k < part.length; ) {
    const b = part[k]!;
    if (b.type === 'character' && !b.dual) {
      const end = chainEnd(part, k);
      const partner = part[end];
      if (partner && partner.type === 'character' && partner.dual) {
        const end2 = chainEnd(part, end);
        const halves = kinds.halves();
        const half = (from: number, to: number, col: Column) => {
          const chain: Entry[] = [];
          for (let i = from; i < to; i++) chain.push(wrapEntry(part[i]!, kinds.inColumn(part[i]!.type, col), false, 0));
          return chain;
        };
        const unit: DualUnit = {
          dual: true,
          left: half(k, end, halves.left),
          right: half(end, end2, halves.right),
          fallback: [],
          at: offsetsFrom(where, k, end2),
          // Positions, so blocks that print nothing inside the pair are passed over with it.
          size: (end2 < part.length ? where[end2]! : hi) - where[k]!,
        };
        made[k] = variant(made[k]!, unit, headingNumberOf(made[k]!));
        unit.fallback = made.slice(k, end2);
        k = end2;
        continue;
      }
    }
    k++;
  }
  let m = 0;
  for (let k = lo; k < hi; k++) out.push(m < where.length && where[m] === k ? made[m++]! : null);
}

/** Positions [from, to) counted from the first; no closure over the caller's loop. */
function offsetsFrom(where: readonly number[], from: number, to: number): number[] {
  const out: number[] = [];
  for (let i = from; i < to; i++) out.push(where[i]! - where[from]!);
  return out;
}

interface Kinds {
  /** A block type set alone or after a block it stands beside. */
  of(type: BlockType, alone: boolean): EntryKind;
  halves(): ReturnType<typeof dualColumnsIn>;
  inColumn(type: BlockType, col: Column): EntryKind;
}

/** Kinds are compared by their column's identity, so each is made once a build. */
function kindsOf(spec: FormatSpec): Kinds {
  // Plain records by type: every block looks its kind up here.
  const normal: Partial<Record<BlockType, EntryKind>> = {};
  const standalone: Partial<Record<BlockType, EntryKind>> = {};
  const others = new Map<Column, Map<BlockType, EntryKind>>();
  let halves: ReturnType<typeof dualColumnsIn> | undefined;
  const make = (type: BlockType, col: Column): EntryKind => {
    const el = spec.elements[type];
    const place = linePlace(type, false, col, el.align, charAdvanceIn(spec, el.letterSpacing), 0);
    return { col, el, place, charsPerLine: charsPerLine(spec, col.widthIn, el.letterSpacing) };
  };
  return {
    of(type, alone) {
      const kinds = alone ? standalone : normal;
      return (kinds[type] ??= make(type, elementColumnIn(spec, type, alone)));
    },
    halves: () => (halves ??= dualColumnsIn(spec)),
    inColumn(type, col) {
      let byType = others.get(col);
      if (!byType) others.set(col, (byType = new Map()));
      let k = byType.get(type);
      if (!k) byType.set(type, (k = make(type, col)));
      return k;
    },
  };
}

/** Numbers act and scene headings in order, as they come. */
function headingCounter() {
  let acts = 0;
  let scenes = 0;
  return (e: Entry | null): Entry | null => {
    if (!e || !e.heading) return e;
    const t = e.block.type;
    const h = e.heading;
    const n = h.own ?? (h.says ? (t === 'act' ? acts : scenes) + 1 : null);
    if (t === 'act') {
      if (n != null) acts = n;
      scenes = 0;
    } else if (n != null) scenes = n;
    return h.number === n ? e : variant(e, e.unit, n);
  };
}

/** Numbers every act and scene heading in order; entries whose number moved are replaced. */
function numberEntries(entries: ChunkList<Entry | null>): ChunkList<Entry | null> {
  const count = headingCounter();
  let out = entries;
  for (let k = 0; k < entries.length; k++) {
    const e = at(entries, k);
    if (!e || !e.heading) continue;
    const numbered = count(e);
    if (numbered !== e) out = withItem(out, k, numbered);
  }
  return out;
}

/** What the engine reads: the entry at each position, null where nothing prints. */
export interface EntrySource {
  readonly length: number;
  get(k: number): Entry | null;
  /** The block index a line of entry `e`, taken at position `at`, belongs to; `at` itself when not given. */
  placeOf?(at: number, e: Entry): number;
}

export const entriesOf = (queue: Queue): EntrySource => ({ length: queue.entries.length, get: (k) => at(queue.entries, k) });

/** The end of the stretch that starts at lo: about STRETCH positions, cut at a boundary. */
function stretchEnd(source: (k: number) => LayoutBlock | null, n: number, lo: number, size = STRETCH): number {
  let hi = Math.min(lo + size, n);
  while (hi < n && !isBoundary(source(hi))) hi++;
  return hi;
}

/**
 * Entries made as the engine reaches them and let go behind it, for a layout
 * that is not kept: a long play then never holds all its entries at once.
 */
export function streamEntries(n: number, source: (k: number) => LayoutBlock | null, spec: FormatSpec): EntrySource {
  const kinds = kindsOf(spec);
  const count = headingCounter();
  const none = () => undefined;
  let lo = 0;
  let hi = 0;
  const stretch: (Entry | null)[] = [];
  let filled = 0;
  const fill = { push: (e: Entry | null) => void (stretch[filled++] = count(e)) };
  return {
    length: n,
    get(k) {
      while (k >= hi) {
        lo = hi;
        hi = stretchEnd(source, n, lo);
        filled = 0;
        prepareStretch(source, lo, hi, spec, kinds, none, fill);
        stretch.length = filled;
      }
      return stretch[k - lo]!;
    },
  };
}

/** Each node of a document prepared, null where it prints nothing. */
export function docSource(doc: Doc, spec: FormatSpec): ChunkList<LayoutBlock | null> {
  const out = new ChunkBuilder<LayoutBlock | null>();
  for (let i = 0; i < doc.content.length; i++) out.push(blockFromNode(doc.content[i]!, i, spec));
  return out.done();
}

/** Stretches of about this many positions are prepared at a time, cut at boundaries. */
const STRETCH = 512;

/** The queue for the blocks at each position (null where nothing prints); `stretch` is for tests. */
export function buildQueue(source: ChunkList<LayoutBlock | null>, spec: FormatSpec, stretch = STRETCH): Queue {
  const out = new ChunkBuilder<Entry | null>();
  const kinds = kindsOf(spec);
  const count = headingCounter();
  const none = () => undefined;
  const blockAt = (k: number) => at(source, k);
  for (let lo = 0; lo < source.length; ) {
    const hi = stretchEnd(blockAt, source.length, lo, stretch);
    prepareStretch(blockAt, lo, hi, spec, kinds, none, { push: (e) => out.push(count(e)) });
    lo = hi;
  }
  return { source, entries: out.done() };
}

/**
 * The queue after an edit: `source` agrees with the old one on its first
 * `head` and its last `tail` positions (by identity).
 */
export function updateQueue(previous: Queue, source: ChunkList<LayoutBlock | null>, spec: FormatSpec, head: number, tail: number): Queue {
  const n = source.length;
  const shift = n - previous.source.length;
  const tailFrom = n - tail;
  let lo = head;
  while (lo > 0 && !(lo < head && isBoundary(at(source, lo)))) lo--;
  let hi = tailFrom;
  while (hi < n && !isBoundary(at(source, hi))) hi++;
  const old = previous.entries;
  const out = new ChunkBuilder<Entry | null>();
  const kinds = kindsOf(spec);
  const reuse = (k: number) => (k < head ? at(old, k) : k >= tailFrom ? at(old, k - shift) : undefined);
  out.pushRange(old, 0, lo);
  const blockAt = (k: number) => at(source, k);
  prepareStretch(blockAt, lo, hi, spec, kinds, reuse, out);
  // Entries hold no place: those behind an insertion or removal are the old ones.
  out.pushRange(old, hi - shift, n - shift);
  return { source, entries: numberEntries(out.done()) };
}
