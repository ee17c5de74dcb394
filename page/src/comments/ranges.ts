// The stretch a comment is about: in the script two marker notes, `[[{]]` before its first word
// and `[[}]]` before the comment; in the editor a mark on the words and one on the comment.
// The two conversions are each other's inverse on anything the program wrote.

import { holdsCommentRange, rangeMarkerText, type RangeSide } from './notes';
import {
  COMMENT_RANGE,
  COMMENT_RANGE_END,
  isCommentNode,
  isFilledText,
  isNote,
  joinTexts,
  markerOf,
  rangeIds,
  type RecBlock,
  type RecDoc,
  type RecInline,
  type RecMark,
} from './records';

interface Place {
  block: number;
  child: number;
}

const before = (p: Place, q: Place) => p.block < q.block || (p.block === q.block && p.child < q.child);

// A boneyard keeps plain text only, so no mark can stand in it.
const takesMarks = (b: RecBlock) => holdsCommentRange(b.type as never) && b.type !== 'boneyard';

interface Marker {
  side: RangeSide;
  number: string;
}

/** Pairs a marker stream as the reader does: each close takes the nearest open of its number. */
function pairMarkers(stream: readonly Marker[]): (number | null)[] {
  const partner: (number | null)[] = stream.map(() => null);
  const open: number[] = [];
  stream.forEach((m, i) => {
    if (m.side === 'open') {
      open.push(i);
      return;
    }
    for (let k = open.length - 1; k >= 0; k--) {
      const o = open[k]!;
      if (stream[o]!.number === m.number) {
        partner[i] = o;
        partner[o] = i;
        open.splice(k, 1);
        return;
      }
    }
  });
  return partner;
}

function addMark(n: RecInline, mark: RecMark): RecInline {
  return { ...n, marks: [...(n.marks ?? []), mark] };
}

function withoutRangeMarks(n: RecInline): RecInline {
  if (!n.marks?.some((m) => m.type === COMMENT_RANGE || m.type === COMMENT_RANGE_END)) return n;
  const marks = n.marks.filter((m) => m.type !== COMMENT_RANGE && m.type !== COMMENT_RANGE_END);
  const out = { ...n };
  if (marks.length) out.marks = marks;
  else delete out.marks;
  return out;
}

/** Script to editor: counted marker pairs become marks; any other marker stays as written. */
export function rangesToEditor<D extends RecDoc>(doc: D, ids: readonly string[] = []): D {
  const blocks = doc.content;
  const places: Place[] = [];
  const stream: Marker[] = [];
  blocks.forEach((b, bi) =>
    (b.content ?? []).forEach((n, ci) => {
      const m = markerOf(n);
      if (m) {
        places.push({ block: bi, child: ci });
        stream.push(m);
      }
    }),
  );
  if (!stream.length) return doc;
  const partner = pairMarkers(stream);
  const nodeAt = (p: Place, step: number) => blocks[p.block]!.content?.[p.child + step];
  const pairs: { open: Place; close: Place }[] = [];
  stream.forEach((m, i) => {
    const o = partner[i];
    if (m.side !== 'close' || o == null) return;
    const close = places[i]!;
    const open = places[o]!;
    if (!holdsCommentRange(blocks[close.block]!.type as never) || !holdsCommentRange(blocks[open.block]!.type as never)) return;
    const after = nodeAt(close, 1);
    if (!after || !isCommentNode(after)) return;
    let k = 1;
    while (nodeAt(open, k) && markerOf(nodeAt(open, k)!)?.side === 'open') k++;
    const first = nodeAt(open, k);
    if (!first || !isFilledText(first)) return;
    pairs.push({ open, close });
  });
  if (!pairs.length) return doc;
  pairs.sort((p, q) => (before(p.close, q.close) ? -1 : 1));
  const taken = new Set(ids);
  let fresh = 0;
  const nextFresh = () => {
    let id: string;
    do id = `r${++fresh}`;
    while (taken.has(id));
    return id;
  };
  const pairIds = pairs.map((_, k) => ids[k] ?? nextFresh());

  // Per block and child: removed, or the marks it gains.
  const gone = new Set<string>();
  const gains = new Map<string, RecMark[]>();
  const gain = (bi: number, ci: number, mark: RecMark) => {
    const key = `${bi}:${ci}`;
    gains.set(key, [...(gains.get(key) ?? []), mark]);
  };
  pairs.forEach((p, k) => {
    const id = pairIds[k]!;
    gone.add(`${p.open.block}:${p.open.child}`);
    gone.add(`${p.close.block}:${p.close.child}`);
    gain(p.close.block, p.close.child + 1, { type: COMMENT_RANGE_END, attrs: { id } });
    for (let bi = p.open.block; bi <= p.close.block; bi++) {
      const b = blocks[bi]!;
      if (!takesMarks(b)) continue;
      const content = b.content ?? [];
      const from = bi === p.open.block ? p.open.child + 1 : 0;
      const to = bi === p.close.block ? p.close.child : content.length;
      for (let ci = from; ci < to; ci++) if (isFilledText(content[ci]!)) gain(bi, ci, { type: COMMENT_RANGE, attrs: { id } });
    }
  });
  const content = blocks.map((b, bi) => {
    if (!b.content?.some((_, ci) => gone.has(`${bi}:${ci}`) || gains.has(`${bi}:${ci}`))) return b;
    const kids: RecInline[] = [];
    b.content.forEach((n, ci) => {
      const key = `${bi}:${ci}`;
      if (gone.has(key)) return;
      let node = n;
      const marks = gains.get(key) ?? [];
      // Ranges first, then ends: the schema's order of the two marks.
      for (const m of marks) if (m.type === COMMENT_RANGE) node = addMark(node, m);
      for (const m of marks) if (m.type === COMMENT_RANGE_END) node = addMark(node, m);
      kids.push(node);
    });
    return withContent(b, joinTexts(kids));
  });
  return { ...doc, content };
}

