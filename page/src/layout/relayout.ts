// Layout that can be redone after an edit. A layout keeps, beside its pages,
// the engine's state as each page opened; a relayout keeps the pages before
// the first changed block, runs the engine from the last page that opened
// before it, and stops once a page opens in the same state as one of the old
// layout's, taking the old pages from there on. The pages are always the ones
// a full pagination gives.
//
// Document nodes are values: an edit makes new ones and keeps the others, so
// what did not change is found by identity.
import type { Doc } from '../fountain/document';
import type { FormatSpec } from '../format/types';
import { ChunkBuilder, commonEnds } from './chunks';
import { maxRowsOf, runEngine, type EngineRun, type LayoutMeta, type LayoutResult } from './paginate';
import { blockFromNode, type LayoutBlock } from './prepare';
import { buildQueue, docSource, entriesOf, updateQueue, type Queue } from './queue';

export interface DocLayout {
  readonly result: LayoutResult;
  readonly doc: Doc;
  readonly spec: FormatSpec;
  readonly meta: LayoutMeta;
  /** The engine's records, for the next relayout; not for display. */
  readonly queue: Queue;
  readonly run: EngineRun;
}

const sameMeta = (a: LayoutMeta, b: LayoutMeta) =>
  a === b || (a.title === b.title && a.author === b.author && (a.frontMatter ?? null) === (b.frontMatter ?? null));

/** Whether `relayoutDoc` from `previous` goes on from its pages rather than laying out anew. */
export function relayoutGoesOn(previous: DocLayout, spec: FormatSpec, meta: LayoutMeta = {}): boolean {
  return spec === previous.spec && sameMeta(meta, previous.meta);
}

function finish(doc: Doc, spec: FormatSpec, meta: LayoutMeta, queue: Queue, run: EngineRun): DocLayout {
  return { result: { pages: run.pages, maxRows: maxRowsOf(spec) }, doc, spec, meta, queue, run };
}

export function layoutDoc(doc: Doc, spec: FormatSpec, meta: LayoutMeta = {}): DocLayout {
  const queue = buildQueue(docSource(doc, spec), spec);
  return finish(doc, spec, meta, queue, runEngine(entriesOf(queue), spec, meta));
}

/** How far two node lists agree from the front, and then from the back without overlapping that. */
function sameEnds<T>(now: readonly T[], before: readonly T[], limit = Infinity): { head: number; tail: number } {
  const most = Math.min(now.length, before.length, limit);
  let head = 0;
  while (head < most && now[head] === before[head]) head++;
  const room = Math.min(now.length, before.length) - head;
  let tail = 0;
  while (tail < room && now[now.length - 1 - tail] === before[before.length - 1 - tail]) tail++;
  return { head, tail };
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
  if (!relayoutGoesOn(previous, spec, meta)) return layoutDoc(doc, spec, meta);
  const nodes = doc.content;
  const ends = sameEnds(nodes, previous.doc.content, firstChangedBlock);
  const head = ends.head;
  // The node named as changed is prepared again even if it was changed in place.
  const named = firstChangedBlock != null && firstChangedBlock >= 0 && firstChangedBlock < nodes.length;
  const tail = named ? Math.min(ends.tail, nodes.length - firstChangedBlock - 1) : ends.tail;
  if (head === nodes.length && nodes.length === previous.doc.content.length && !named) return { ...previous, doc, meta };
  const shift = nodes.length - previous.doc.content.length;
  const tailFrom = nodes.length - tail;
  const was = previous.queue.source;
  const source = new ChunkBuilder<LayoutBlock | null>();
  source.pushRange(was, 0, head);
  for (let i = head; i < tailFrom; i++) source.push(blockFromNode(nodes[i]!, i, spec));
  // A block's place is its position: the blocks behind an insertion or removal are the old ones.
  source.pushRange(was, tailFrom - shift, nodes.length - shift);
  const before = previous.queue;
  const queue = updateQueue(before, source.done(), spec, head, tail);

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
  if (lo === 0) return finish(doc, spec, meta, queue, runEngine(entriesOf(queue), spec, meta));
  const n = queue.entries.length;
  const run = runEngine(
    entriesOf(queue),
    spec,
    meta,
    { from: old, page: lo - 1 + old.firstCheckpoint },
    { run: old, fromItem: n - same.tail, shift },
  );
  return finish(doc, spec, meta, queue, run);
}
