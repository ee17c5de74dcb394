// The one pagination engine: blocks and a format in, pages of positioned
// lines out. Every page view, export and count takes its pages from here.
import type { BlockType, Doc, FrontMatter } from '../fountain/document';
import { charAdvanceIn, elementColumnIn, maxLinesPerPage, type Column } from '../format/geometry';
import type { ElementFormat, FormatSpec, HeaderFooterSpec } from '../format/types';
import { inlineOpening, type FrontMatterLine } from './front-matter';
import { compileSlot, enterHeading, oneLineDate, slotValue, START_POSITION, type CompiledSlot, type PagePosition } from './furniture';
import { LayoutLine, linePlace, lineSpot, NO_RUNS, type LinePlace } from './line';
import { blockFromNode, printOffsetToSrc, type LayoutBlock } from './prepare';
import { besideNextOf, firstLineInsetOf, fromLineOf, headingNumberOf, keepOffOf, streamEntries, type Entry, type EntrySource, type QueueItem } from './queue';

export { LayoutLine, type LinePlace } from './line';

export interface PageBreakInfo {
  /** The block the page goes on with, counted from the page's `base` (see breakSourceIndex). */
  fromBase: number;
  srcOffset: number | null;
  contd: string | null;
}

export interface HeaderText {
  left?: string;
  center?: string;
  right?: string;
}

/**
 * Block indices on a page count from its `base`, so that the pages behind an inserted or removed
 * block are the old ones with another base.
 */
export interface LayoutPage {
  pageNumber: number;
  /** The least block index on the page; 0 on a page that holds no block. */
  base: number;
  header: HeaderText | null;
  footer: HeaderText | null;
  intro?: FrontMatterLine[];
  lines: LayoutLine[];
  usedRows: number;
  fillRows: number;
  breakBefore?: PageBreakInfo;
}

/** The index in the document (or the block list) of a line's block; -1 for a continued cue. */
export const sourceIndexOf = (page: LayoutPage, line: LayoutLine): number => (line.fromBase < 0 ? -1 : page.base + line.fromBase);

/** The index of the block a page goes on with, or -1 on a page that opens afresh. */
export const breakSourceIndex = (page: LayoutPage): number => (page.breakBefore ? page.base + page.breakBefore.fromBase : -1);

export interface LayoutMeta {
  title?: string;
  author?: string;
  frontMatter?: FrontMatter | null;
}

export interface LayoutResult {
  pages: LayoutPage[];
  maxRows: number;
}

interface Placed {
  entry: Entry | null;
  /** Its queue position. */
  at: number;
  type: BlockType;
  el: ElementFormat;
  keep: boolean;
  besideNext: boolean;
  gap: number;
  lineCount: number;
  firstRow: number;
}

/** A page break as the engine holds it: `at` is a queue position, or a block index for a block list. */
interface BreakAt {
  at: number;
  srcOffset: number | null;
  contd: string | null;
}

interface OpenPage {
  rowsUsed: number;
  position: PagePosition;
  breakBefore?: BreakAt;
  intro?: FrontMatterLine[];
  contd: string | null;
}

/**
 * Everything the page loop holds as a page opens: enough to go on from there. Every position in it
 * but `qi` counts from `qi`, so that behind an insertion only `qi` moves.
 */
export interface Checkpoint {
  /** The next block not yet taken. */
  qi: number;
  /** Items put back before it; the last is taken first. */
  front: readonly QueueItem[];
  /** Where each of them stands, counted from `qi`. */
  frontAt: readonly number[];
  position: PagePosition;
  contd: string | null;
  breakBefore?: BreakAt;
  intro?: FrontMatterLine[];
  rowsUsed: number;
  trailing: number;
  lastKind: BlockType | null;
  cue: string | null;
}

/** A finished run: the pages, and per page the checkpoint it opened with and the position its header read. */
export interface EngineRun {
  pages: LayoutPage[];
  checkpoints: Checkpoint[];
  /** Index of the first page that has a checkpoint: the pages before it hold the inline opening. */
  firstCheckpoint: number;
  at: PagePosition[];
}

