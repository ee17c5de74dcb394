// Layout that can be redone after an edit. A layout keeps, beside its pages,
// the engine's state as each page opened; a relayout keeps the pages before
// the first changed block, runs the engine from the last page that opened
// before it, and stops once a page opens in the same state as one of the old
// layout's, taking the old pages from there on. The pages are always the ones
// a full pagination gives.
//
// Blocks and document nodes are values: an edit makes new ones and keeps the
// others, so what did not change is found by identity.
import type { Doc } from '../fountain/document';
import type { FormatSpec } from '../format/types';
import { maxRowsOf, runEngine, type EngineRun, type LayoutMeta, type LayoutResult } from './paginate';
import { blockFromNode, type LayoutBlock } from './prepare';
import { buildQueue, type Queue } from './queue';

export interface BlockLayout {
  readonly result: LayoutResult;
  readonly spec: FormatSpec;
  readonly meta: LayoutMeta;
  /** The engine's records, for the next relayout; not for display. */
  readonly queue: Queue;
  readonly run: EngineRun;
}

export interface DocLayout extends BlockLayout {
  readonly doc: Doc;
  /** Each node of the document prepared, or null when it prints nothing. */
  readonly prepared: readonly (LayoutBlock | null)[];
}

const sameMeta = (a: LayoutMeta, b: LayoutMeta) =>
  a === b || (a.title === b.title && a.author === b.author && (a.frontMatter ?? null) === (b.frontMatter ?? null));

/** How far two lists agree from the front, and then from the back without overlapping that. */
function commonEnds<T>(now: readonly T[], before: readonly T[], limit = Infinity): { head: number; tail: number } {
  const most = Math.min(now.length, before.length, limit);
  let head = 0;
  while (head < most && now[head] === before[head]) head++;
  let tail = 0;
  const room = Math.min(now.length, before.length) - head;
  while (tail < room && now[now.length - 1 - tail] === before[before.length - 1 - tail]) tail++;
  return { head, tail };
}

export function layoutBlocks(blocks: readonly LayoutBlock[], spec: FormatSpec, meta: LayoutMeta = {}): BlockLayout {
  const queue = buildQueue(blocks, spec);
  const run = runEngine(queue.items, spec, meta);
  return { result: { pages: run.pages, maxRows: maxRowsOf(spec) }, spec, meta, queue, run };
}

/**
 * The layout of `blocks` after an edit of the blocks of `previous`. Blocks
 * before `firstChanged` (a position in `blocks`) are taken as unchanged; the
 * rest are compared by identity.
 */
export function relayoutBlocks(
  previous: BlockLayout,
  blocks: readonly LayoutBlock[],
  spec: FormatSpec,
  meta: LayoutMeta = {},
  firstChanged?: number,
): BlockLayout {
  if (spec !== previous.spec || !sameMeta(meta, previous.meta)) return layoutBlocks(blocks, spec, meta);
  const before = previous.queue;
  const { head, tail } = commonEnds(blocks, before.blocks, firstChanged);
  const tailFrom = blocks.length - tail;
  const shiftBlocks = blocks.length - before.blocks.length;
  const queue = buildQueue(blocks, spec, before, (k) => (k < head ? k : k >= tailFrom ? k - shiftBlocks : -1));

  const items = commonEnds(queue.items, before.items);
  const old = previous.run;
  if (items.head === queue.items.length && queue.items.length === before.items.length) {
    return { result: previous.result, spec, meta, queue, run: old };
  }
  // The last page that opened before anything changed was taken.
  const cps = old.checkpoints;
  let lo = 0;
  let hi = cps.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (cps[mid]!.qi <= items.head) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0) return layoutBlocks(blocks, spec, meta);
  const run = runEngine(
    queue.items,
    spec,
    meta,
    { from: old, page: lo - 1 + old.firstCheckpoint },
    { run: old, fromItem: queue.items.length - items.tail, shift: queue.items.length - before.items.length },
  );
  return { result: { pages: run.pages, maxRows: maxRowsOf(spec) }, spec, meta, queue, run };
}

function prepareAll(doc: Doc, spec: FormatSpec): (LayoutBlock | null)[] {
  const out: (LayoutBlock | null)[] = new Array(doc.content.length);
  for (let i = 0; i < doc.content.length; i++) out[i] = blockFromNode(doc.content[i]!, i, spec);
  return out;
}

function printed(prepared: readonly (LayoutBlock | null)[]): LayoutBlock[] {
  const out: LayoutBlock[] = [];
  for (const b of prepared) if (b) out.push(b);
  return out;
}

export function layoutDoc(doc: Doc, spec: FormatSpec, meta: LayoutMeta = {}): DocLayout {
  const prepared = prepareAll(doc, spec);
  return { ...layoutBlocks(printed(prepared), spec, meta), doc, prepared };
}

/**
 * The layout of `doc` after an edit of `previous.doc`: what the live page
 * view asks for after each pause in typing. Nodes before `firstChangedBlock`
 * are taken as unchanged, later ones are compared by identity, so a caller
 * that changes a node must give it anew (or name it here), never change it in place.
 */
export function relayoutDoc(
  previous: DocLayout,
  doc: Doc,
  spec: FormatSpec,
  meta: LayoutMeta = {},
  firstChangedBlock?: number,
): DocLayout {
  if (spec !== previous.spec) return layoutDoc(doc, spec, meta);
  const { head, tail } = commonEnds(doc.content, previous.doc.content, firstChangedBlock);
  const shift = doc.content.length - previous.doc.content.length;
  const tailFrom = doc.content.length - tail;
  const prepared: (LayoutBlock | null)[] = new Array(doc.content.length);
  let firstChanged = 0;
  for (let i = 0; i < doc.content.length; i++) {
    let b: LayoutBlock | null;
    if (i < head) {
      b = previous.prepared[i]!;
      if (b) firstChanged++;
    } else if (i >= tailFrom) {
      const was = previous.prepared[i - shift]!;
      // A block's place in the document is part of it.
      b = was && shift !== 0 ? { ...was, sourceIndex: i } : was;
    } else b = blockFromNode(doc.content[i]!, i, spec);
    prepared[i] = b;
  }
  return { ...relayoutBlocks(previous, printed(prepared), spec, meta, firstChanged), doc, prepared };
}
