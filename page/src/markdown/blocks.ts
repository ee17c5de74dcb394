// Block Markdown of materials: a small dialect that keeps whatever it does
// not recognise as literal text. A single line feed is a line break.
import { Budget, MarkdownBudget } from './budget';
import { parseInline, type Span } from './inline';
import { MANAGED_MARK } from '../materials/kinds';
import { assertDocumentText, DocumentSizeError } from '../storage/read-limit';

export type Align = 'center' | 'right';
export type ColumnAlign = 'left' | 'center' | 'right' | null;

export interface ListItem {
  spans: Span[];
  children: ListBlock[];
}

export interface ListBlock {
  kind: 'list';
  ordered: boolean;
  start: number;
  items: ListItem[];
}

export type Block =
  | { kind: 'managed'; text: string }
  | { kind: 'code'; lang: string | null; text: string }
  | { kind: 'heading'; level: number; align?: Align; spans: Span[] }
  | { kind: 'paragraph'; align?: Align; spans: Span[] }
  | ListBlock
  | { kind: 'quote'; spans: Span[] }
  | { kind: 'rule' }
  | { kind: 'table'; head: Span[][]; aligns: ColumnAlign[]; rows: Span[][][] };

export const ALIGN_MARKERS: Readonly<Record<string, Align>> = {
  '<!-- vorlandine:align=center -->': 'center',
  '<!-- vorlandine:align=right -->': 'right',
};

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;