const SPLITTABLE: ReadonlySet<BlockType> = new Set(['dialogue', 'action', 'lyric']);
const SPEECH: ReadonlySet<BlockType> = new Set(['character', 'parenthetical', 'dialogue', 'lyric']);

const lineCount = (e: Entry) => e.cuts.length >> 1;

/** Spacing is in blank lines; the grid only has whole rows. */
const rows = (lines: number) => Math.max(0, Math.round(lines));

type Slots = [slot: 'left' | 'center' | 'right', compiled: CompiledSlot][];

function slotsOf(hf: HeaderFooterSpec): Slots {
  const out: Slots = [];
  for (const slot of ['left', 'center', 'right'] as const) {
    const t = hf.content[slot];
    if (t) out.push([slot, compileSlot(t)]);
  }
  return out;
}

function filled(hf: HeaderFooterSpec, slots: Slots, pageNumber: number, values: Record<string, string>): HeaderText | null {
  if (pageNumber === 1 && hf.suppressOnFirstPage) return null;
  const out: HeaderText = {};
  let any = false;
  for (const [slot, compiled] of slots) {
    const text = compiled.fill(values);
    if (text !== '') {
      out[slot] = text;
      any = true;
    }
  }
  return any ? out : null;
}

/** The header and footer of each page; their templates are read once a run. */
function furnitureOf(spec: FormatSpec, meta: LayoutMeta) {
  const header = slotsOf(spec.header);
  const footer = slotsOf(spec.footer);
  const draftDate = oneLineDate(meta.frontMatter?.draftDate);
  // Only the values the templates read are made, page by page.
  const used = [...new Set([...header, ...footer].flatMap(([, c]) => c.tokens))];
  return (pageNumber: number, at: PagePosition): { header: HeaderText | null; footer: HeaderText | null } => {
    if (header.length === 0 && footer.length === 0) return { header: null, footer: null };
    const input = { pageNumber, at, title: meta.title, author: meta.author };
    const values: Record<string, string> = {};
    for (const name of used) values[name] = slotValue(name, input, draftDate);
    return { header: filled(spec.header, header, pageNumber, values), footer: filled(spec.footer, footer, pageNumber, values) };
  };
}

/** Where a run goes on from: the pages before a checkpoint of an earlier run, kept. */
export interface Resume {
  from: EngineRun;
  /** The page whose checkpoint the run starts from; at least `from.firstCheckpoint`. */
  page: number;
}

/**
 * Lets a run stop where it meets an earlier one: from block `fromItem` on the entries are the
 * earlier one's, `shift` places further on.
 */
export interface SyncTarget {
  run: EngineRun;
  fromItem: number;
  shift: number;
}

const samePosition = (a: PagePosition, b: PagePosition) =>
  a === b || (a.act === b.act && a.scene === b.scene && a.actNumber === b.actNumber && a.sceneNumber === b.sceneNumber);

const sameBreak = (a: BreakAt | undefined, b: BreakAt | undefined) =>
  a === b || (!!a && !!b && a.at === b.at && a.srcOffset === b.srcOffset && a.contd === b.contd);

/**
 * The same item at the same place from `qi`. Entries hold no place, so one entry in both queues
 * at the same distance from two checkpoints `shift` apart is the block behind the edit, moved.
 */
function sameItem(a: QueueItem, b: QueueItem): boolean {
  if (a === b) return true;
  if ('dual' in a || 'dual' in b) return false;
  return a.base === b.base && a.from === b.from;
}

function sameState(a: Checkpoint, b: Checkpoint): boolean {
  if (
    a.rowsUsed !== b.rowsUsed ||
    a.trailing !== b.trailing ||
    a.lastKind !== b.lastKind ||
    a.cue !== b.cue ||
    a.contd !== b.contd ||
    a.intro !== b.intro ||
    a.front.length !== b.front.length ||
    !samePosition(a.position, b.position) ||
    !sameBreak(a.breakBefore, b.breakBefore)
  ) {
    return false;
  }
  for (let i = 0; i < a.front.length; i++) if (a.frontAt[i] !== b.frontAt[i] || !sameItem(a.front[i]!, b.front[i]!)) return false;
  return true;
}

