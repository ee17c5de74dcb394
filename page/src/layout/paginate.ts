// The one pagination engine: blocks and a format in, pages of positioned
// lines out. Every page view, export and count takes its pages from here.
import type { BlockType, Doc, FrontMatter } from '../fountain/document';
import { charAdvanceIn, charsPerLine, dualColumnsIn, elementColumnIn, maxLinesPerPage, type Column } from '../format/geometry';
import type { ElementFormat, FormatSpec, HeaderFooterSpec } from '../format/types';
import { clipRuns, inlineOpening, type FrontMatterLine } from './front-matter';
import { enterHeading, fillSlot, numberHeadings, slotValues, START_POSITION, type PagePosition } from './furniture';
import {
  besidePairs,
  blocksFromDoc,
  chainEnd,
  printOffsetToSrc,
  runInPairs,
  wrapText,
  type LayoutBlock,
  type StyleRun,
  type WrappedLine,
} from './prepare';

export interface LayoutLine {
  kind: 'text' | 'contd';
  type: BlockType;
  sourceIndex: number;
  start: number;
  end: number;
  text: string;
  runs: StyleRun[];
  row: number;
  xIn: number;
}

export interface PageBreakInfo {
  sourceIndex: number;
  srcOffset: number | null;
  contd: string | null;
}

export interface HeaderText {
  left?: string;
  center?: string;
  right?: string;
}

export interface LayoutPage {
  pageNumber: number;
  header: HeaderText | null;
  footer: HeaderText | null;
  intro?: FrontMatterLine[];
  lines: LayoutLine[];
  usedRows: number;
  fillRows: number;
  breakBefore?: PageBreakInfo;
}

export interface LayoutMeta {
  title?: string;
  author?: string;
  frontMatter?: FrontMatter | null;
}

export interface LayoutResult {
  pages: LayoutPage[];
  maxRows: number;
}

interface Entry {
  block: LayoutBlock;
  el: ElementFormat;
  col: Column;
  lines: WrappedLine[];
  fromLine: number;
  besideNext: boolean;
  firstLineInset: number;
  /** Dropped for one replay when a page held nothing but kept blocks. */
  keepOff?: boolean;
}

interface DualUnit {
  dual: true;
  left: Entry[];
  right: Entry[];
  fallback: Entry[];
}

type QueueItem = Entry | DualUnit;

interface Placed {
  entry: Entry | null;
  type: BlockType;
  el: ElementFormat;
  keep: boolean;
  besideNext: boolean;
  gap: number;
  lineCount: number;
  firstRow: number;
}

interface OpenPage {
  lines: LayoutLine[];
  placed: Placed[];
  rowsUsed: number;
  position: PagePosition;
  breakBefore?: PageBreakInfo;
  intro?: FrontMatterLine[];
  contd: string | null;
}

const SPLITTABLE: ReadonlySet<BlockType> = new Set(['dialogue', 'action', 'lyric']);
const SPEECH: ReadonlySet<BlockType> = new Set(['character', 'parenthetical', 'dialogue', 'lyric']);

/** Spacing is in blank lines; the grid only has whole rows. */
const rows = (lines: number) => Math.max(0, Math.round(lines));

function entryFor(block: LayoutBlock, spec: FormatSpec, col: Column, besideNext: boolean, inset = 0): Entry {
  const el = spec.elements[block.type];
  let lines: WrappedLine[] = [];
  if (block.type !== 'pageBreak') {
    const cpl = charsPerLine(spec, col.widthIn, el.letterSpacing);
    if (inset > 0) {
      // Wrapped as if the run-in direction's cells came first.
      lines = wrapText(' '.repeat(inset) + block.text, cpl).map((l) => ({
        start: Math.max(0, l.start - inset),
        end: Math.max(0, l.end - inset),
      }));
    } else lines = wrapText(block.text, cpl);
  }
  return { block, el, col, lines, fromLine: 0, besideNext, firstLineInset: inset };
}

