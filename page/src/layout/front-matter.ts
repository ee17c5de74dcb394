// The title page, characters page and setting laid out on the body's
// character grid: unnumbered front sheets, or a compact inline opening that
// the engine puts at the top of page 1.
import type { FrontMatter } from '../fountain/document';
import { charAdvanceIn, charsPerLine, linePitchIn, maxLinesPerPage, pageSizeIn, textBlockWidthIn } from '../format/geometry';
import type { ElementAlign, ElementFontStyle, FormatSpec } from '../format/types';
import { cellsOf } from './cells';
import { toDoc, type Node } from '../markdown/doc';
import { fieldText } from './field-text';
import { upperSameLength, wrapText, type StyleRun } from './prepare';


export type FrontSheetKind = 'title' | 'characters' | 'setting';

export interface FrontMatterLine {
  text: string;
  runs?: StyleRun[];
  row: number;
  xIn: number;
  fontStyle: ElementFontStyle;
  align: ElementAlign;
  paragraphId: string;
  role: 'heading' | 'paragraph' | 'cast';
  source?: { text: string; runs: StyleRun[]; gapRows: number };
}

export interface FrontMatterPage {
  kind: FrontSheetKind;
  lines: FrontMatterLine[];
}

export interface OpeningParagraph {
  text: string;
  heading: boolean;
  align: ElementAlign;
  runs: StyleRun[];
}

interface Paragraph {
  text: string;
  id: string;
  role: FrontMatterLine['role'];
  align: ElementAlign;
  fontStyle: ElementFontStyle;
  gap: number;
  keep?: boolean;
  runs?: StyleRun[];
}

const blank = (s: string | undefined | null) => !s || s.trim() === '';

class Sheets {
  readonly pages: FrontMatterPage[] = [];
  private page: FrontMatterPage | null = null;
  row = 0;
  readonly capacity: number;
  private readonly cpl: number;
  private readonly advance: number;
  private readonly width: number;

  constructor(private readonly spec: FormatSpec) {
    this.capacity = Math.max(1, maxLinesPerPage(spec));
    this.width = textBlockWidthIn(spec);
    this.cpl = charsPerLine(spec, this.width);
    this.advance = charAdvanceIn(spec);
  }

  get fm() {
    return this.spec.frontMatter;
  }

  titleRow(): number {
    return (pageSizeIn(this.spec).heightIn * this.fm.titleTopFraction - this.spec.page.margins.top) / linePitchIn(this.spec);
  }

  start(kind: FrontSheetKind, row = this.fm.sectionTopRows): void {
    this.page = { kind, lines: [] };
    this.pages.push(this.page);
    this.row = Math.min(Math.max(row, 0), this.capacity - 1);
  }

  lineCount(text: string): number {
    return wrapText(text, this.cpl).length;
  }

  place(p: Paragraph): void {
    if (blank(p.text)) return;
    const page = this.page!;
    const lines = wrapText(p.text, this.cpl);
    const wanted = lines.length + (p.role === 'heading' && p.keep ? this.fm.headingGapRows + 1 : 0);
    if (page.lines.length > 0) {
      const fresh = this.capacity - Math.min(this.capacity - 1, this.fm.sectionTopRows);
      if (this.row + p.gap + wanted > this.capacity && wanted <= fresh) this.start(page.kind);
      else this.row += p.gap;
    }
    const runs = p.runs ?? [];
    lines.forEach((l, k) => {
      if (this.row + 1 > this.capacity && this.page!.lines.length > 0) this.start(this.page!.kind);
      this.row = Math.min(this.row, this.capacity - 1);
      const text = p.text.slice(l.start, l.end).replace(/\s+$/, '');
      const line: FrontMatterLine = {
        text,
        row: this.row,
        xIn: this.x(p.align, cellsOf(text)),
        fontStyle: p.fontStyle,
        align: p.align,
        paragraphId: p.id,
        role: p.role,
      };
      const clipped = clipRuns(runs, l.start, l.start + text.length);
      if (clipped.length) line.runs = clipped;
      if (k === 0) line.source = { text: p.text, runs, gapRows: p.gap };
      this.page!.lines.push(line);
      this.row += 1;
    });
  }

  private x(align: ElementAlign, chars: number): number {
    const room = this.width - chars * this.advance;
    if (align === 'center') return Math.max(0, room / 2);
    if (align === 'right') return Math.max(0, room);
    return 0;
  }