/** The page of the earlier run that opened in the same state as this checkpoint, or -1. */
function meetingPage(target: SyncTarget, cp: Checkpoint): number {
  const old = target.run.checkpoints;
  const qi = cp.qi - target.shift;
  let lo = 0;
  let hi = old.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (old[mid]!.qi < qi) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < old.length && old[i]!.qi === qi; i++) {
    if (sameState(cp, old[i]!)) return i + target.run.firstCheckpoint;
  }
  return -1;
}

export function paginate(blocks: readonly LayoutBlock[], spec: FormatSpec, meta: LayoutMeta = {}): LayoutResult {
  // A list may leave blocks out: its lines count blocks by their own index.
  const entries: EntrySource = { ...streamEntries(blocks.length, (k) => blocks[k]!, spec), placeOf: (_, e) => e.block.sourceIndex };
  const run = runEngine(entries, spec, meta, undefined, undefined, false);
  return { pages: run.pages, maxRows: maxRowsOf(spec) };
}

export const maxRowsOf = (spec: FormatSpec) => Math.max(1, maxLinesPerPage(spec));

/**
 * The page loop over a queue. With `resume` it starts at a checkpoint of an
 * earlier run over a queue that is the same up to there; with `sync` it stops
 * as soon as a page opens in the state an earlier run had at one of its pages,
 * and takes the rest of that run's pages.
 */
