// The one document both word-processor writers serialise: what the layout
// engine put on the chosen pages, merged back into paragraphs, with each
// element's format entry as a named paragraph style. Page breaks are left to
// the word processor; only the gap above each paragraph is computed here,
// since a word processor adds space after to space before where the engine
// takes the larger of the two.
import type { BlockType, Doc, FrontMatter } from '../fountain/document';
import { charAdvanceIn, dualColumnsIn, elementColumnIn, textBlockWidthIn } from '../format/geometry';
import type { ElementAlign, ElementFormat, FormatSpec } from '../format/types';
import { plainField } from '../layout/field-text';
import { paginateFrontMatter, type FrontMatterLine, type FrontMatterPage } from '../layout/front-matter';
import { enterHeading, fillSlot, numberHeadings, slotValues, START_POSITION, type PagePosition } from '../layout/furniture';
import { paginate, type LayoutLine, type LayoutMeta, type LayoutPage } from '../layout/paginate';
import { blockFromNode, blocksFromDoc, type LayoutBlock, type StyleRun } from '../layout/prepare';
import { clipRuns } from '../layout/front-matter';
import { selectFrontMatter, styleSegments, type FrontSheet } from '../pdf/plan';

export type ElementStyleKey = Exclude<BlockType, 'pageBreak'>;
export type StyleKey = ElementStyleKey | 'title' | 'titlePage' | 'openingHeading' | 'openingText' | 'castList' | 'header' | 'footer';

export const STYLE_NAME: Readonly<Record<StyleKey, string>> = {
  act: 'Act',
  scene: 'Scene',
  sceneHeading: 'Scene Heading',
  action: 'Action',
  character: 'Character',
  parenthetical: 'Parenthetical',
  dialogue: 'Dialogue',
  transition: 'Transition',
  lyric: 'Lyric',
  centered: 'Centered Text',
  synopsis: 'Scene Summary',
  boneyard: 'Omitted Text',
  title: 'Title',
  titlePage: 'Title Page Text',
  openingHeading: 'Opening Heading',
  openingText: 'Opening Text',
  castList: 'Cast List',
  header: 'Header',
  footer: 'Footer',
};

export const STYLE_NEXT: Readonly<Record<StyleKey, StyleKey>> = {
  act: 'scene',
  scene: 'action',
  sceneHeading: 'action',
  action: 'action',
  character: 'dialogue',
  parenthetical: 'dialogue',
  dialogue: 'character',
  transition: 'action',
  lyric: 'lyric',
  centered: 'action',
  synopsis: 'action',
  boneyard: 'action',
  title: 'titlePage',
  titlePage: 'titlePage',
  openingHeading: 'openingText',
  openingText: 'openingText',
  castList: 'castList',
  header: 'header',
  footer: 'footer',
};

export const ELEMENT_ORDER: readonly ElementStyleKey[] = [
  'act', 'scene', 'sceneHeading', 'action', 'character', 'parenthetical', 'dialogue', 'transition', 'lyric', 'centered', 'synopsis', 'boneyard',
];

export interface ParagraphStyle {
  key: StyleKey;
  name: string;
  leftIn: number;
  rightIn: number;
  align: ElementAlign;
  caps: boolean;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  trackingPt: number;
  spaceBeforeRows: number;
  keepWithNext: boolean;
  keepTogether: boolean;
  pageBreakBefore: boolean;
  orphans: number;
  widows: number;
  outlineLevel: number | null;
  next: StyleKey;
  furniture: boolean;
}

export type WpInline = { kind: 'text'; text: string; bold: boolean; italic: boolean; underline: boolean } | { kind: 'break' } | { kind: 'tab' };

export interface WpParagraph {
  kind: 'paragraph';
  style: StyleKey;
  inlines: WpInline[];
  spaceBeforeRows?: number;
  pageBreakBefore?: boolean;
  align?: ElementAlign;
  inCell?: boolean;
}

export interface WpDual {
  kind: 'dual';
  left: WpParagraph[];
  right: WpParagraph[];
  pageBreakBefore?: boolean;
}

export type WpItem = WpParagraph | WpDual;

export const SLOTS = ['left', 'center', 'right'] as const;
export type Slot = (typeof SLOTS)[number];
export type Furniture = Record<Slot, string[]>;

