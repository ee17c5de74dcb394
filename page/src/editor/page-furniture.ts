// The sheet furniture page view draws between the script's blocks: the rest of a sheet, its
// footer, the desk, the next sheet's margin and header, a re-printed cue, the front sheets.
// Every text here comes from the script or its front matter, so it is set as text, never markup.

import type { ElementFontStyle } from '../format/types';
import type { FrontMatterLine, HeaderText, StyleRun } from '../layout';

const el = (tag: string, className: string, text?: string): HTMLElement => {
  const node = document.createElement(tag);
  node.className = className;
  if (text) node.append(document.createTextNode(text));
  return node;
};

const lines = (n: number) => `calc(${n} * var(--fmt-line))`;

/** A header or footer row: three slots, left, centre and right, empty where the format has none. */
export function slotRow(kind: 'header' | 'footer', text: HeaderText | null): HTMLElement {
  const row = el('div', `pgchrome__${kind}`);
  for (const slot of ['left', 'center', 'right'] as const) row.append(el('span', `pgchrome__slot pgchrome__slot--${slot}`, text?.[slot] ?? ''));
  return row;
}

function chrome(): HTMLElement {
  const box = el('div', 'pgchrome');
  box.setAttribute('contenteditable', 'false');
  box.setAttribute('aria-hidden', 'true');
  return box;
}

function fill(rows: number): HTMLElement {
  const f = el('div', 'pgchrome__fill');
  f.style.height = lines(Math.max(0, rows));
  return f;
}

/** Bottom margin with the footer, the desk, the next top margin with the header. */
function sheetTurn(box: HTMLElement, footer: HeaderText | null, header: HeaderText | null): void {
  const bottom = el('div', 'pgchrome__botmargin');
  if (footer) bottom.append(slotRow('footer', footer));
  const top = el('div', 'pgchrome__topmargin');
  if (header) top.append(slotRow('header', header));
  box.append(bottom, el('div', 'pgchrome__band'), top);
}

export interface BreakFurniture {
  fillRows: number;
  footer: HeaderText | null;
  header: HeaderText | null;
  /** The engine's re-printed cue, already in its final case. */
  contd: string | null;
  /** Where the re-printed cue starts, in character cells from the block it is drawn inside. */
  contdShiftCh: number;
}

export function breakWidget(b: BreakFurniture): HTMLElement {
  const box = chrome();
  box.append(fill(b.fillRows));
  sheetTurn(box, b.footer, b.header);
  if (b.contd) {
    const cue = el('div', 'pl pl-character pgchrome__contd', b.contd);
    cue.style.marginLeft = `${b.contdShiftCh}ch`;
    box.append(cue);
  }
  return box;
}

export function lastWidget(fillRows: number, footer: HeaderText | null): HTMLElement {
  const box = chrome();
  box.append(fill(fillRows));
  if (footer) {
    const hang = el('div', 'pgchrome__lastfooter');
    hang.append(slotRow('footer', footer));
    box.append(hang);
  }
  return box;
}

export function firstHeaderWidget(header: HeaderText): HTMLElement {
  const box = chrome();
  const first = el('div', 'pgchrome__firstheader');
  first.append(slotRow('header', header));
  box.append(first);
  return box;
}

const STYLE_CLASSES: Record<ElementFontStyle, string> = {
  regular: '',
  italic: ' is-italic',
  bold: ' is-bold',
  'bold-italic': ' is-bold is-italic',
};

function runSpan(text: string, run: StyleRun | null): HTMLElement | Text {
  if (!run) return document.createTextNode(text);
  const span = el('span', 'frontsheet__run', text);
  if (run.bold) span.style.fontWeight = '700';
  if (run.italic) span.style.fontStyle = 'italic';
  if (run.underline) span.style.textDecoration = 'underline';
  return span;
}

/** One line of a front sheet at its engine row and left edge, split at its style runs. */
export function frontLine(line: FrontMatterLine, leftCh: number): HTMLElement {
  const div = el('div', `frontsheet__line${STYLE_CLASSES[line.fontStyle]}`);
  div.style.top = lines(line.row);
  div.style.left = `${leftCh}ch`;
  div.dataset.frontParagraph = line.paragraphId;
  const runs = (line.runs ?? []).filter((r) => r.end > r.start).sort((a, b) => a.start - b.start);
  let at = 0;
  for (const r of runs) {
    if (r.start > at) div.append(runSpan(line.text.slice(at, r.start), null));
    div.append(runSpan(line.text.slice(Math.max(at, r.start), r.end), r));
    at = Math.max(at, r.end);
  }
  if (at < line.text.length) div.append(runSpan(line.text.slice(at), null));
  return div;
}

export interface SheetActions {
  onTitlePageClick?: (() => void) | null;
  onCharactersPageOpen?: ((paragraphId: string | null) => void) | null;
}

/** A front sheet (title, characters, setting) with its lines, then the turn to the next sheet. */
export function frontSheetWidget(
  kind: string,
  sheetLines: readonly { line: FrontMatterLine; leftCh: number }[],
  rows: number,
  actions: SheetActions,
  after: { footer: HeaderText | null; header: HeaderText | null },
): HTMLElement {
  const box = chrome();
  const sheet = el('div', kind === 'title' ? 'titlesheet' : 'frontsheet');
  sheet.dataset.frontKind = kind;
  sheet.style.height = lines(rows);
  for (const { line, leftCh } of sheetLines) sheet.append(frontLine(line, leftCh));
  const title = actions.onTitlePageClick;
  const cast = actions.onCharactersPageOpen;
  if (kind === 'title' && title) {
    sheet.classList.add('titlesheet--editable');
    sheet.title = 'Edit title page';
    sheet.addEventListener('mousedown', (e) => {
      e.preventDefault();
      title();
    });
  } else if (kind === 'characters' && cast) {
    sheet.classList.add('frontsheet--editable');
    sheet.title = 'Double-click to edit the characters';
    // The second press of a double click would select a word.
    sheet.addEventListener('mousedown', (e) => {
      if (e.detail > 1) e.preventDefault();
    });
    sheet.addEventListener('dblclick', (e) => {
      const hit = (e.target as HTMLElement | null)?.closest<HTMLElement>('[data-front-paragraph]');
      cast(hit?.dataset.frontParagraph ?? null);
    });
  }
  box.append(sheet);
  sheetTurn(box, after.footer, after.header);
  return box;
}

/** The sheets that carry front matter on numbered pages, each down to its body, with the turns between. */
export function introWidget(
  sheets: readonly { lines: readonly { line: FrontMatterLine; leftCh: number }[]; rows: number; turn: { footer: HeaderText | null; header: HeaderText | null } | null }[],
): HTMLElement {
  const box = chrome();
  for (const s of sheets) {
    const sheet = el('div', 'frontsheet frontsheet--intro');
    sheet.style.height = lines(s.rows);
    for (const { line, leftCh } of s.lines) sheet.append(frontLine(line, leftCh));
    box.append(sheet);
    if (s.turn) sheetTurn(box, s.turn.footer, s.turn.header);
  }
  return box;
}