function buildQueue(blocks: readonly LayoutBlock[], spec: FormatSpec): QueueItem[] {
  const beside = besidePairs(blocks, spec);
  const runIn = runInPairs(blocks, spec);
  const halves = dualColumnsIn(spec);
  const prepared = blocks.map((b, k) => {
    const prev = blocks[k - 1];
    const col = elementColumnIn(spec, b.type, !(prev && beside.has(prev.sourceIndex)));
    const inset = prev && runIn.has(prev.sourceIndex) && b.type === 'dialogue' ? prev.text.length + 1 : 0;
    return entryFor(b, spec, col, beside.has(b.sourceIndex) || runIn.has(b.sourceIndex), inset);
  });
  const queue: QueueItem[] = [];
  for (let k = 0; k < blocks.length; ) {
    const b = blocks[k]!;
    if (b.type === 'character' && !b.dual) {
      const end = chainEnd(blocks, k);
      const partner = blocks[end];
      if (partner && partner.type === 'character' && partner.dual) {
        const end2 = chainEnd(blocks, end);
        const half = (from: number, to: number, col: Column) =>
          blocks.slice(from, to).map((blk) => entryFor(blk, spec, col, false));
        queue.push({
          dual: true,
          left: half(k, end, halves.left),
          right: half(end, end2, halves.right),
          fallback: prepared.slice(k, end2),
        });
        k = end2;
        continue;
      }
    }
    queue.push(prepared[k]!);
    k++;
  }
  return queue;
}

function headerFor(hf: HeaderFooterSpec, pageNumber: number, values: Record<string, string>): HeaderText | null {
  if (pageNumber === 1 && hf.suppressOnFirstPage) return null;
  const out: HeaderText = {};
  let any = false;
  for (const slot of ['left', 'center', 'right'] as const) {
    const t = hf.content[slot];
    if (!t) continue;
    const text = fillSlot(t, values);
    if (text !== '') {
      out[slot] = text;
      any = true;
    }
  }
  return any ? out : null;
}