export interface WpSection {
  kind: 'front' | 'script';
  begins: 'document' | 'page' | 'continuous';
  firstPageNumber?: number;
  bareFirstPage?: { header: boolean; footer: boolean };
  at: PagePosition;
  header: Furniture | null;
  footer: Furniture | null;
  items: WpItem[];
}

export interface WpDocument {
  spec: FormatSpec;
  language: string;
  title: string;
  author: string;
  styles: ParagraphStyle[];
  sections: WpSection[];
  followsHeadings: boolean;
}

export interface WpInput {
  doc: Doc;
  spec: FormatSpec;
  meta: LayoutMeta;
  frontMatter?: FrontMatter | null;
  frontSheets?: FrontSheet[] | null;
  language: string;
  pages?: number[] | null;
}

export const NO_PAGES_SELECTED = 'No pages selected.';
export const NOT_LINED_UP = "The script's printed text and its words do not line up.";

const rows = (lines: number) => Math.max(0, Math.round(lines));
const SPLITTING: ReadonlySet<BlockType> = new Set(['dialogue', 'action', 'lyric']);
const CHAIN: ReadonlySet<BlockType> = new Set(['dialogue', 'parenthetical', 'lyric']);
const OUTLINE: Partial<Record<StyleKey, number>> = { act: 1, scene: 2, sceneHeading: 3 };
const HEADING_TOKENS = /\{(act|scene|actNumber|actRoman|sceneNumber)\}/;

/**
 * A word processor leaves room after an italic letter at a line's end for its slant (about a
 * twelfth of the line's height), so a line the engine filled to the last cell, ending in an
 * italic word, lost that word to the next line. The measure is that much wider: a quarter of a
 * cell, which no further character fits into.
 */
export function italicRoomIn(spec: FormatSpec): number {
  return charAdvanceIn(spec) / 4;
}

function elementStyle(spec: FormatSpec, key: ElementStyleKey): ParagraphStyle {
  const el = spec.elements[key];
  const col = elementColumnIn(spec, key, true);
  const p = spec.pagination;
  const splits = SPLITTING.has(key);
  return {
    key,
    name: STYLE_NAME[key],
    leftIn: col.leftIn,
    rightIn: Math.max(0, textBlockWidthIn(spec) - col.leftIn - col.widthIn) - italicRoomIn(spec),
    align: el.align,
    caps: el.textTransform === 'uppercase',
    bold: el.fontStyle === 'bold' || el.fontStyle === 'bold-italic',
    italic: el.fontStyle === 'italic' || el.fontStyle === 'bold-italic',
    underline: el.underline,
    trackingPt: el.letterSpacing * spec.type.size,
    spaceBeforeRows: el.startsNewPage ? 0 : rows(el.spacingBefore),
    keepWithNext: el.keepWithNext,
    keepTogether: !splits,
    pageBreakBefore: el.startsNewPage,
    orphans: !splits ? 0 : key === 'dialogue' ? p.minDialogueLinesBeforeBreak : p.minActionLinesEitherSide,
    widows: !splits ? 0 : key === 'dialogue' ? p.minDialogueLinesAfterBreak : p.minActionLinesEitherSide,
    outlineLevel: OUTLINE[key] ?? null,
    next: STYLE_NEXT[key],
    furniture: false,
  };
}

function plainStyle(key: StyleKey, fontStyle: string, extra: Partial<ParagraphStyle> = {}): ParagraphStyle {
  return {
    key,
    name: STYLE_NAME[key],
    leftIn: 0,
    rightIn: 0,
    align: 'left',
    caps: false,
    bold: fontStyle === 'bold' || fontStyle === 'bold-italic',
    italic: fontStyle === 'italic' || fontStyle === 'bold-italic',
    underline: false,
    trackingPt: 0,
    spaceBeforeRows: 0,
    keepWithNext: false,
    keepTogether: true,
    pageBreakBefore: false,
    orphans: 0,
    widows: 0,
    outlineLevel: null,
    next: STYLE_NEXT[key],
    furniture: false,
    ...extra,
  };
}

export function documentStyles(spec: FormatSpec): ParagraphStyle[] {
  const fm = spec.frontMatter;
  const out = ELEMENT_ORDER.filter((k) => spec.elements[k].print).map((k) => elementStyle(spec, k));
  out.push(
    plainStyle('title', fm.titleFontStyle),
    plainStyle('titlePage', fm.bodyFontStyle),
    plainStyle('openingHeading', fm.headingFontStyle, { keepWithNext: true }),
    plainStyle('openingText', fm.bodyFontStyle),
    plainStyle('castList', fm.bodyFontStyle),
    plainStyle('header', 'regular', { furniture: true }),
    plainStyle('footer', 'regular', { furniture: true }),
  );
  return out;
}

