// The engine's work list: every block wrapped in its column, dual pairs as
// one unit. Built again for every layout, but entries whose block and column
// are unchanged are taken over from the last build, so a relayout wraps only
// what was edited.
import type { BlockType } from '../fountain/document';
import { charsPerLine, dualColumnsIn, elementColumnIn, type Column } from '../format/geometry';
import type { ElementFormat, FormatSpec } from '../format/types';
import { numberHeadings } from './furniture';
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
}

export interface DualUnit {
  dual: true;
  left: Entry[];
  right: Entry[];
  fallback: Entry[];
}

export type QueueItem = Entry | DualUnit;

export interface Queue {
  blocks: readonly LayoutBlock[];
  /** One entry a block, at full measure. */
  entries: Entry[];
  /** The dual unit that starts at a block, by the block's position. */
  duals: (DualUnit | undefined)[];
  items: QueueItem[];
}

/** Which earlier build's entry may stand for a block: its position there, or -1. */
export type Counterpart = (k: number) => number;

function wrapEntry(
  block: LayoutBlock,
  spec: FormatSpec,
  col: Column,
  besideNext: boolean,
  inset: number,
  number: number | null,
): Entry {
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
  const e = { block, el, col, lines, fromLine: 0, besideNext, firstLineInset: inset, number } as Entry;
  e.base = e;
  return e;
}

/** Columns are compared by identity, so each format's are made once a build. */
function columnsOf(spec: FormatSpec) {
  const normal = new Map<BlockType, Column>();
  const standalone = new Map<BlockType, Column>();
  return (type: BlockType, alone: boolean): Column => {
    const map = alone ? standalone : normal;
    let c = map.get(type);
    if (!c) map.set(type, (c = elementColumnIn(spec, type, alone)));
    return c;
  };
}

const sameColumn = (a: Column, b: Column) => a.leftIn === b.leftIn && a.widthIn === b.widthIn;

export function buildQueue(
  blocks: readonly LayoutBlock[],
  spec: FormatSpec,
  previous?: Queue,
  counterpart: Counterpart = () => -1,
): Queue {
  const beside = besideFlags(blocks, spec);
  const runIn = runInFlags(blocks, spec);
  const numbers = numberHeadings(blocks);
  const column = columnsOf(spec);
  const entries: Entry[] = new Array(blocks.length);
  for (let k = 0; k < blocks.length; k++) {
    const b = blocks[k]!;
    const col = column(b.type, !(k > 0 && beside[k - 1]));
    const inset = k > 0 && runIn[k - 1] && b.type === 'dialogue' ? blocks[k - 1]!.text.length + 1 : 0;
    const besideNext = !!(beside[k] || runIn[k]);
    const number = b.type === 'act' || b.type === 'scene' ? numbers.get(b.sourceIndex) ?? null : null;
    const j = previous ? counterpart(k) : -1;
    const old = j >= 0 ? previous!.entries[j] : undefined;
    entries[k] =
      old &&
      old.block === b &&
      old.besideNext === besideNext &&
      old.firstLineInset === inset &&
      old.number === number &&
      sameColumn(old.col, col)
        ? old
        : wrapEntry(b, spec, col, besideNext, inset, number);
  }

  const duals: (DualUnit | undefined)[] = [];
  const items: QueueItem[] = [];
  let halves: ReturnType<typeof dualColumnsIn> | undefined;
  for (let k = 0; k < blocks.length; ) {
    const b = blocks[k]!;
    if (b.type === 'character' && !b.dual) {
      const end = chainEnd(blocks, k);
      const partner = blocks[end];
      if (partner && partner.type === 'character' && partner.dual) {
        const end2 = chainEnd(blocks, end);
        const j = previous ? counterpart(k) : -1;
        const old = j >= 0 ? previous!.duals[j] : undefined;
        let unit: DualUnit;
        if (old && old.fallback.length === end2 - k && old.fallback.every((e, i) => e === entries[k + i])) unit = old;
        else {
          halves ??= dualColumnsIn(spec);
          const half = (from: number, to: number, col: Column) => {
            const out: Entry[] = [];
            for (let i = from; i < to; i++) out.push(wrapEntry(blocks[i]!, spec, col, false, 0, null));
            return out;
          };
          unit = {
            dual: true,
            left: half(k, end, halves.left),
            right: half(end, end2, halves.right),
            fallback: entries.slice(k, end2),
          };
        }
        duals[k] = unit;
        items.push(unit);
        k = end2;
        continue;
      }
    }
    items.push(entries[k]!);
    k++;
  }
  return { blocks, entries, duals, items };
}