  prose(kind: FrontSheetKind, markdown: string | undefined, separate: boolean): void {
    if (blank(markdown)) return;
    if (separate) this.start(kind, kind === 'title' ? this.titleRow() : this.fm.sectionTopRows);
    openingParagraphs(markdown!).forEach((para, i) =>
      this.place({
        text: para.text,
        id: `${kind}-prose-${i}`,
        role: para.heading ? 'heading' : 'paragraph',
        align: para.align,
        fontStyle: para.heading ? this.fm.headingFontStyle : this.fm.bodyFontStyle,
        gap: i > 0 ? this.fm.fieldGapRows : 0,
        keep: para.heading,
        runs: para.runs,
      }),
    );
  }

  done(): FrontMatterPage[] {
    return this.pages.filter((p) => p.lines.length > 0);
  }
}

export function clipRuns(runs: readonly StyleRun[], from: number, to: number): StyleRun[] {
  const out: StyleRun[] = [];
  for (const r of runs) {
    const s = Math.max(r.start, from);
    const e = Math.min(r.end, to);
    if (s < e) out.push({ ...r, start: s - from, end: e - from });
  }
  return out;
}

function byLine(fm: FrontMatter): string {
  const authors = fm.authors ?? [];
  if (!blank(fm.credit)) return fm.credit!;
  return authors.some((a) => !blank(a)) ? 'by' : '';
}

const SETTING_FIELDS = [
  ['setting', 'SETTING', 'Setting'],
  ['time', 'TIME', 'Time'],
  ['place', 'PLACE', 'Place'],
] as const;

export function paginateFrontMatter(frontMatter: FrontMatter | null | undefined, spec: FormatSpec): FrontMatterPage[] {
  if (!frontMatter || spec.frontMatter.placement === 'inline') return [];
  const s = new Sheets(spec);
  const fm = spec.frontMatter;
  const f = frontMatter;
  // Title.
  if (!blank(f.titlePage)) s.prose('title', f.titlePage, true);
  else if (!blank(f.title)) {
    s.start('title', s.titleRow());
    const center = (value: string, id: string, gap: number, role: Paragraph['role'] = 'paragraph', fontStyle = fm.bodyFontStyle) =>
      s.place({ ...fieldText(value, id === 'title'), id, role, align: 'center', fontStyle, gap });
    center(f.title!, 'title', 0, 'heading', fm.titleFontStyle);
    center(byLine(f), 'credit', fm.titleGapRows);
    center((f.authors ?? []).join(', '), 'authors', fm.titleGapRows);
    const items: Paragraph[] = [];
    const contact = f.contact ?? [];
    let blanks = 0;
    contact.forEach((line, i) => {
      if (blank(line)) {
        blanks++;
        return;
      }
      items.push({ ...fieldText(line), id: `contact-${i}`, role: 'paragraph', align: fm.contactAlign, fontStyle: fm.bodyFontStyle, gap: blanks });
      blanks = 0;
    });
    if (!blank(f.draftDate)) {
      const gap = items.length ? blanks + fm.fieldGapRows : 0;
      items.push({ ...fieldText(f.draftDate!), id: 'draft-date', role: 'paragraph', align: fm.contactAlign, fontStyle: fm.bodyFontStyle, gap });
    }
    const height = items.reduce((n, it) => n + s.lineCount(it.text) + it.gap, 0);
    if (height !== 0) {
      // At the foot of the sheet, never closer than the gap to the authors.
      s.row = Math.max(s.row + fm.titleContactGapRows, s.capacity - fm.contactBottomRows - height);
      for (const it of items) s.place(it);
    }
  }
  const notesFirst = f.openingNotesBeforeCharacters === true && !blank(f.openingNotes);
  if (notesFirst) s.prose('setting', f.openingNotes, true);
  // Characters.
  if (!blank(f.charactersPage)) s.prose('characters', f.charactersPage, true);
  else if ((f.characters ?? []).length > 0) {
    s.start('characters');
    s.place({ text: 'CHARACTERS', id: 'characters-heading', role: 'heading', align: 'center', fontStyle: fm.headingFontStyle, gap: 0, keep: true });
    (f.characters ?? []).forEach((c, i) =>
      s.place({
        text: upperSameLength(c.name) + (c.description ? ` — ${c.description}` : ''),
        id: `cast-${i}`,
        role: 'cast',
        align: 'left',
        fontStyle: fm.bodyFontStyle,
        gap: i === 0 ? fm.headingGapRows : fm.castGapRows,
      }),
    );
  }
  // Setting.
  if (!notesFirst && !blank(f.openingNotes)) s.prose('setting', f.openingNotes, true);
  else if (!notesFirst && SETTING_FIELDS.some(([k]) => !blank(f[k]))) {
    s.start('setting');
    for (const [k, label] of SETTING_FIELDS) {
      if (blank(f[k])) continue;
      s.place({ text: label, id: `${label}-heading`, role: 'heading', align: 'left', fontStyle: fm.headingFontStyle, gap: fm.fieldGapRows, keep: true });
      s.place({ text: f[k]!, id: label, role: 'paragraph', align: 'left', fontStyle: fm.bodyFontStyle, gap: 0 });
    }
  }
  return s.done();
}