export function furniturePositions(spec: FormatSpec): { headerIn: number; footerIn: number } {
  const line = spec.type.size / 72;
  const m = spec.page.margins;
  return {
    headerIn: Math.max(0, Math.min(spec.header.position, m.top - line)),
    footerIn: Math.max(0, Math.min(spec.footer.position, m.bottom - line)),
  };
}

export function dualColumns(spec: FormatSpec): { leftIn: number; leftWidthIn: number; gutterIn: number; rightWidthIn: number } {
  const { left, right } = dualColumnsIn(spec);
  return { leftIn: left.leftIn, leftWidthIn: left.widthIn, gutterIn: right.leftIn - (left.leftIn + left.widthIn), rightWidthIn: right.widthIn };
}

/** A text's inlines: emphasis from the shared split, line feeds and tabs as their own inlines. */
export function inlinesOf(text: string, runs: readonly StyleRun[] | undefined): WpInline[] {
  const out: WpInline[] = [];
  if (!runs || runs.length === 0) pushInlines(out, text, false, false, false);
  else for (const seg of styleSegments(text, runs)) pushInlines(out, seg.text, seg.bold, seg.italic, seg.underline);
  return out;
}

function pushInlines(out: WpInline[], text: string, bold: boolean, italic: boolean, underline: boolean): void {
  // Most texts hold neither a line feed nor a tab.
  if (text.indexOf('\n') < 0 && text.indexOf('\t') < 0) {
    if (text !== '') out.push({ kind: 'text', text, bold, italic, underline });
    return;
  }
  for (const part of text.split(/(\n|\t)/)) {
    if (part === '\n') out.push({ kind: 'break' });
    else if (part === '\t') out.push({ kind: 'tab' });
    else if (part !== '') out.push({ kind: 'text', text: part, bold, italic, underline });
  }
}

/** Paragraphs of front sheets as the engine laid them out: one per paragraph, at its own gap. */
export function frontParagraphs(sheets: readonly FrontMatterPage[], asTitle = false): WpParagraph[] {
  const out: WpParagraph[] = [];
  let prevKind: string | null = null;
  for (const sheet of sheets) {
    const kind = asTitle ? 'title' : sheet.kind;
    const newKind = kind !== prevKind;
    prevKind = kind;
    let above: FrontMatterLine | null = null;
    let first = true;
    for (const line of sheet.lines) {
      const src = line.source;
      if (src) {
        let gap: number;
        if (above) gap = line.row - above.row - 1;
        else if (newKind) gap = line.row;
        else gap = src.gapRows;
        const style: StyleKey =
          line.paragraphId === 'title'
            ? 'title'
            : line.role === 'heading'
              ? 'openingHeading'
              : line.role === 'cast'
                ? 'castList'
                : kind === 'title'
                  ? 'titlePage'
                  : 'openingText';
        const p: WpParagraph = { kind: 'paragraph', style, inlines: inlinesOf(src.text, src.runs), align: line.align };
        if (gap > 0) p.spaceBeforeRows = gap;
        if (first && newKind && out.length > 0) p.pageBreakBefore = true;
        out.push(p);
        first = false;
      }
      above = line;
    }
  }
  return out;
}

function furnitureAt(spec: FormatSpec, which: 'header' | 'footer', at: PagePosition, meta: LayoutMeta): Furniture | null {
  const values = slotValues({ pageNumber: 0, at, title: meta.title, author: meta.author, draftDate: meta.frontMatter?.draftDate });
  values.page = '\uE000';
  const out = {} as Furniture;
  let any = false;
  for (const slot of SLOTS) {
    const filled = fillSlot(spec[which].content[slot] ?? '', values);
    if (filled !== '') any = true;
    out[slot] = filled.split('\uE000');
  }
  return any ? out : null;
}

interface PairSide {
  pair: number;
  side: 'left' | 'right';
}