function withContent(b: RecBlock, kids: RecInline[]): RecBlock {
  const out = { ...b };
  if (kids.length) out.content = kids;
  else delete out.content;
  return out;
}

interface Range {
  id: string;
  start: Place;
  comment: Place;
  number: string;
}

/** The ranges of an editor document: ids with both a first word and a comment, in comment order. */
function findRanges(doc: RecDoc): Range[] {
  const starts = new Map<string, Place>();
  const comments = new Map<string, Place>();
  doc.content.forEach((b, bi) => {
    if (!holdsCommentRange(b.type as never)) return;
    (b.content ?? []).forEach((n, ci) => {
      if (isFilledText(n)) {
        for (const id of rangeIds(n, COMMENT_RANGE))
          if (!starts.has(id) && !comments.has(id)) starts.set(id, { block: bi, child: ci });
      } else if (isCommentNode(n)) {
        const id = rangeIds(n, COMMENT_RANGE_END).find((r) => !comments.has(r));
        if (id !== undefined) comments.set(id, { block: bi, child: ci });
      }
    });
  });
  const ranges: Range[] = [];
  for (const [id, comment] of comments) {
    const start = starts.get(id);
    if (start && before(start, comment)) ranges.push({ id, start, comment, number: '' });
  }
  return ranges.sort((p, q) => (before(p.comment, q.comment) ? -1 : 1));
}

/** The ids of an editor document's ranges, in the order of their comments. */
export function liveRangeIds(doc: RecDoc): string[] {
  return findRanges(doc).map((r) => r.id);
}

/** Editor to script: every range back to its two markers, numbered where brackets would mix. */
export function rangesFromEditor<D extends RecDoc>(doc: D): D {
  const marked = doc.content.some((b) =>
    (b.content ?? []).some((n) => n.marks?.some((m) => m.type === COMMENT_RANGE || m.type === COMMENT_RANGE_END)),
  );
  if (!marked) return doc;
  const ranges = findRanges(doc);
  const opensAt = new Map<string, Range[]>();
  const closeAt = new Map<string, Range>();
  for (const r of ranges) {
    const key = `${r.start.block}:${r.start.child}`;
    opensAt.set(key, [...(opensAt.get(key) ?? []), r]);
    closeAt.set(`${r.comment.block}:${r.comment.child}`, r);
  }
  // The one whose comment comes later opens first, so brackets nest.
  for (const list of opensAt.values()) list.sort((p, q) => (before(p.comment, q.comment) ? 1 : -1));
  numberRanges(doc, ranges, opensAt, closeAt);
  const content = doc.content.map((b, bi) => {
    const kids = b.content ?? [];
    const touched = kids.some(
      (n, ci) => opensAt.has(`${bi}:${ci}`) || closeAt.has(`${bi}:${ci}`) || withoutRangeMarks(n) !== n,
    );
    if (!touched) return b;
    const out: RecInline[] = [];
    kids.forEach((n, ci) => {
      const key = `${bi}:${ci}`;
      for (const r of opensAt.get(key) ?? []) out.push(markerNote('open', r.number));
      const r = closeAt.get(key);
      if (r) out.push(markerNote('close', r.number));
      out.push(withoutRangeMarks(n));
    });
    return withContent(b, joinTexts(out));
  });
  return { ...doc, content };
}

