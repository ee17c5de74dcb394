// What an export holds, decided before anything is drawn: which of the engine's
// pages go out (by their printed numbers) and which unnumbered front sheets go
// in front of them. The preview, the PDF and the word-processor files all ask
// this one module, so a preview cannot show a sheet the file lacks.
import type { FrontMatter } from '../fountain/document';
import type { FormatSpec } from '../format/types';
import { paginateFrontMatter, type FrontMatterPage, type FrontSheetKind } from '../layout/front-matter';
import type { LayoutPage, LayoutResult } from '../layout/paginate';
import type { StyleRun } from '../layout/prepare';

export type FrontSheet = FrontSheetKind;

export const FRONT_SHEET_LABEL: Readonly<Record<FrontSheet, string>> = {
  title: 'Title page',
  characters: 'Characters page',
  setting: 'Opening notes',
};

export const FRONT_SHEET_SHORT: Readonly<Record<FrontSheet, string>> = {
  title: 'Title',
  characters: 'Characters',
  setting: 'Notes',
};

interface SheetBase {
  key: string;
  order: number;
  label: string;
  short: string;
}

export type PlannedSheet =
  | (SheetBase & { kind: 'front'; front: FrontMatterPage })
  | (SheetBase & { kind: 'page'; page: LayoutPage });

export interface SheetPlan {
  all: PlannedSheet[];
  chosen: PlannedSheet[];
}

export interface PageSelection {
  pages: number[];
  all: boolean;
  error: string | null;
}

export interface StyleSegment {
  text: string;
  start: number;
  bold: boolean;
  italic: boolean;
  underline: boolean;
}

export function frontSheetsFor(frontMatter: FrontMatter | null | undefined, spec: FormatSpec): FrontSheet[] {
  return paginateFrontMatter(frontMatter, spec).map((p) => p.kind);
}

export function frontKindsOf(pages: readonly FrontMatterPage[]): FrontSheet[] {
  const out: FrontSheet[] = [];
  for (const p of pages) if (!out.includes(p.kind)) out.push(p.kind);
  return out;
}

export function selectFrontMatter(pages: readonly FrontMatterPage[], kinds?: readonly FrontSheet[] | null): FrontMatterPage[] {
  if (kinds == null) return pages.slice();
  return pages.filter((p) => kinds.includes(p.kind));
}

export function defaultFrontSheets(
  available: readonly FrontSheet[],
  opts: { sides: boolean; startsAtPageOne: boolean },
): FrontSheet[] {
  return !opts.sides && opts.startsAtPageOne ? available.slice() : [];
}

export function planSheets(input: {
  front: readonly FrontMatterPage[];
  layout: LayoutResult;
  frontKinds: readonly FrontSheet[];
  pages: readonly number[] | null;
}): SheetPlan {
  const { front, layout, frontKinds, pages } = input;
  const count = new Map<FrontSheet, number>();
  for (const p of front) count.set(p.kind, (count.get(p.kind) ?? 0) + 1);
  const seen = new Map<FrontSheet, number>();
  const all: PlannedSheet[] = [];
  front.forEach((p, i) => {
    const n = (seen.get(p.kind) ?? 0) + 1;
    seen.set(p.kind, n);
    const many = (count.get(p.kind) ?? 0) > 1;
    all.push({
      key: `front-${i}`,
      order: all.length,
      label: many ? `${FRONT_SHEET_LABEL[p.kind]} ${n}` : FRONT_SHEET_LABEL[p.kind],
      short: many ? `${FRONT_SHEET_SHORT[p.kind]} ${n}` : FRONT_SHEET_SHORT[p.kind],
      kind: 'front',
      front: p,
    });
  });
  for (const page of layout.pages) {
    const n = page.pageNumber;
    all.push({ key: `page-${n}`, order: all.length, label: `Page ${n}`, short: String(n), kind: 'page', page });
  }
  if (pages === null) return { all, chosen: [] };
  const wanted = new Set(pages);
  const chosen = all.filter((s) => (s.kind === 'front' ? frontKinds.includes(s.front.kind) : wanted.has(s.page.pageNumber)));
  return { all, chosen };
}

export function pagerText(chosen: readonly PlannedSheet[], index: number): string {
  const sheet = chosen[index];
  if (!sheet) return 'No pages';
  const plain = chosen.every((s, i) => s.kind === 'page' && s.page.pageNumber === i + 1);
  if (plain) return `Page ${index + 1} of ${chosen.length}`;
  return `${sheet.label} \u00b7 sheet ${index + 1} of ${chosen.length}`;
}

export function resolveFocus(plan: SheetPlan, key: string | null | undefined): number {
  const { all, chosen } = plan;
  if (chosen.length === 0) return -1;
  if (!key) return 0;
  const at = chosen.findIndex((s) => s.key === key);
  if (at >= 0) return at;
  const lost = all.find((s) => s.key === key);
  if (!lost) return 0;
  const after = chosen.findIndex((s) => s.order > lost.order);
  return after >= 0 ? after : chosen.length - 1;
}