/** For every block of a dual pair, by source index: the pair's id (the first cue's source index) and its side. */
function dualPairs(blocks: readonly LayoutBlock[], count: number): (PairSide | undefined)[] {
  const out: (PairSide | undefined)[] = new Array(count);
  const chainEnd = (k: number) => {
    let e = k + 1;
    while (e < blocks.length && CHAIN.has(blocks[e]!.type)) e++;
    return e;
  };
  for (let k = 0; k < blocks.length; k++) {
    const b = blocks[k]!;
    if (b.type !== 'character' || b.dual) continue;
    const end = chainEnd(k);
    const d = blocks[end];
    if (!d || d.type !== 'character' || !d.dual) continue;
    const pair = b.sourceIndex;
    const left: PairSide = { pair, side: 'left' };
    const right: PairSide = { pair, side: 'right' };
    for (let i = k; i < end; i++) out[blocks[i]!.sourceIndex] = left;
    const dEnd = chainEnd(end);
    for (let i = end; i < dEnd; i++) out[blocks[i]!.sourceIndex] = right;
    k = dEnd - 1;
  }
  return out;
}

/** A block's text on one page, or the cue the engine repeats at a page's top. */
interface Piece {
  index: number;
  start: number;
  end: number;
  /** Its page within the run. */
  page: number;
  contd?: string;
}

// What String.prototype.trim takes away.
const WHITE = /\s/;

/** Whether a line's text is blank, read where it stands in its block. */
function blankLine(line: LayoutLine): boolean {
  const s = line.source;
  const contd = line.kind === 'contd';
  const to = contd ? s.length : line.end;
  for (let i = contd ? 0 : line.start; i < to; i++) {
    const c = s.charCodeAt(i);
    if ((c > 32 && c < 127) || !WHITE.test(s[i]!)) return false;
  }
  return true;
}

interface Prev {
  type: BlockType | null;
  spacingAfter: number;
}