export function runEngine(
  entries: EntrySource,
  spec: FormatSpec,
  meta: LayoutMeta,
  resume?: Resume,
  sync?: SyncTarget,
  /** False for a layout that is not kept: no relayout will ask where its pages opened. */
  withCheckpoints = true,
): EngineRun {
  const maxRows = maxRowsOf(spec);
  const p = spec.pagination;
  const charEl = spec.elements.character;
  const charCol = elementColumnIn(spec, 'character', true);
  const furniture = furnitureOf(spec, meta);
  const placeOf = entries.placeOf ?? ((pos: number) => pos);

  let pages: LayoutPage[];
  let at: PagePosition[];
  let checkpoints: Checkpoint[];
  let firstCheckpoint: number;
  let qi = 0;
  let front: QueueItem[] = [];
  // Where each item put back stands in the queue.
  let frontAt: number[] = [];
  // Where the item last taken stands.
  let itemAt = 0;
  let position: PagePosition;
  let page: OpenPage;
  // The open page's lines: the first `openCount` of `open`.
  const open: LayoutLine[] = [];
  let openCount = 0;
  let trailing = 0;
  let lastKind: BlockType | null = null;
  let cue: string | null = null;
  let met = -1;
  // What the open page holds, block by block: the records are reused from page to page.
  const placed: Placed[] = [];
  let placedCount = 0;
  const lastPlaced = (): Placed | undefined => (placedCount > 0 ? placed[placedCount - 1] : undefined);
  const record = (entry: Entry | null, at: number, type: BlockType, el: ElementFormat, keep: boolean, besideNext: boolean, gap: number, lineCount: number, firstRow: number) => {
    const r = placed[placedCount];
    if (!r) placed[placedCount] = { entry, at, type, el, keep, besideNext, gap, lineCount, firstRow };
    else {
      r.entry = entry;
      r.at = at;
      r.type = type;
      r.el = el;
      r.keep = keep;
      r.besideNext = besideNext;
      r.gap = gap;
      r.lineCount = lineCount;
      r.firstRow = firstRow;
    }
    placedCount++;
  };

  const next = (): QueueItem | undefined => {
    if (front.length > 0) {
      itemAt = frontAt.pop()!;
      return front.pop();
    }
    while (qi < entries.length) {
      const e = entries.get(qi);
      if (!e) {
        qi++;
        continue;
      }
      itemAt = qi;
      if (e.unit) {
        qi += e.unit.size;
        return e.unit;
      }
      qi++;
      return e;
    }
    return undefined;
  };
  /** Puts an item back, to be taken next. */
  const putBack = (x: QueueItem, at: number) => {
    front.push(x);
    frontAt.push(at);
  };

  const snapshot = (): Checkpoint => {
    const cp: Checkpoint = {
      qi,
      front: front.slice(),
      frontAt: frontAt.map((a) => a - qi),
      position,
      contd: page.contd,
      rowsUsed: page.rowsUsed,
      trailing,
      lastKind,
      cue,
    };
    if (page.breakBefore) cp.breakBefore = { ...page.breakBefore, at: page.breakBefore.at - qi };
    if (page.intro) cp.intro = page.intro;
    return cp;
  };

  const closePage = (nextBreak?: BreakAt, record = true) => {
    const pageNumber = pages.length + 1;
    const { header, footer } = furniture(pageNumber, page.position);
    const last = lastPlaced();
    // The lines are this page's own: their blocks are counted from the page's least.
    const bb = page.breakBefore;
    // Lines hold their block's index until the page closes. The open lines are written into one
    // list for every page and copied out at their count: pushed from empty, each page's list
    // would grow by steps and keep room it never uses.
    const lines = open.slice(0, openCount);
    openCount = 0;
    let base = bb ? bb.at : -1;
    for (let i = 0; i < lines.length; i++) {
      const k = lines[i]!.fromBase;
      if (k >= 0 && (base < 0 || k < base)) base = k;
    }
    if (base < 0) base = 0;
    else if (base > 0) {
      for (let i = 0; i < lines.length; i++) lines[i]!.rebase(base);
    }
    const out: LayoutPage = {
      pageNumber,
      base,
      header,
      footer,
      lines,
      usedRows: page.rowsUsed,
      fillRows: Math.max(0, maxRows - page.rowsUsed - (last ? rows(last.el.spacingAfter) : 0)),
    };
    if (page.intro && page.intro.length) out.intro = page.intro;
    if (bb) out.breakBefore = { fromBase: bb.at - base, srcOffset: bb.srcOffset, contd: bb.contd };
    pages.push(out);
    at.push(page.position);
    trailing = 0;
    lastKind = null;
    page = { rowsUsed: 0, position, contd: nextBreak?.contd ?? null };
    placedCount = 0;
    if (nextBreak) page.breakBefore = nextBreak;
    if (!record || !withCheckpoints) return;
    const cp = snapshot();
    checkpoints.push(cp);
    if (sync && qi >= sync.fromItem) met = meetingPage(sync, cp);
  };

  if (resume) {
    const from = resume.from;
    firstCheckpoint = from.firstCheckpoint;
    const cp = from.checkpoints[resume.page - firstCheckpoint]!;
    pages = from.pages.slice(0, resume.page);
    at = from.at.slice(0, resume.page);
    checkpoints = from.checkpoints.slice(0, resume.page - firstCheckpoint + 1);
    qi = cp.qi;
    front = cp.front.slice();
    frontAt = cp.frontAt.map((a) => a + qi);
    position = cp.position;
    page = { rowsUsed: cp.rowsUsed, position, contd: cp.contd };
    if (cp.breakBefore) page.breakBefore = { ...cp.breakBefore, at: cp.breakBefore.at + qi };
    if (cp.intro) page.intro = cp.intro;
    trailing = cp.trailing;
    lastKind = cp.lastKind;
    cue = cp.cue;
  } else {
    pages = [];
    at = [];
    checkpoints = [];
    position = { ...START_POSITION };
    page = { rowsUsed: 0, position, contd: null };
    // The inline opening occupies the top of the first numbered pages.
    if (spec.frontMatter.placement === 'inline' && meta.frontMatter) {
      const opening = inlineOpening(meta.frontMatter, spec);
      opening.forEach((sheet, i) => {
        if (i > 0) closePage(undefined, false);
        page.intro = sheet.lines;
        page.rowsUsed = introRows();
      });
      if (page.intro?.length) trailing = rows(spec.frontMatter.inlineGapRows);
    }
    firstCheckpoint = pages.length;
    if (withCheckpoints) checkpoints.push(snapshot());
  }

  // Lines of blocks set alike share one place. Columns are made once a build, so they key it.
  const places = new Map<Column, LinePlace[]>();
  const placeFor = (type: BlockType, col: Column, el: ElementFormat, contd: boolean, inset: number): LinePlace => {
    let list = places.get(col);
    if (!list) places.set(col, (list = []));
    for (let i = 0; i < list.length; i++) {
      const p = list[i]!;
      if (p.type === type && p.inset === inset && p.contd === contd) return p;
    }
    const made = linePlace(type, contd, col, el.align, charAdvanceIn(spec, el.letterSpacing), inset);
    list.push(made);
    return made;
  };
  const contdPlace = placeFor('character', charCol, charEl, true, 0);

  const drawContd = () => {
    if (page.contd == null) return;
    open[openCount++] = new LayoutLine(contdPlace, page.contd, NO_RUNS, lineSpot(-1, 0), 0, 0);
    page.rowsUsed = Math.max(page.rowsUsed, 1);
    page.contd = null;
  };

  /** Lines k to k + n of an entry taken at queue position `at`, from `row` on. */
  const pushLines = (e: Entry, at: number, k: number, n: number, row: number) => {
    const b = e.block;
    const cuts = e.cuts;
    const place = e.kind.place;
    const inset = firstLineInsetOf(e);
    // The block's index until the page closes.
    const index = placeOf(at, e);
    for (let i = 0; i < n; i++) {
      const j = k + i;
      const pl = j === 0 && inset > 0 ? placeFor(b.type, e.kind.col, e.kind.el, false, inset) : place;
      open[openCount++] = new LayoutLine(pl, b.text, b.runs, lineSpot(index, row + i), cuts[2 * j]!, cuts[2 * j + 1]!);
    }
  };

  function introRows() {
    return page.intro?.length ? Math.ceil(page.intro[page.intro.length - 1]!.row + 1) : 0;
  }

  const isBeside = (e: Entry) => e.from < 2 && (lastPlaced()?.besideNext ?? false);
  const onlyHeadings = () => {
    for (let i = 0; i < openCount; i++) {
      const p = open[i]!.place;
      if (p.contd || (p.type !== 'act' && p.type !== 'scene')) return false;
    }
    return true;
  };

  const place = (e: Entry, n: number, gap: number) => {
    drawContd();
    const before = lastPlaced();
    const first = isBeside(e) && before ? before.firstRow : page.rowsUsed + gap;
    pushLines(e, itemAt, fromLineOf(e), n, first);
    if (n > 0) page.rowsUsed = Math.max(page.rowsUsed, first + n);
    const el = e.kind.el;
    record(e, itemAt, e.block.type, el, el.keepWithNext && !keepOffOf(e), besideNextOf(e), gap, n, first);
    const t = e.block.type;
    if (t === 'act' || t === 'scene') {
      position = enterHeading(position, { type: t, text: e.block.text }, headingNumberOf(e));
      if (onlyHeadings()) page.position = position;
    }
  };

  const rest = (e: Entry, taken: number): Entry => ({ ...e, from: (fromLineOf(e) + taken) * 2 });

  const breakInside = (e: Entry, taken: number): BreakAt => {
    const cut = e.cuts[2 * (fromLineOf(e) + taken)]!;
    const contd = e.block.type === 'dialogue' && p.repeatCharacterOnSplit && cue != null ? cue + p.continuedMarker : null;
    return { at: placeOf(itemAt, e), srcOffset: printOffsetToSrc(e.block, cut), contd };
  };

  /** Takes the trailing keep-with-next chain off the page; true when the page held nothing else. */
  const popChain = (): { popped: Entry[]; poppedAt: number[]; emptied: boolean } => {
    const popped: Entry[] = [];
    const poppedAt: number[] = [];
    const hadPlaced = placedCount > 0;
    for (let last = lastPlaced(); last && last.keep && last.entry; last = lastPlaced()) {
      placedCount--;
      openCount -= last.lineCount;
      popped.unshift(last.entry);
      poppedAt.unshift(last.at);
      // A beside body starts on its cue's row; what stays keeps its rows.
      let bottom = introRows();
      for (let i = 0; i < openCount; i++) bottom = Math.max(bottom, open[i]!.row + 1);
      page.rowsUsed = Math.max(last.firstRow - last.gap, bottom);
    }
    const now = lastPlaced();
    trailing = now ? rows(now.el.spacingAfter) : page.intro?.length ? rows(spec.frontMatter.inlineGapRows) : 0;
    lastKind = now ? now.type : null;
    return { popped, poppedAt, emptied: hadPlaced && placedCount === 0 };
  };

  /** Moves an item that does not fit to a new page together with the kept blocks before it. */
  const moveToNextPage = (item: QueueItem, first: Entry) => {
    if (page.rowsUsed === 0 && openCount === 0 && page.contd != null) {
      // On a page too short for a continued cue and what follows it, the cue
      // gives way rather than leaving a blank page.
      page.contd = null;
      if (page.breakBefore) page.breakBefore = { ...page.breakBefore, contd: null };
      putBack(item, itemAt);
      return;
    }
    const { popped, poppedAt, emptied } = popChain();
    if (emptied && popped.length > 0) popped[0] = { ...popped[0]!, from: popped[0]!.from | 1 };
    putBack(item, itemAt);
    for (let i = popped.length - 1; i >= 0; i--) putBack(popped[i]!, poppedAt[i]!);
    // A page that would be left blank is not closed: the replay starts here.
    if (emptied && openCount === 0 && !page.intro?.length) return;
    const from = popped.length > 0 ? placeOf(poppedAt[0]!, popped[0]!) : placeOf(itemAt, first);
    closePage({ at: from, srcOffset: null, contd: null });
  };

  const chainGap = (prev: Entry, e: Entry): number => {
    if (prev.block.type === e.block.type && e.kind.el.tightStack) return 0;
    return Math.max(rows(prev.kind.el.spacingAfter), rows(e.kind.el.spacingBefore));
  };
  const chainRows = (chain: Entry[]) => {
    let h = 0;
    for (let k = 0; k < chain.length; k++) {
      if (k > 0) h += chainGap(chain[k - 1]!, chain[k]!);
      h += lineCount(chain[k]!);
    }
    return h;
  };

  for (let item = next(); item && met < 0; item = met < 0 ? next() : undefined) {
    const empty = page.rowsUsed === 0 && openCount === 0;
    const contdRow = page.contd != null ? 1 : 0;

    if ('dual' in item) {
      const height = Math.max(chainRows(item.left), chainRows(item.right));
      const firstEl = item.left[0]!.kind.el;
      const gap = empty || page.contd != null ? 0 : Math.max(trailing, rows(firstEl.spacingBefore));
      if (height <= maxRows - page.rowsUsed - contdRow - gap) {
        drawContd();
        const base = page.rowsUsed + gap;
        let count = 0;
        // Plain loops: a closure over the loop's item would give every item its own context.
        const offsets = item.at;
        let j = 0;
        for (const chain of [item.left, item.right]) {
          let row = base;
          for (let k = 0; k < chain.length; k++) {
            const e = chain[k]!;
            if (k > 0) row += chainGap(chain[k - 1]!, e);
            const n = lineCount(e);
            const at = itemAt + offsets[j++]!;
            pushLines(e, at, 0, n, row);
            row += n;
            count += n;
          }
        }
        page.rowsUsed = base + height;
        const after = Math.max(item.left.at(-1)!.kind.el.spacingAfter, item.right.at(-1)!.kind.el.spacingAfter);
        record(null, itemAt, 'dialogue', { ...spec.elements.dialogue, keepWithNext: false, spacingAfter: after }, false, false, gap, count, base);
        trailing = rows(after);
        lastKind = 'dialogue';
        cue = null;
      } else if (empty && page.contd == null) {
        for (let i = item.fallback.length - 1; i >= 0; i--) putBack(item.fallback[i]!, itemAt + item.at[i]!);
      } else {
        moveToNextPage(item, item.left[0]!);
      }
      continue;
    }

    const e = item;
    const type = e.block.type;
    const el = e.kind.el;
    const fromLine = fromLineOf(e);
    if (type === 'pageBreak') {
      if (!empty) closePage({ at: placeOf(itemAt, e), srcOffset: null, contd: null });
      continue;
    }
    const beside = isBeside(e);
    const afterAct = type === 'scene' && lastPlaced()?.type === 'act';
    if (el.startsNewPage && fromLine === 0 && openCount > 0 && !beside && !afterAct) {
      putBack(e, itemAt);
      closePage({ at: placeOf(itemAt, e), srcOffset: null, contd: null });
      continue;
    }
    let gap: number;
    if (empty || page.contd != null || beside) gap = 0;
    else if (type === lastKind && el.tightStack) gap = 0;
    else gap = Math.max(trailing, rows(el.spacingBefore));
    const startRow = beside ? lastPlaced()!.firstRow : page.rowsUsed;
    const available = maxRows - startRow - contdRow - gap;
    const remaining = lineCount(e) - fromLine;

    if (remaining <= available) {
      place(e, remaining, gap);
      trailing = rows(el.spacingAfter);
      lastKind = type;
      if (type === 'character') cue = e.block.cueName || null;
      else if (!SPEECH.has(type)) cue = null;
      continue;
    }
    if (SPLITTABLE.has(type)) {
      const speech = type === 'dialogue';
      const beforeMin = fromLine > 0 ? 1 : speech ? p.minDialogueLinesBeforeBreak : p.minActionLinesEitherSide;
      const afterMin = speech ? p.minDialogueLinesAfterBreak : p.minActionLinesEitherSide;
      const take = Math.min(available, remaining - afterMin);
      if (available > 0 && take >= beforeMin) {
        place(e, take, gap);
        putBack(rest(e, take), itemAt);
        closePage(breakInside(e, take));
        continue;
      }
    }
    if (empty && page.contd == null) {
      // Alone taller than a fresh page: cut at the sheet edge, minimums give way.
      const take = Math.max(1, Math.min(available, remaining - 1));
      place(e, take, 0);
      putBack(rest(e, take), itemAt);
      closePage(breakInside(e, take));
      continue;
    }
    moveToNextPage(e, e);
  }

  if (met >= 0) return joinRun(sync!, met, { pages, at, checkpoints, firstCheckpoint }, spec, meta);
  closePage(undefined, false);
  const last = pages[pages.length - 1]!;
  if (pages.length > 1 && last.lines.length === 0 && !last.intro) {
    pages.pop();
    at.pop();
    if (checkpoints.length > pages.length - firstCheckpoint) checkpoints.pop();
  }
  return { pages, at, checkpoints, firstCheckpoint };
}