/** The compact opening of an inline format, one entry per numbered page it occupies. */
export function inlineOpening(frontMatter: FrontMatter | null | undefined, spec: FormatSpec): FrontMatterPage[] {
  if (!frontMatter) return [];
  const s = new Sheets(spec);
  const fm = spec.frontMatter;
  const f = frontMatter;
  const para = (value: string, id: string, gap: number, role: Paragraph['role'] = 'paragraph', fontStyle = fm.bodyFontStyle) =>
    s.place({ ...fieldText(value, id === 'title'), id, role, align: 'left', fontStyle, gap });
  s.start('title');
  if (!blank(f.titlePage)) s.prose('title', f.titlePage, false);
  else {
    if (!blank(f.title)) para(f.title!, 'title', 0, 'heading', fm.titleFontStyle);
    const by = [byLine(f), (f.authors ?? []).join(', ')].filter((t) => !blank(t)).join(' ');
    para(by, 'authors', fm.titleGapRows);
    if (!blank(f.draftDate)) para(f.draftDate!, 'draft-date', 0);
    (f.contact ?? []).forEach((line, i) => para(line, `contact-${i}`, 0));
  }
  const notesFirst = f.openingNotesBeforeCharacters === true && !blank(f.openingNotes);
  if (notesFirst) s.prose('setting', f.openingNotes, false);
  if (!blank(f.charactersPage)) s.prose('characters', f.charactersPage, false);
  else if ((f.characters ?? []).length > 0) {
    const cast = f.characters!.map((c) => c.name + (c.description ? ` (${c.description})` : '')).join(', ');
    para(`Characters: ${cast}`, 'characters', fm.fieldGapRows);
  }
  if (!notesFirst && !blank(f.openingNotes)) s.prose('setting', f.openingNotes, false);
  else if (!notesFirst) {
    for (const [k, , label] of SETTING_FIELDS) if (!blank(f[k])) para(`${label}: ${f[k]}`, label, 0);
  }
  return s.done();
}

export function openingParagraphs(markdown: string): OpeningParagraph[] {
  const out: OpeningParagraph[] = [];
  const inline = (node: Node, prefix: string, heading: boolean) => {
    let text = prefix;
    const runs: StyleRun[] = [];
    const walk = (nodes: Node[]) => {
      for (const n of nodes) {
        if (n.type === 'hardBreak') text += '\n';
        else if (n.type === 'text' && n.text) {
          const marks = n.marks ?? [];
          runs.push({
            start: text.length,
            end: text.length + n.text.length,
            bold: marks.some((m) => m.type === 'bold'),
            italic: marks.some((m) => m.type === 'italic'),
            underline: false,
          });
          text += n.text;
        } else if (n.content) walk(n.content);
      }
    };
    walk(node.content ?? []);
    const a = node.attrs?.['textAlign'];
    out.push({ text, heading, align: a === 'center' || a === 'right' ? a : 'left', runs });
  };
  const block = (node: Node, prefix: string) => {
    if (node.type === 'paragraph' || node.type === 'codeBlock') inline(node, prefix, false);
    else if (node.type === 'heading') inline(node, prefix, true);
    else if (node.type === 'bulletList' || node.type === 'orderedList') {
      const start = Number(node.attrs?.['start'] ?? 1);
      (node.content ?? []).forEach((item, i) => {
        const mark = node.type === 'bulletList' ? '• ' : `${start + i}. `;
        (item.content ?? []).forEach((child, k) => block(child, k === 0 ? mark : ''));
      });
    } else blocks(node.content ?? []);
  };
  const blocks = (nodes: Node[]) => {
    let skipping = false;
    for (const n of nodes) {
      // The app-maintained section is not part of the page.
      if (n.type === 'managedMarker') skipping = true;
      else if (n.type === 'heading') skipping = false;
      if (!skipping) block(n, '');
    }
  };
  blocks(toDoc(markdown).content ?? []);
  return out;
}