export function buildDocument(input: WpInput): WpDocument {
  const { doc, spec } = input;
  const frontMatter = input.frontMatter !== undefined ? input.frontMatter : (input.meta.frontMatter ?? null);
  const meta: LayoutMeta = { ...input.meta, frontMatter };
  const blocks = blocksFromDoc(doc, spec);
  const layout = paginate(blocks, spec, meta);
  const wanted = input.pages == null ? null : new Set(input.pages);
  const chosen = layout.pages.filter((p) => !wanted || wanted.has(p.pageNumber));
  if (chosen.length === 0) throw new Error(NO_PAGES_SELECTED);

  // The words as typed: capitals and element underlining are the styles' to give. Only blocks
  // of an element with either are prepared again: any other prints its words as typed.
  const plainElements = {} as FormatSpec['elements'];
  for (const [k, el] of Object.entries(spec.elements)) plainElements[k as BlockType] = { ...el, textTransform: 'none', underline: false };
  const plainSpec: FormatSpec = { ...spec, elements: plainElements };
  const count = doc.content.length;
  const plainBlocks: LayoutBlock[] = new Array(count);
  const bySource: LayoutBlock[] = new Array(count);
  for (const b of blocks) {
    const i = b.sourceIndex;
    bySource[i] = b;
    const el = spec.elements[b.type];
    const plain = el.textTransform === 'none' && !el.underline ? b : blockFromNode(doc.content[i]!, i, plainSpec);
    if (!plain || plain.text.length !== b.text.length) throw new Error(NOT_LINED_UP);
    plainBlocks[i] = plain;
  }

  const pairs = dualPairs(blocks, count);
  const breaks = blocks.filter((b) => b.type === 'pageBreak').map((b) => b.sourceIndex);
  const numbers = numberHeadings(blocks);
  const after = new Map<number, PagePosition>();
  const headingIndexes: number[] = [];
  let pos: PagePosition = { ...START_POSITION };
  for (const b of blocks) {
    if (b.type !== 'act' && b.type !== 'scene') continue;
    pos = enterHeading(pos, { type: b.type, text: b.text }, numbers.get(b.sourceIndex) ?? null);
    after.set(b.sourceIndex, pos);
    headingIndexes.push(b.sourceIndex);
  }
  const positionBefore = (index: number): PagePosition => {
    let found: PagePosition = { ...START_POSITION };
    for (const h of headingIndexes) {
      if (h >= index) break;
      found = after.get(h)!;
    }
    return found;
  };

  const templates = [...SLOTS.map((s) => spec.header.content[s] ?? ''), ...SLOTS.map((s) => spec.footer.content[s] ?? '')];
  const followsHeadings = templates.some((t) => HEADING_TOKENS.test(t));

  const sections: WpSection[] = [];
  const front = frontParagraphs(selectFrontMatter(paginateFrontMatter(frontMatter, spec), input.frontSheets));
  if (front.length > 0) {
    sections.push({ kind: 'front', begins: 'document', at: { ...START_POSITION }, header: null, footer: null, items: front });
  }

  const runsOfPages: LayoutPage[][] = [];
  for (const page of chosen) {
    const last = runsOfPages[runsOfPages.length - 1];
    if (last && last[last.length - 1]!.pageNumber + 1 === page.pageNumber) last.push(page);
    else runsOfPages.push([page]);
  }

  const styleGap = (el: ElementFormat) => (el.startsNewPage ? 0 : rows(el.spacingBefore));

  for (const run of runsOfPages) {
    // What each block contributes to each of these pages, page by page: the file breaks its pages
    // where the engine broke them, and repeats a continued speech's cue as the engine does.
    const pieces: Piece[] = [];
    run.forEach((page, i) => {
      const from = pieces.length;
      // A block's lines mostly follow one another; a dual pair's two sides take turns.
      let seen: Map<number, Piece> | null = null;
      let last: Piece | null = null;
      let sorted = true;
      let contd: string | null = null;
      for (const line of page.lines) {
        if (blankLine(line)) continue;
        if (line.kind === 'contd') {
          if (contd === null) contd = line.text;
          continue;
        }
        const index = page.base + line.fromBase;
        let s: Piece | undefined = last !== null && last.index === index ? last : seen ? seen.get(index) : undefined;
        if (!s) {
          s = { index, start: line.start, end: line.end, page: i };
          if (last !== null) {
            if (index < last.index) sorted = false;
            if (!seen) seen = new Map([[last.index, last]]);
          }
          seen?.set(index, s);
          pieces.push(s);
        } else {
          if (line.start < s.start) s.start = line.start;
          if (line.end > s.end) s.end = line.end;
        }
        last = s;
      }
      if (!sorted) {
        const mine = pieces.splice(from).sort((a, b) => a.index - b.index);
        pieces.push(...mine);
      }
      if (contd !== null) pieces.splice(from, 0, { index: -1, start: 0, end: 0, page: i, contd });
    });
    const order = pieces.filter((p) => p.contd === undefined).map((p) => p.index);
    const firstNumber = run[0]!.pageNumber;
    const section: WpSection = {
      kind: 'script',
      begins: sections.length === 0 ? 'document' : 'page',
      firstPageNumber: firstNumber,
      at: order.length ? positionBefore(order[0]!) : { ...START_POSITION },
      header: null,
      footer: null,
      items: [],
    };
    if (firstNumber === 1) section.bareFirstPage = { header: spec.header.suppressOnFirstPage, footer: spec.footer.suppressOnFirstPage };
    sections.push(section);
    let current = section;
    let hasContent = false;

    const opening = frontParagraphs(
      run.filter((p) => p.intro && p.intro.length).map((p) => ({ kind: 'title' as const, lines: p.intro! })),
      true,
    );
    current.items.push(...opening);
    let prev: Prev | null = opening.length ? { type: null, spacingAfter: spec.frontMatter.inlineGapRows } : null;
    let breakPending = false;

    const placeOf = (type: BlockType): { gap: number; newPage: boolean; decided: boolean } => {
      const el = spec.elements[type];
      if (!prev) return { gap: 0, newPage: false, decided: false };
      if (breakPending) return { gap: 0, newPage: true, decided: true };
      if (el.startsNewPage && prev.type !== null && !(type === 'scene' && prev.type === 'act')) return { gap: 0, newPage: true, decided: true };
      if (prev.type === type && el.tightStack) return { gap: 0, newPage: false, decided: true };
      return { gap: Math.max(rows(prev.spacingAfter), rows(el.spacingBefore)), newPage: false, decided: true };
    };
    const settle = (p: WpParagraph, type: BlockType, gap: number, decision: boolean | null) => {
      const el = spec.elements[type];
      if (gap !== styleGap(el)) p.spaceBeforeRows = gap;
      if (decision !== null && decision !== el.startsNewPage) p.pageBreakBefore = decision;
    };
    const paragraphOf = (span: Piece): WpParagraph | null => {
      const index = span.index;
      const plain = plainBlocks[index]!;
      const text = plain.text.slice(span.start, span.end).trimEnd();
      if (text === '') return null;
      const type = bySource[index]!.type as ElementStyleKey;
      return { kind: 'paragraph', style: type, inlines: inlinesOf(text, plain.runs.length ? clipRuns(plain.runs, span.start, span.start + text.length) : undefined) };
    };
    const emit = (p: WpParagraph, type: BlockType) => {
      const placed = placeOf(type);
      settle(p, type, placed.gap, placed.decided ? placed.newPage : null);
      current.items.push(p);
      prev = { type, spacingAfter: spec.elements[type].spacingAfter };
      breakPending = false;
    };

    let prevIndex: number | null = null;
    let onPage = 0;
    for (let k = 0; k < pieces.length; k++) {
      const piece = pieces[k]!;
      // Each page after the run's first starts with a break of its own.
      if (piece.page !== onPage) {
        onPage = piece.page;
        breakPending = true;
      }
      if (piece.contd !== undefined) {
        emit({ kind: 'paragraph', style: 'character', inlines: inlinesOf(piece.contd, []) }, 'character');
        hasContent = true;
        continue;
      }
      const index = piece.index;
      const lo = prevIndex ?? (opening.length && k === 0 ? -1 : index);
      if (breaks.some((b) => b > lo && b < index)) breakPending = true;
      const type = bySource[index]!.type;
      const pair = pairs[index];
      if (pair) {
        let j = k;
        while (j + 1 < pieces.length && pieces[j + 1]!.page === piece.page && pieces[j + 1]!.contd === undefined && pairs[pieces[j + 1]!.index]?.pair === pair.pair) j++;
        const placed = placeOf(type);
        const halves: Record<'left' | 'right', WpParagraph[]> = { left: [], right: [] };
        const lastType: Record<'left' | 'right', BlockType | null> = { left: null, right: null };
        for (let m = k; m <= j; m++) {
          const idx = pieces[m]!.index;
          const side = pairs[idx]!.side;
          const t = bySource[idx]!.type;
          const p = paragraphOf(pieces[m]!);
          const before = lastType[side];
          lastType[side] = t;
          if (!p) continue;
          const el = spec.elements[t];
          let gap: number;
          if (halves[side].length === 0) gap = placed.gap;
          else if (before === t && el.tightStack) gap = 0;
          else gap = Math.max(rows(spec.elements[before!].spacingAfter), rows(el.spacingBefore));
          settle(p, t, gap, null);
          p.inCell = true;
          halves[side].push(p);
        }
        prevIndex = pieces[j]!.index;
        k = j;
        if (halves.left.length === 0 && halves.right.length === 0) continue;
        const dual: WpDual = { kind: 'dual', left: halves.left, right: halves.right };
        if (prev && placed.newPage) dual.pageBreakBefore = true;
        current.items.push(dual);
        const sideAfter = (side: 'left' | 'right') => (lastType[side] ? spec.elements[lastType[side]!].spacingAfter : 0);
        prev = { type: 'dialogue', spacingAfter: Math.max(sideAfter('left'), sideAfter('right')) };
        breakPending = false;
        hasContent = true;
        continue;
      }
      prevIndex = index;
      if ((type === 'act' || type === 'scene') && followsHeadings) {
        if (hasContent) {
          const placed = placeOf(type);
          current = {
            kind: 'script',
            begins: placed.newPage || !prev ? 'page' : 'continuous',
            at: after.get(index)!,
            header: null,
            footer: null,
            items: [],
          };
          sections.push(current);
          hasContent = false;
        } else current.at = after.get(index)!;
        const p = paragraphOf(piece);
        if (p) emit(p, type);
        continue;
      }
      const p = paragraphOf(piece);
      if (p) {
        emit(p, type);
        hasContent = true;
      }
    }
  }

  for (const s of sections) {
    if (s.kind !== 'script') continue;
    s.header = furnitureAt(spec, 'header', s.at, meta);
    s.footer = furnitureAt(spec, 'footer', s.at, meta);
  }

  return {
    spec,
    language: input.language,
    // The file's properties take the title page's words alone, on one line.
    title: plainField(meta.title) || 'Untitled',
    author: plainField(meta.author),
    styles: documentStyles(spec),
    sections,
    followsHeadings,
  };
}
