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
import { buildQueue, updateQueue, type Queue } from './queue';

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
  const run = runEngine(queue.entries, spec, meta);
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
  if (head === blocks.length && blocks.length === before.blocks.length) return { ...previous, meta };
  const queue = updateQueue(before, blocks, spec, head, tail);

  const same = commonEnds(queue.entries, before.entries);
  const old = previous.run;
  // The last page that opened before anything changed was taken.
  const cps = old.checkpoints;
  let lo = 0;
  let hi = cps.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (cps[mid]!.qi <= same.head) lo = mid + 1;
    else hi = mid;
  }
  if (lo === 0) return layoutBlocks(blocks, spec, meta);
  const n = queue.entries.length;
  const run = runEngine(
    queue.entries,
    spec,
    meta,
    { from: old, page: lo - 1 + old.firstCheckpoint },
    { run: old, fromItem: n - same.tail, shift: n - before.entries.length },
  );
  return { result: { pages: run.pages, maxRows: maxRowsOf(spec) }, spec, meta, queue, run };
}

export function layoutDoc(doc: Doc, spec: FormatSpec, meta: LayoutMeta = {}): DocLayout {
  const prepared: (LayoutBlock | null)[] = new Array(doc.content.length);
  const blocks: LayoutBlock[] = [];
  for (let i = 0; i < doc.content.length; i++) {
    const b = (prepared[i] = blockFromNode(doc.content[i]!, i, spec));
    if (b) blocks.push(b);
  }
  return { ...layoutBlocks(blocks, spec, meta), doc, prepared };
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
  const nodes = doc.content;
  const { head, tail } = commonEnds(nodes, previous.doc.content, firstChangedBlock);
  const shift = nodes.length - previous.doc.content.length;
  const tailFrom = nodes.length - tail;
  const was = previous.prepared;
  const prepared: (LayoutBlock | null)[] = new Array(nodes.length);
  const blocks: LayoutBlock[] = [];
  for (let i = 0; i < head; i++) {
    const b = (prepared[i] = was[i]!);
    if (b) blocks.push(b);
  }
  const kept = blocks.length;
  for (let i = head; i < tailFrom; i++) {
    const b = (prepared[i] = blockFromNode(nodes[i]!, i, spec));
    if (b) blocks.push(b);
  }
  for (let i = tailFrom; i < nodes.length; i++) {
    let b = was[i - shift]!;
    // A block's place in the document is part of it.
    if (b && shift !== 0) b = { ...b, sourceIndex: i };
    prepared[i] = b;
    if (b) blocks.push(b);
  }
  return { ...relayoutBlocks(previous, blocks, spec, meta, kept), doc, prepared };
}