export function paginate(blocks: readonly LayoutBlock[], spec: FormatSpec, meta: LayoutMeta = {}): LayoutResult {
  const maxRows = Math.max(1, maxLinesPerPage(spec));
  const numbers = numberHeadings(blocks);
  const queue = buildQueue(blocks, spec);
  const pages: LayoutPage[] = [];
  const p = spec.pagination;
  const charEl = spec.elements.character;
  const charCol = elementColumnIn(spec, 'character', true);
  const draftDate = meta.frontMatter?.draftDate;

  let position: PagePosition = { ...START_POSITION };
  let page: OpenPage = { lines: [], placed: [], rowsUsed: 0, position, contd: null };
  let trailing = 0;
  let lastKind: BlockType | null = null;
  let cue: string | null = null;

  const closePage = (next?: PageBreakInfo) => {
    const pageNumber = pages.length + 1;
    const values = slotValues({ pageNumber, at: page.position, title: meta.title, author: meta.author, draftDate });
    const last = page.placed[page.placed.length - 1];
    const out: LayoutPage = {
      pageNumber,
      header: headerFor(spec.header, pageNumber, values),
      footer: headerFor(spec.footer, pageNumber, values),
      lines: page.lines,
      usedRows: page.rowsUsed,
      fillRows: Math.max(0, maxRows - page.rowsUsed - (last ? rows(last.el.spacingAfter) : 0)),
    };
    if (page.intro && page.intro.length) out.intro = page.intro;
    if (page.breakBefore) out.breakBefore = page.breakBefore;
    pages.push(out);
    trailing = 0;
    lastKind = null;
    page = { lines: [], placed: [], rowsUsed: 0, position, contd: next?.contd ?? null };
    if (next) page.breakBefore = next;
  };

  const xOf = (col: Column, el: ElementFormat, text: string): number => {
    let chars = text.length;
    while (chars > 0 && text.charCodeAt(chars - 1) === 32) chars--;
    const width = chars * charAdvanceIn(spec, el.letterSpacing);
    if (el.align === 'center') return col.leftIn + Math.max(0, (col.widthIn - width) / 2);
    if (el.align === 'right') return col.leftIn + Math.max(0, col.widthIn - width);
    return col.leftIn;
  };

  const drawContd = () => {
    if (page.contd == null) return;
    page.lines.push({
      kind: 'contd',
      type: 'character',
      sourceIndex: -1,
      start: 0,
      end: 0,
      text: page.contd,
      runs: [],
      row: 0,
      xIn: xOf(charCol, charEl, page.contd),
    });
    page.rowsUsed = Math.max(page.rowsUsed, 1);
    page.contd = null;
  };

  const lineAt = (e: Entry, k: number, row: number): LayoutLine => {
    const l = e.lines[k]!;
    const text = e.block.text.slice(l.start, l.end);
    let x = xOf(e.col, e.el, text);
    if (k === 0 && e.firstLineInset > 0) x += e.firstLineInset * charAdvanceIn(spec, e.el.letterSpacing);
    return {
      kind: 'text',
      type: e.block.type,
      sourceIndex: e.block.sourceIndex,
      start: l.start,
      end: l.end,
      text,
      runs: clipRuns(e.block.runs, l.start, l.end),
      row,
      xIn: x,
    };
  };

  const introRows = () => (page.intro?.length ? Math.ceil(page.intro[page.intro.length - 1]!.row + 1) : 0);

  const lastPlaced = () => page.placed[page.placed.length - 1];
  const isBeside = (e: Entry) => e.fromLine === 0 && (lastPlaced()?.besideNext ?? false);

  const place = (e: Entry, n: number, gap: number) => {
    drawContd();
    const before = lastPlaced();
    const first = isBeside(e) && before ? before.firstRow : page.rowsUsed + gap;
    for (let k = 0; k < n; k++) page.lines.push(lineAt(e, e.fromLine + k, first + k));
    if (n > 0) page.rowsUsed = Math.max(page.rowsUsed, first + n);
    page.placed.push({
      entry: e,
      type: e.block.type,
      el: e.el,
      keep: e.el.keepWithNext && !e.keepOff,
      besideNext: e.besideNext,
      gap,
      lineCount: n,
      firstRow: first,
    });
    const t = e.block.type;
    if (t === 'act' || t === 'scene') {
      position = enterHeading(position, { type: t, text: e.block.text }, numbers.get(e.block.sourceIndex) ?? null);
      if (page.lines.every((l) => l.kind === 'text' && (l.type === 'act' || l.type === 'scene'))) page.position = position;
    }
  };

  const rest = (e: Entry, taken: number): Entry => ({ ...e, fromLine: e.fromLine + taken, keepOff: undefined });

  const breakInside = (e: Entry, taken: number): PageBreakInfo => {
    const next = e.lines[e.fromLine + taken]!;
    const contd = e.block.type === 'dialogue' && p.repeatCharacterOnSplit && cue != null ? cue + p.continuedMarker : null;
    return { sourceIndex: e.block.sourceIndex, srcOffset: printOffsetToSrc(e.block, next.start), contd };
  };

  /** Takes the trailing keep-with-next chain off the page; true when the page held nothing else. */
  const popChain = (): { popped: Entry[]; emptied: boolean } => {
    const popped: Entry[] = [];
    const hadPlaced = page.placed.length > 0;
    for (let last = lastPlaced(); last && last.keep && last.entry; last = lastPlaced()) {
      page.placed.pop();
      page.lines.splice(page.lines.length - last.lineCount, last.lineCount);
      popped.unshift(last.entry);
      // A beside body starts on its cue's row; what stays keeps its rows.
      const bottom = page.lines.reduce((m, l) => Math.max(m, l.row + 1), introRows());
      page.rowsUsed = Math.max(last.firstRow - last.gap, bottom);
    }
    const now = lastPlaced();
    trailing = now ? rows(now.el.spacingAfter) : page.intro?.length ? rows(spec.frontMatter.inlineGapRows) : 0;
    lastKind = now ? now.type : null;
    return { popped, emptied: hadPlaced && page.placed.length === 0 };
  };

  /** Moves an item that does not fit to a new page together with the kept blocks before it. */
  const moveToNextPage = (item: QueueItem, first: Entry) => {
    if (page.rowsUsed === 0 && page.lines.length === 0 && page.contd != null) {
      // On a page too short for a continued cue and what follows it, the cue
      // gives way rather than leaving a blank page.
      page.contd = null;
      if (page.breakBefore) page.breakBefore = { ...page.breakBefore, contd: null };
      queue.unshift(item);
      return;
    }
    const { popped, emptied } = popChain();
    if (emptied && popped.length > 0) popped[0] = { ...popped[0]!, keepOff: true };
    queue.unshift(...popped, item);
    // A page that would be left blank is not closed: the replay starts here.
    if (emptied && page.lines.length === 0 && !page.intro?.length) return;
    const at = popped[0] ?? first;
    closePage({ sourceIndex: at.block.sourceIndex, srcOffset: null, contd: null });
  };

  // The inline opening occupies the top of the first numbered pages.
  if (spec.frontMatter.placement === 'inline' && meta.frontMatter) {
    const opening = inlineOpening(meta.frontMatter, spec);
    opening.forEach((sheet, i) => {
      if (i > 0) closePage();
      page.intro = sheet.lines;
      page.rowsUsed = introRows();
    });
    if (page.intro?.length) trailing = rows(spec.frontMatter.inlineGapRows);
  }

  while (queue.length > 0) {
    const item = queue.shift()!;
    const empty = page.rowsUsed === 0 && page.lines.length === 0;
    const contdRow = page.contd != null ? 1 : 0;

    if ('dual' in item) {
      const chainRows = (chain: Entry[]) => {
        let h = 0;
        chain.forEach((e, k) => {
          if (k > 0) h += chainGap(chain[k - 1]!, e);
          h += e.lines.length;
        });
        return h;
      };
      const height = Math.max(chainRows(item.left), chainRows(item.right));
      const firstEl = item.left[0]!.el;
      const gap = empty || page.contd != null ? 0 : Math.max(trailing, rows(firstEl.spacingBefore));
      if (height <= maxRows - page.rowsUsed - contdRow - gap) {
        drawContd();
        const base = page.rowsUsed + gap;
        let count = 0;
        for (const chain of [item.left, item.right]) {
          let row = base;
          chain.forEach((e, k) => {
            if (k > 0) row += chainGap(chain[k - 1]!, e);
            e.lines.forEach((_, i) => page.lines.push(lineAt(e, i, row + i)));
            row += e.lines.length;
            count += e.lines.length;
          });
        }
        page.rowsUsed = base + height;
        const after = Math.max(item.left.at(-1)!.el.spacingAfter, item.right.at(-1)!.el.spacingAfter);
        page.placed.push({
          entry: null,
          type: 'dialogue',
          el: { ...spec.elements.dialogue, keepWithNext: false, spacingAfter: after },
          keep: false,
          besideNext: false,
          gap,
          lineCount: count,
          firstRow: base,
        });
        trailing = rows(after);
        lastKind = 'dialogue';
        cue = null;
      } else if (empty && page.contd == null) {
        queue.unshift(...item.fallback);
      } else {
        moveToNextPage(item, item.left[0]!);
      }
      continue;
    }

    const e = item;
    const type = e.block.type;
    if (type === 'pageBreak') {
      if (!empty) closePage({ sourceIndex: e.block.sourceIndex, srcOffset: null, contd: null });
      continue;
    }
    const beside = isBeside(e);
    const afterAct = type === 'scene' && lastPlaced()?.type === 'act';
    if (e.el.startsNewPage && e.fromLine === 0 && page.lines.length > 0 && !beside && !afterAct) {
      closePage({ sourceIndex: e.block.sourceIndex, srcOffset: null, contd: null });
      queue.unshift(e);
      continue;
    }
    let gap: number;
    if (empty || page.contd != null || beside) gap = 0;
    else if (type === lastKind && e.el.tightStack) gap = 0;
    else gap = Math.max(trailing, rows(e.el.spacingBefore));
    const startRow = beside ? lastPlaced()!.firstRow : page.rowsUsed;
    const available = maxRows - startRow - contdRow - gap;
    const remaining = e.lines.length - e.fromLine;

    if (remaining <= available) {
      place(e, remaining, gap);
      trailing = rows(e.el.spacingAfter);
      lastKind = type;
      if (type === 'character') cue = e.block.cueName || null;
      else if (!SPEECH.has(type)) cue = null;
      continue;
    }
    if (SPLITTABLE.has(type)) {
      const speech = type === 'dialogue';
      const beforeMin = e.fromLine > 0 ? 1 : speech ? p.minDialogueLinesBeforeBreak : p.minActionLinesEitherSide;
      const afterMin = speech ? p.minDialogueLinesAfterBreak : p.minActionLinesEitherSide;
      const take = Math.min(available, remaining - afterMin);
      if (available > 0 && take >= beforeMin) {
        place(e, take, gap);
        queue.unshift(rest(e, take));
        closePage(breakInside(e, take));
        continue;
      }
    }
    if (empty && page.contd == null) {
      // Alone taller than a fresh page: cut at the sheet edge, minimums give way.
      const take = Math.max(1, Math.min(available, remaining - 1));
      place(e, take, 0);
      queue.unshift(rest(e, take));
      closePage(breakInside(e, take));
      continue;
    }
    moveToNextPage(e, e);
  }
  closePage();
  const last = pages[pages.length - 1]!;
  if (pages.length > 1 && last.lines.length === 0 && !last.intro) pages.pop();
  return { pages, maxRows };

  function chainGap(prev: Entry, next: Entry): number {
    if (prev.block.type === next.block.type && next.el.tightStack) return 0;
    return Math.max(rows(prev.el.spacingAfter), rows(next.el.spacingBefore));
  }
}

export function paginateDoc(doc: Doc, spec: FormatSpec, meta: LayoutMeta = {}): LayoutResult {
  return paginate(blocksFromDoc(doc, spec), spec, meta);
}