function markerNote(side: RangeSide, number: string): RecInline {
  return { type: 'note', content: [{ type: 'text', text: rangeMarkerText(side, number) }] };
}

/** Numbers only the ranges whose markers would otherwise pair with another range's. */
function numberRanges(doc: RecDoc, ranges: Range[], opensAt: Map<string, Range[]>, closeAt: Map<string, Range>): void {
  const used = new Set<number>();
  doc.content.forEach((b) =>
    (b.content ?? []).forEach((n) => {
      const m = markerOf(n);
      if (m?.number) used.add(Number(m.number));
    }),
  );
  for (;;) {
    const stream: Marker[] = [];
    const owner: (Range | null)[] = [];
    doc.content.forEach((b, bi) =>
      (b.content ?? []).forEach((n, ci) => {
        const key = `${bi}:${ci}`;
        for (const r of opensAt.get(key) ?? []) {
          stream.push({ side: 'open', number: r.number });
          owner.push(r);
        }
        const r = closeAt.get(key);
        if (r) {
          stream.push({ side: 'close', number: r.number });
          owner.push(r);
        }
        const stray = markerOf(n);
        if (stray) {
          stream.push(stray);
          owner.push(null);
        }
      }),
    );
    const partner = pairMarkers(stream);
    const wrong = new Set<Range>();
    stream.forEach((m, i) => {
      const r = owner[i];
      if (!r || m.side !== 'close') return;
      const p = partner[i];
      if (p == null || owner[p] !== r) wrong.add(r);
    });
    const next = ranges.find((r) => !r.number && wrong.has(r));
    if (!next) return;
    let k = 1;
    while (used.has(k)) k++;
    used.add(k);
    next.number = String(k);
  }
}

/** The document with every range marker gone: marking words is no change to the script. */
export function dropRangeMarkers<D extends RecDoc>(doc: D): D {
  let changed = false;
  const content = doc.content.map((b) => {
    if (!b.content?.some((n) => isNote(n) && markerOf(n))) return b;
    changed = true;
    return withContent(
      b,
      joinTexts(b.content.filter((n) => !markerOf(n))),
    );
  });
  return changed ? { ...doc, content } : doc;
}


function mapMarks(doc: RecDoc, f: (m: RecMark) => RecMark | null): RecDoc {
  const content = doc.content.map((b) => {
    if (!b.content?.some((n) => n.marks?.length)) return b;
    const kids = b.content.map((n) => {
      if (!n.marks?.length) return n;
      const marks = n.marks.map(f).filter((m): m is RecMark => m !== null);
      const out = { ...n };
      if (marks.length) out.marks = marks;
      else delete out.marks;
      return out;
    });
    return { ...b, content: joinTexts(kids) };
  });
  return { ...doc, content };
}

const isRangeMark = (m: RecMark) => m.type === COMMENT_RANGE || m.type === COMMENT_RANGE_END;

/** Both range marks of every dead id taken off the whole document; nothing is ever added. */
export function clearDeadRanges<D extends RecDoc>(doc: D, dead: readonly string[]): D {
  if (!dead.length) return doc;
  const gone = new Set(dead);
  return mapMarks(doc, (m) => (isRangeMark(m) && gone.has(m.attrs?.id ?? '') ? null : m)) as D;
}

/**
 * A pasted slice's ranges made its own: a range that came with its comment gets a new id, so
 * it is a second range and never one stretch from the first copy to the second; marked words
 * that came without their comment are plain words.
 */
export function ownPastedRanges<D extends RecDoc>(slice: D, nextId: () => string): D {
  const renamed = new Map<string, string>();
  for (const b of slice.content)
    for (const n of b.content ?? [])
      if (isCommentNode(n)) for (const id of rangeIds(n, COMMENT_RANGE_END)) if (!renamed.has(id)) renamed.set(id, nextId());
  return mapMarks(slice, (m) => {
    if (!isRangeMark(m)) return m;
    const id = renamed.get(m.attrs?.id ?? '');
    return id ? { ...m, attrs: { ...m.attrs, id } } : null;
  }) as D;
}