/** `^ {0,3}(`{3,}|~{3,})\s*([^\s`]+)?\s*$`, read without retrying its white space at every length. */
function matchFence(line: string): [string, string, string | undefined] | null {
  const m = FENCE_OPEN.exec(line);
  if (!m) return null;
  const rest = line.slice(m[0].length).trim();
  if (rest !== '' && !/^[^\s`]+$/.test(rest)) return null;
  return [m[0], m[1]!, rest === '' ? undefined : rest];
}
const FENCE = { test: (line: string) => matchFence(line) !== null, exec: matchFence };
const RULE = /^ {0,3}([-*_])(?: *\1){2,}[ \t]*$/;
const HEADING = /^ {0,3}(#{1,6})\s+(.*)$/;
const QUOTE = /^ {0,3}> ?(.*)$/;
// A bare marker is an empty item: editors trim the space after it.
const ITEM = /^([ \t]*)([-*+]|\d{1,9}[.)])(?:[ \t]+(.*))?$/;

interface Item {
  indent: number;
  ordered: boolean;
  number: number;
  text: string;
}

function columns(ws: string): number {
  let n = 0;
  for (const c of ws) n += c === '\t' ? 4 : 1;
  return n;
}

function matchItem(line: string): Item | null {
  if (RULE.test(line)) return null;
  const m = ITEM.exec(line);
  if (!m) return null;
  const marker = m[2]!;
  const ordered = /\d/.test(marker);
  return { indent: columns(m[1]!), ordered, number: ordered ? parseInt(marker, 10) : 1, text: m[3] ?? '' };
}

const blank = (line: string) => line.trim() === '';

function isBlockStart(line: string): boolean {
  return (
    line.trim() === MANAGED_MARK ||
    HEADING.test(line) ||
    QUOTE.test(line) ||
    RULE.test(line) ||
    FENCE.test(line) ||
    // An empty item does not cut a paragraph short: a lone "-" under a line stays that line's.
    (matchItem(line)?.text ?? '') !== ''
  );
}

function splitRow(line: string): string[] {
  let t = line.trim();
  if (t.startsWith('|')) t = t.slice(1);
  if (t.endsWith('|') && !t.endsWith('\\|')) t = t.slice(0, -1);
  const cells: string[] = [];
  let cur = '';
  for (let i = 0; i < t.length; i++) {
    if (t[i] === '\\' && t[i + 1] === '|') {
      cur += '|';
      i++;
    } else if (t[i] === '|') {
      cells.push(cur.trim());
      cur = '';
    } else cur += t[i];
  }
  cells.push(cur.trim());
  return cells;
}

function isDelimiterRow(line: string | undefined): boolean {
  if (line === undefined || !line.includes('|')) return false;
  const lead = /^ */.exec(line)![0].length;
  if (line.trimStart().startsWith('|') && lead > 3) return false;
  const cells = line.trim().split('|');
  if (cells[0]!.trim() === '') cells.shift();
  if (cells.length < 2) return false;
  return cells.every((c, i) => (i < cells.length - 1 ? /^\s*:?-+:?\s*$/ : /^\s*:?-*:?\s*$/).test(c));
}

function columnAlign(cell: string): ColumnAlign {
  const starts = cell.startsWith(':');
  const ends = cell.endsWith(':');
  if (starts && ends) return 'center';
  if (ends) return 'right';
  if (starts) return 'left';
  return null;
}

class Reader {
  private i = 0;
  constructor(
    private readonly lines: string[],
    private readonly budget: Budget,
  ) {}

  private spans(text: string): Span[] {
    return parseInline(text, 0, this.budget);
  }

  read(): Block[] {
    const out: Block[] = [];
    const { lines } = this;
    while (this.i < lines.length) {
      const line = lines[this.i]!;
      this.budget.spend();
      if (line.trim() === MANAGED_MARK) {
        out.push({ kind: 'managed', text: line.trim() });
        this.i++;
      } else if (blank(line)) {
        this.i++;
      } else if (FENCE.test(line)) {
        out.push(this.code());
      } else if (RULE.test(line)) {
        out.push({ kind: 'rule' });
        this.i++;
      } else if (HEADING.test(line)) {
        out.push(this.heading(line));
        this.i++;
      } else if (QUOTE.test(line)) {
        const texts: string[] = [];
        while (this.i < lines.length && QUOTE.test(lines[this.i]!)) texts.push(QUOTE.exec(lines[this.i++]!)![1]!);
        out.push({ kind: 'quote', spans: this.spans(texts.join('\n').trim()) });
      } else if (line.includes('|') && isDelimiterRow(lines[this.i + 1])) {
        out.push(this.table());
      } else if (matchItem(line)) {
        out.push(this.list(matchItem(line)!.indent, 0));
      } else {
        const texts = [line.trim()];
        this.i++;
        while (this.i < lines.length && !blank(lines[this.i]!) && !isBlockStart(lines[this.i]!)) {
          texts.push(lines[this.i++]!.trim());
        }
        out.push({ kind: 'paragraph', spans: this.spans(texts.join('\n')) });
      }
    }
    return applyAlignment(out);
  }

  private code(): Block {
    const m = FENCE.exec(this.lines[this.i]!)!;
    const fence = m[1]!;
    this.i++;
    const body: string[] = [];
    while (this.i < this.lines.length) {
      const close = FENCE.exec(this.lines[this.i]!);
      if (close && !close[2] && close[1]![0] === fence[0] && close[1]!.length >= fence.length) {
        this.i++;
        break;
      }
      body.push(this.lines[this.i++]!);
    }
    return { kind: 'code', lang: m[2] ?? null, text: body.join('\n') };
  }

  private heading(line: string): Block {
    const m = HEADING.exec(line)!;
    let text = m[2]!.trim();
    // A closing run of "#" goes with the white space before it (read from the end: the pattern
    // `^(.*?)\s+#+$` retries every split of a long line).
    let k = text.length;
    while (k > 0 && text[k - 1] === '#') k--;
    if (k < text.length && k > 0 && /\s/.test(text[k - 1]!)) text = text.slice(0, k).trimEnd();
    return { kind: 'heading', level: m[1]!.length, spans: this.spans(text) };
  }

  private table(): Block {
    const head = splitRow(this.lines[this.i]!);
    const delim = splitRow(this.lines[this.i + 1]!);
    this.i += 2;
    this.budget.spend(head.length);
    const rows: Span[][][] = [];
    while (this.i < this.lines.length && !blank(this.lines[this.i]!) && this.lines[this.i]!.includes('|')) {
      const cells = splitRow(this.lines[this.i++]!);
      this.budget.spend(Math.max(cells.length, head.length));
      while (cells.length < head.length) cells.push('');
      rows.push(cells.map((c) => this.spans(c)));
    }
    return {
      kind: 'table',
      head: head.map((c) => this.spans(c)),
      aligns: head.map((_, k) => (delim[k] !== undefined ? columnAlign(delim[k]!) : null)),
      rows,
    };
  }

  private list(base: number, depth: number): ListBlock {
    Budget.depth(depth);
    const { lines } = this;
    const first = matchItem(lines[this.i]!)!;
    const list: ListBlock = { kind: 'list', ordered: first.ordered, start: first.number, items: [] };
    let texts: string[] = [];
    const finish = () => {
      const last = list.items[list.items.length - 1];
      if (last) last.spans = this.spans(texts.join('\n'));
    };
    while (this.i < lines.length) {
      const line = lines[this.i]!;
      if (blank(line)) {
        const next = lines[this.i + 1];
        const nextItem = next !== undefined ? matchItem(next) : null;
        if (nextItem && nextItem.indent >= base) {
          this.i++;
          continue;
        }
        break;
      }
      const item = matchItem(line);
      if (item) {
        if (item.indent < base) break;
        if (item.indent >= base + 2 && list.items.length > 0) {
          finish();
          const nested = this.list(item.indent, depth + 1);
          list.items[list.items.length - 1]!.children.push(nested);
          continue;
        }
        if (item.ordered !== list.ordered) break;
        finish();
        this.budget.spend();
        list.items.push({ spans: [], children: [] });
        texts = [item.text];
        this.i++;
        continue;
      }
      if (columns(/^[ \t]*/.exec(line)![0]) <= base || isBlockStart(line)) break;
      // A continuation line: its own line after a hard break, else joined with a space.
      const prev = texts[texts.length - 1] ?? '';
      const cont = line.trim();
      const slashes = /\\+$/.exec(prev)?.[0].length ?? 0;
      if (slashes % 2 === 1) {
        texts[texts.length - 1] = prev.slice(0, -1);
        texts.push(cont);
      } else if (/ {2,}$/.test(prev)) {
        texts[texts.length - 1] = prev.trimEnd();
        texts.push(cont);
      } else {
        // An item whose first line holds only its marker takes the next line as its first.
        texts[texts.length - 1] = prev.trim() === '' ? cont : `${prev.trimEnd()} ${cont}`;
      }
      this.i++;
    }
    finish();
    return list;
  }
}

function applyAlignment(blocks: Block[]): Block[] {
  const out: Block[] = [];
  for (let k = 0; k < blocks.length; k++) {
    const b = blocks[k]!;
    const next = blocks[k + 1];
    if (
      b.kind === 'paragraph' &&
      b.spans.length === 1 &&
      b.spans[0]!.kind === 'text' &&
      Object.prototype.hasOwnProperty.call(ALIGN_MARKERS, b.spans[0]!.text) &&
      next &&
      (next.kind === 'paragraph' || next.kind === 'heading')
    ) {
      next.align = ALIGN_MARKERS[b.spans[0]!.text]!;
      continue;
    }
    out.push(b);
  }
  return out;
}

/** The blocks of a Markdown text; too large or too deep a text is one code block. */
export function parseBlocks(text: string): Block[] {
  try {
    assertDocumentText(text);
    const lines = text.replace(/\r\n?/g, '\n').split('\n');
    return new Reader(lines, new Budget()).read();
  } catch (e) {
    if (e instanceof MarkdownBudget || e instanceof DocumentSizeError) return [{ kind: 'code', lang: null, text }];
    throw e;
  }
}