const DASHES = '\u002d\u2010\u2011\u2013\u2014\u2212';
const RANGE = new RegExp(`^(\\d*)[${DASHES}](\\d*)$`);

export function parsePageRange(input: string, total: number): PageSelection {
  const text = input.trim();
  if (total <= 0) return { pages: [], all: false, error: 'There are no pages to export yet.' };
  const every = () => Array.from({ length: total }, (_, i) => i + 1);
  if (text === '' || text.toLowerCase() === 'all') return { pages: every(), all: true, error: null };
  const fail = (error: string): PageSelection => ({ pages: [], all: false, error });
  const tooLong = (n: number) =>
    `The script is ${total} ${total === 1 ? 'page' : 'pages'} long \u2014 there is no page ${n}.`;
  const picked = new Set<number>();
  for (const token of text.split(/[,;\s]+/)) {
    if (token === '') continue;
    let from: number;
    let to: number;
    if (/^\d+$/.test(token)) from = to = Number(token);
    else {
      const m = RANGE.exec(token);
      if (!m || (m[1] === '' && m[2] === '')) return fail(`Can't read "${token}" \u2014 pages look like 1-5, 8, 11-13.`);
      from = m[1] === '' ? 1 : Number(m[1]);
      to = m[2] === '' ? total : Number(m[2]);
      if (from > to) [from, to] = [to, from];
    }
    if (from < 1) return fail('Pages start at 1.');
    if (to > total) return fail(tooLong(to));
    for (let n = from; n <= to; n++) picked.add(n);
  }
  if (picked.size === 0) return fail('Name at least one page, or clear the field for all of them.');
  const pages = [...picked].sort((a, b) => a - b);
  return { pages, all: pages.length === total, error: null };
}

function runs(pages: readonly number[], sep: string): string {
  const out: string[] = [];
  for (let i = 0; i < pages.length; ) {
    let j = i;
    while (j + 1 < pages.length && pages[j + 1] === pages[j]! + 1) j++;
    out.push(i === j ? String(pages[i]) : `${pages[i]}-${pages[j]}`);
    i = j + 1;
  }
  return out.join(sep);
}

const uniqueSorted = (pages: readonly number[]) => [...new Set(pages)].sort((a, b) => a - b);

export function formatPageRange(pages: readonly number[], total: number): string {
  const kept = uniqueSorted(pages).filter((n) => Number.isInteger(n) && n >= 1 && n <= total);
  if (kept.length === 0 || kept.length === total) return '';
  return runs(kept, ', ');
}

export function pageRangeLabel(pages: readonly number[]): string {
  const kept = uniqueSorted(pages);
  if (kept.length === 0) return '';
  if (kept.length === 1) return `page ${kept[0]}`;
  return `pages ${runs(kept, ',')}`;
}

export function selectPages(layout: LayoutResult, pages?: readonly number[] | null): LayoutResult {
  if (pages == null) return layout;
  const wanted = new Set(pages);
  return { pages: layout.pages.filter((p) => wanted.has(p.pageNumber)), maxRows: layout.maxRows };
}

export function styleSegments(
  text: string,
  runs: readonly StyleRun[] | undefined,
  base: { bold?: boolean; italic?: boolean } = {},
): StyleSegment[] {
  const len = text.length;
  if (!runs || runs.length === 0) {
    return len === 0 ? [] : [{ text, start: 0, bold: !!base.bold, italic: !!base.italic, underline: false }];
  }
  // Where any run starts or ends, in order, each once: a line has few runs, and putting each in
  // its place costs less than a set and a sort readied for the first export's few hundred lines.
  const points = [0];
  if (len > 0) points.push(len);
  for (const r of runs) {
    const s = Math.max(0, r.start);
    const e = Math.min(len, r.end);
    if (s < len) insertCut(points, s);
    if (e > 0) insertCut(points, e);
  }
  const out: StyleSegment[] = [];
  for (let i = 0; i + 1 < points.length; i++) {
    const from = points[i]!;
    const to = points[i + 1]!;
    if (to <= from) continue;
    let bold = !!base.bold;
    let italic = !!base.italic;
    let underline = false;
    for (const r of runs) {
      if (r.start <= from && to <= r.end) {
        bold ||= r.bold;
        italic ||= r.italic;
        underline ||= r.underline;
      }
    }
    out.push({ text: text.slice(from, to), start: from, bold, italic, underline });
  }
  return out;
}

/** `p` into the ascending `points`, where it is not already. */
function insertCut(points: number[], p: number): void {
  let i = points.length;
  while (i > 0 && points[i - 1]! > p) i--;
  if (i > 0 && points[i - 1] === p) return;
  points.splice(i, 0, p);
}

/** The base style of an element's or a front line's font style. */
export function fontBase(style: string): { bold: boolean; italic: boolean } {
  return { bold: style === 'bold' || style === 'bold-italic', italic: style === 'italic' || style === 'bold-italic' };
}
