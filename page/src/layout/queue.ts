// The engine's work list: one entry a block, wrapped in its column, the first
// block of a dual pair carrying the pair. After an edit only the stretch
// around the changed blocks is prepared again: pairs never reach across a
// block that is neither part of a speech nor an act or scene heading, so the
// entries outside that stretch are the old ones. Heading numbers run through
// the whole play and are checked everywhere.
import type { BlockType } from '../fountain/document';
import { charsPerLine, dualColumnsIn, elementColumnIn, type Column } from '../format/geometry';
import type { ElementFormat, FormatSpec } from '../format/types';
import { headingNumber } from './furniture';
import { besideFlags, chainEnd, runInFlags, wrapText, type LayoutBlock, type WrappedLine } from './prepare';

export interface Entry {
  block: LayoutBlock;
  el: ElementFormat;
  col: Column;
  lines: WrappedLine[];
  fromLine: number;
  besideNext: boolean;
  firstLineInset: number;
  /** Act and scene headings: the number they give, fixed before layout. */
  number: number | null;
  /** Dropped for one replay when a page held nothing but kept blocks. */
  keepOff?: boolean;
  /** The entry as queued; the rest of a split block points back to it. */
  base: Entry;
  /** On the first block of a dual pair: the pair, taken in its place. */
  unit?: DualUnit;
  /** Act and scene headings: what the heading's own words say. */
  own?: { says: boolean; number: number | null };
}

export interface DualUnit {
  dual: true;
  left: Entry[];
  right: Entry[];
  fallback: Entry[];
  /** Blocks the pair spans. */
  size: number;
}

export type QueueItem = Entry | DualUnit;

export interface Queue {
  blocks: readonly LayoutBlock[];
  entries: readonly Entry[];
}

/** The blocks a change can reach no further than: nothing pairs across them. */
const BOUNDED: ReadonlySet<BlockType> = new Set(['character', 'parenthetical', 'dialogue', 'lyric', 'act', 'scene']);
const isBoundary = (b: LayoutBlock) => !BOUNDED.has(b.type);

function wrapEntry(block: LayoutBlock, spec: FormatSpec, col: Column, besideNext: boolean, inset: number): Entry {
  const el = spec.elements[block.type];
  let lines: WrappedLine[] = [];
  if (block.type !== 'pageBreak') {
    const cpl = charsPerLine(spec, col.widthIn, el.letterSpacing);
    if (inset > 0) {
      // Wrapped as if the run-in direction's cells came first.
      lines = wrapText(' '.repeat(inset) + block.text, cpl);
      for (const l of lines) {
        l.start = Math.max(0, l.start - inset);
        l.end = Math.max(0, l.end - inset);
      }
    } else lines = wrapText(block.text, cpl);
  }
  const e = { block, el, col, lines, fromLine: 0, besideNext, firstLineInset: inset, number: null } as Entry;
  e.base = e;
  if (block.type === 'act' || block.type === 'scene') e.own = headingNumber(block.text, block.type);
  return e;
}

/** The same entry with another pair or number: a new queue entry. */
function variant(e: Entry, unit: DualUnit | undefined, number: number | null): Entry {
  if (e.unit === unit && e.number === number) return e;
  const copy: Entry = { ...e, number, base: e };
  copy.base = copy;
  if (unit) copy.unit = unit;
  else delete copy.unit;
  return copy;
}

const sameColumn = (a: Column, b: Column) => a.leftIn === b.leftIn && a.widthIn === b.widthIn;