/** A page of the earlier run with its blocks at the places they stand now: only its base moves. */
function movedPage(page: LayoutPage, shift: number): LayoutPage {
  const holds = !!page.breakBefore || page.lines.some((l) => l.fromBase >= 0);
  return holds ? { ...page, base: page.base + shift } : page;
}

/**
 * The new run's pages up to the meeting point, then the earlier run's, renumbered when the count
 * moved and at their new places when blocks were inserted or removed. Their lines are the old ones.
 */
function joinRun(sync: SyncTarget, oldPage: number, head: EngineRun, spec: FormatSpec, meta: LayoutMeta): EngineRun {
  const old = sync.run;
  const shift = sync.shift;
  const newPage = head.pages.length;
  const pages = head.pages;
  const at = head.at;
  const furniture = furnitureOf(spec, meta);
  for (let k = oldPage; k < old.pages.length; k++) {
    const page = shift === 0 ? old.pages[k]! : movedPage(old.pages[k]!, shift);
    at.push(old.at[k]!);
    if (newPage === oldPage) pages.push(page);
    else {
      const pageNumber = k - oldPage + newPage + 1;
      pages.push({ ...page, pageNumber, ...furniture(pageNumber, old.at[k]!) });
    }
  }
  const checkpoints = head.checkpoints;
  for (let i = oldPage + 1 - old.firstCheckpoint; i < old.checkpoints.length; i++) {
    const cp = old.checkpoints[i]!;
    // Its items are the new queue's own: only the place it reads from moves.
    checkpoints.push(shift === 0 ? cp : { ...cp, qi: cp.qi + shift });
  }
  return { pages, at, checkpoints, firstCheckpoint: head.firstCheckpoint };
}

export function paginateDoc(doc: Doc, spec: FormatSpec, meta: LayoutMeta = {}): LayoutResult {
  // The same as paginate(blocksFromDoc(doc, spec)), without holding the whole play prepared.
  const nodes = doc.content;
  const run = runEngine(streamEntries(nodes.length, (k) => blockFromNode(nodes[k]!, k, spec), spec), spec, meta, undefined, undefined, false);
  return { pages: run.pages, maxRows: maxRowsOf(spec) };
}
