// What a change of the format did on paper: which lines stand somewhere new, and each page said
// in words, for the writer who cannot see the preview.
import type { BlockType } from '../../../fountain/document';
import { linePitchIn } from '../../../format/geometry';
import type { FormatSpec } from '../../../format/types';
import { sourceIndexOf, type LayoutLine, type LayoutPage, type LayoutResult } from '../../../layout/paginate';
import { ELEMENT_LABELS, listInWords } from './draft';

const labelOf = (kind: string) => (ELEMENT_LABELS as Record<string, string>)[kind] ?? kind;

/** A line's identity across two layouts; a line whose wrap changed is a new line. */
export function lineKey(page: LayoutPage, line: LayoutLine): string {
  return line.kind === 'contd' ? `contd@${page.pageNumber}` : `${sourceIndexOf(page, line)}:${line.start}`;
}

export interface Moves {
  lines: ReadonlySet<string>;
  elements: BlockType[];
}

export const NO_MOVES: Moves = { lines: new Set(), elements: [] };

interface Spot {
  page: number;
  x: number;
  y: number;
}

function spots(layout: LayoutResult, spec: FormatSpec): Map<string, Spot> {
  const pitch = linePitchIn(spec);
  const out = new Map<string, Spot>();
  layout.pages.forEach((page, i) => {
    for (const line of page.lines) {
      if (line.text === '') continue;
      out.set(lineKey(page, line), { page: i, x: spec.page.margins.left + line.xIn, y: spec.page.margins.top + line.row * pitch });
    }
  });
  return out;
}

export function movedLines(before: { layout: LayoutResult; spec: FormatSpec } | null, after: { layout: LayoutResult; spec: FormatSpec }): Moves {
  if (!before) return NO_MOVES;
  const was = spots(before.layout, before.spec);
  const now = spots(after.layout, after.spec);
  const lines = new Set<string>();
  const elements: BlockType[] = [];
  after.layout.pages.forEach((page) => {
    for (const line of page.lines) {
      if (line.text === '') continue;
      const key = lineKey(page, line);
      const a = was.get(key);
      const b = now.get(key)!;
      if (a && a.page === b.page && Math.abs(a.x - b.x) <= 1e-6 && Math.abs(a.y - b.y) <= 1e-6) continue;
      lines.add(key);
      if (!elements.includes(line.type)) elements.push(line.type);
    }
  });
  return { lines, elements };
}

function slotsInWords(text: { left?: string; center?: string; right?: string }): string {
  return (['left', 'center', 'right'] as const)
    .filter((s) => text[s])
    .map((s) => `${s}: ${text[s]!}`)
    .join(', ');
}

/** A page's text alternative. */
export function describePage(page: LayoutPage, total: number, spec: FormatSpec): string {
  const parts = [`Page ${page.pageNumber} of ${total}`];
  if (page.intro && page.intro.length > 0) parts.push('Opening title and script details');
  if (page.header && slotsInWords(page.header)) parts.push(`Header ${slotsInWords(page.header)}`);
  const seen = new Set<string>();
  for (const line of page.lines) {
    if (line.text === '' || line.kind === 'contd' || seen.has(line.type)) continue;
    seen.add(line.type);
    const label = labelOf(line.type);
    const align = spec.elements[line.type].align;
    if (align === 'center') parts.push(`${label} centered`);
    else if (align === 'right') parts.push(`${label} right-aligned`);
    else {
      const x = Math.round((spec.page.margins.left + line.xIn) * 10) / 10;
      parts.push(`${label} at ${x} ${x === 1 ? 'inch' : 'inches'} from the left edge`);
    }
  }
  const contd = page.lines.find((l) => l.text !== '')?.kind === 'contd' ? page.lines.find((l) => l.text !== '')!.text : null;
  if (contd) parts.push(`Continues ${contd}`);
  if (page.footer && slotsInWords(page.footer)) parts.push(`Footer ${slotsInWords(page.footer)}`);
  return `${parts.join('. ')}.`;
}

const pagesInWords = (n: number) => (n === 1 ? '1 page' : `${n} pages`);

/** What a change did, said once the writer pauses. */
export function describeMoves(moves: Moves, pageCount: number, pagesBefore: number): string {
  const labels = [...new Set(moves.elements.map(labelOf))];
  const what =
    labels.length === 0 ? 'Nothing moved. ' : labels.length > 4 ? 'Most of the page moved. ' : `${listInWords(labels)} moved. `;
  const count = pageCount === pagesBefore ? `${pagesInWords(pageCount)}.` : `${pagesInWords(pageCount)}, was ${pagesBefore}.`;
  return what + count;
}