/** Prepares blocks[lo, hi), a stretch bounded by boundaries or the ends, reusing old entries of unchanged blocks. */
function prepareStretch(
  blocks: readonly LayoutBlock[],
  lo: number,
  hi: number,
  spec: FormatSpec,
  old: (k: number) => Entry | undefined,
): Entry[] {
  const part = blocks.slice(lo, hi);
  const beside = besideFlags(part, spec);
  const runIn = runInFlags(part, spec);
  const cols = new Map<string, Column>();
  const column = (type: BlockType, alone: boolean) => {
    const key = alone ? `${type}!` : type;
    let c = cols.get(key);
    if (!c) cols.set(key, (c = elementColumnIn(spec, type, alone)));
    return c;
  };
  const out: Entry[] = new Array(part.length);
  for (let k = 0; k < part.length; k++) {
    const b = part[k]!;
    const col = column(b.type, !(k > 0 && beside[k - 1]));
    const inset = k > 0 && runIn[k - 1] && b.type === 'dialogue' ? part[k - 1]!.text.length + 1 : 0;
    const besideNext = !!(beside[k] || runIn[k]);
    const was = old(lo + k);
    out[k] =
      was && was.block === b && was.besideNext === besideNext && was.firstLineInset === inset && sameColumn(was.col, col)
        ? variant(was, undefined, was.number)
        : wrapEntry(b, spec, col, besideNext, inset);
  }
  let halves: ReturnType<typeof dualColumnsIn> | undefined;
  for (let k = 0; k < part.length; ) {
    const b = part[k]!;
    if (b.type === 'character' && !b.dual) {
      const end = chainEnd(part, k);
      const partner = part[end];
      if (partner && partner.type === 'character' && partner.dual) {
        const end2 = chainEnd(part, end);
        halves ??= dualColumnsIn(spec);
        const half = (from: number, to: number, col: Column) => {
          const chain: Entry[] = [];
          for (let i = from; i < to; i++) chain.push(wrapEntry(part[i]!, spec, col, false, 0));
          return chain;
        };
        const unit: DualUnit = {
          dual: true,
          left: half(k, end, halves.left),
          right: half(end, end2, halves.right),
          fallback: [],
          size: end2 - k,
        };
        out[k] = variant(out[k]!, unit, out[k]!.number);
        unit.fallback = out.slice(k, end2);
        k = end2;
        continue;
      }
    }
    k++;
  }
  return out;
}

/** Numbers every act and scene heading in order; entries whose number moved are replaced. */
function numberEntries(entries: Entry[]): void {
  let acts = 0;
  let scenes = 0;
  for (let k = 0; k < entries.length; k++) {
    const e = entries[k]!;
    const t = e.block.type;
    if (t !== 'act' && t !== 'scene') continue;
    const h = e.own!;
    const n = h.number ?? (h.says ? (t === 'act' ? acts : scenes) + 1 : null);
    if (t === 'act') {
      if (n != null) acts = n;
      scenes = 0;
    } else if (n != null) scenes = n;
    if (e.number !== n) entries[k] = variant(e, e.unit, n);
  }
}

export function buildQueue(blocks: readonly LayoutBlock[], spec: FormatSpec): Queue {
  const entries = prepareStretch(blocks, 0, blocks.length, spec, () => undefined);
  numberEntries(entries);
  return { blocks, entries };
}

/**
 * The queue after an edit: `blocks` agree with the old blocks on their first
 * `head` and their last `tail` (by identity).
 */
export function updateQueue(previous: Queue, blocks: readonly LayoutBlock[], spec: FormatSpec, head: number, tail: number): Queue {
  const n = blocks.length;
  const shift = n - previous.blocks.length;
  const tailFrom = n - tail;
  let lo = Math.min(head, tailFrom);
  while (lo > 0 && !(lo < head && isBoundary(blocks[lo]!))) lo--;
  let hi = Math.max(tailFrom, head);
  while (hi < n && !isBoundary(blocks[hi]!)) hi++;
  const old = previous.entries;
  const stretch = prepareStretch(blocks, lo, hi, spec, (k) => (k < head ? old[k] : k >= tailFrom ? old[k - shift] : undefined));
  const entries: Entry[] = new Array(n);
  for (let k = 0; k < lo; k++) entries[k] = old[k]!;
  for (let k = lo; k < hi; k++) entries[k] = stretch[k - lo]!;
  for (let k = hi; k < n; k++) entries[k] = old[k - shift]!;
  numberEntries(entries);
  return { blocks, entries };
}
