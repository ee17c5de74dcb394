// The bridge between Markdown text and the prose editor's document. Meaning
// round-trips, formatting normalises: text is written back only on a real edit.
import { ALIGN_MARKERS, parseBlocks, type Block, type ListBlock } from './blocks';
import type { Span } from './inline';

export interface Mark {
  type: string;
  attrs?: Record<string, unknown>;
}

export interface Node {
  type: string;
  attrs?: Record<string, unknown>;
  content?: Node[];
  text?: string;
  marks?: Mark[];
}

// One fixed order, so that equal mark sets compare and join.
const MARK_ORDER = ['link', 'bold', 'italic', 'code'];

function sameMarks(a: Mark[] | undefined, b: Mark[] | undefined): boolean {
  return JSON.stringify(a ?? []) === JSON.stringify(b ?? []);
}

function inlineNodes(spans: Span[]): Node[] {
  const out: Node[] = [];
  const walk = (list: Span[], marks: Mark[]) => {
    for (const s of list) {
      switch (s.kind) {
        case 'text':
        case 'code': {
          const all = s.kind === 'code' ? [...marks, { type: 'code' }] : marks;
          addText(out, s.text, all);
          break;
        }
        case 'break':
          out.push({ type: 'hardBreak' });
          break;
        case 'strong':
          walk(s.spans, withMark(marks, { type: 'bold' }));
          break;
        case 'em':
          walk(s.spans, withMark(marks, { type: 'italic' }));
          break;
        case 'link':
          walk(s.spans, withMark(marks, { type: 'link', attrs: { href: s.href } }));
          break;
      }
    }
  };
  walk(spans, []);
  return out;
}

function withMark(marks: Mark[], mark: Mark): Mark[] {
  const rest = marks.filter((m) => m.type !== mark.type);
  return [...rest, mark].sort((a, b) => MARK_ORDER.indexOf(a.type) - MARK_ORDER.indexOf(b.type));
}

function addText(out: Node[], text: string, marks: Mark[]): void {
  if (text === '') return;
  const sorted = [...marks].sort((a, b) => MARK_ORDER.indexOf(a.type) - MARK_ORDER.indexOf(b.type));
  const last = out[out.length - 1];
  if (last && last.type === 'text' && sameMarks(last.marks, sorted.length ? sorted : undefined)) {
    last.text += text;
    return;
  }
  const node: Node = { type: 'text', text };
  if (sorted.length) node.marks = sorted;
  out.push(node);
}

function paragraph(spans: Span[], attrs?: Record<string, unknown>): Node {
  const node: Node = { type: 'paragraph' };
  if (attrs && Object.keys(attrs).length) node.attrs = attrs;
  const content = inlineNodes(spans);
  if (content.length) node.content = content;
  return node;
}

function listNode(list: ListBlock): Node {
  const items = list.items.map((item) => ({
    type: 'listItem',
    content: [paragraph(item.spans), ...withContinues(item.children.map(listNode))],
  }));
  if (!list.ordered) return { type: 'bulletList', content: items };
  return { type: 'orderedList', attrs: { start: list.start }, content: items };
}

/** A numbered list that carries on where the one before it ended. */
function withContinues(nodes: Node[]): Node[] {
  let endOfPrevious: number | null = null;
  for (const n of nodes) {
    if (n.type !== 'orderedList') continue;
    const start = n.attrs!['start'] as number;
    if (endOfPrevious !== null && start === endOfPrevious) n.attrs!['continues'] = true;
    endOfPrevious = start + (n.content?.length ?? 0);
  }
  return nodes;
}

function blockNode(b: Block): Node {
  switch (b.kind) {
    case 'managed':
      return { type: 'managedMarker', attrs: { source: b.text } };
    case 'paragraph':
      return paragraph(b.spans, b.align ? { textAlign: b.align } : undefined);
    case 'heading': {
      const node = paragraph(b.spans);
      node.type = 'heading';
      node.attrs = { level: Math.min(b.level, 6), ...(b.align ? { textAlign: b.align } : {}) };
      return node;
    }
    case 'quote':
      return { type: 'blockquote', content: [paragraph(b.spans)] };
    case 'rule':
      return { type: 'horizontalRule' };
    case 'code': {
      const node: Node = { type: 'codeBlock', attrs: { language: b.lang } };
      if (b.text !== '') node.content = [{ type: 'text', text: b.text }];
      return node;
    }
    case 'list':
      return listNode(b);
    case 'table': {
      const row = (cells: Span[][], cellType: string): Node => ({
        type: 'tableRow',
        content: cells.map((c, k) => ({
          type: cellType,
          attrs: { align: b.aligns[k] ?? null },
          content: [paragraph(c)],
        })),
      });
      return { type: 'table', content: [row(b.head, 'tableHeader'), ...b.rows.map((r) => row(r, 'tableCell'))] };
    }
  }
}

export function toDoc(markdown: string): Node {
  const content = withContinues(parseBlocks(markdown).map(blockNode));
  return { type: 'doc', content: content.length ? content : [{ type: 'paragraph' }] };
}

// ---- back to text ----

const isAlnum = (c: string | undefined) => c !== undefined && /[\p{L}\p{N}]/u.test(c);

function markKey(m: Mark): string {
  return m.type === 'link' ? `link:${String(m.attrs?.['href'] ?? '')}` : m.type;
}

function plainOf(nodes: Node[]): string {
  return nodes.map((n) => (n.type === 'text' ? n.text ?? '' : n.type === 'hardBreak' ? '\n' : '')).join('');
}

/** For each position, whether the first "]" from there on is directly followed by "(". */
function linkAhead(plain: string): Uint8Array {
  const out = new Uint8Array(plain.length + 1);
  for (let g = plain.length - 1; g >= 0; g--) {
    out[g] = plain[g] === ']' ? (plain[g + 1] === '(' ? 1 : 0) : out[g + 1]!;
  }
  return out;
}

function escapeText(text: string, plain: string, at: number, ahead: Uint8Array): string {
  let out = '';
  for (let k = 0; k < text.length; k++) {
    const c = text[k]!;
    const g = at + k;
    if (c === '\\') out += '\\\\';
    else if (c === '*' || c === '`') out += `\\${c}`;
    else if (c === '_') out += isAlnum(plain[g - 1]) && isAlnum(plain[g + 1]) ? '_' : '\\_';
    else if (c === ']' && plain[g + 1] === '(') out += '\\]';
    // A bracket run that would read back as a link destination.
    else if (c === '[' && ahead[g + 1] === 1) out += '\\[';
    else out += c;
  }
  return out;
}

function codeSpan(text: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((r) => r.length));
  const fence = '`'.repeat(longest + 1);
  // Padding keeps a backtick or a final backslash off the fences; the reader
  // strips one space from each end only when both are there.
  const pad =
    text.startsWith('`') || text.endsWith('`') || text.endsWith('\\') || (text.startsWith(' ') && text.endsWith(' '))
      ? ' '
      : '';
  return `${fence}${pad}${text}${pad}${fence}`;
}

function joinEqualRuns(nodes: Node[]): Node[] {
  const out: Node[] = [];
  for (const n of nodes) {
    const last = out[out.length - 1];
    if (n.type === 'text' && last?.type === 'text' && sameMarks(last.marks, n.marks)) {
      out[out.length - 1] = { ...last, text: (last.text ?? '') + (n.text ?? '') };
    } else out.push(n);
  }
  return out;
}

/** Inline content as Markdown, with "\n" where the writer broke a line. */
function inlineText(content: Node[]): string {
  const nodes = joinEqualRuns(content);
  const plain = plainOf(nodes);
  const ahead = linkAhead(plain);
  let out = '';
  let at = 0;
  const stack: { key: string; close: string; openedAt: number }[] = [];
  const closeTo = (depth: number) => {
    while (stack.length > depth) {
      const top = stack.pop()!;
      // A closing delimiter sits against its text: trailing white space moves outside.
      let cut = out.length;
      while (cut > top.openedAt && /\s/.test(out[cut - 1]!)) cut--;
      const trail = out.slice(cut);
      const body = out.slice(0, out.length - trail.length);
      out = body.length > top.openedAt ? body + top.close + trail : out + top.close;
    }
  };
  for (let n = 0; n < nodes.length; n++) {
    const node = nodes[n]!;
    if (node.type === 'hardBreak') {
      closeTo(0);
      out += '\n';
      at += 1;
      continue;
    }
    if (node.type !== 'text' || !node.text) continue;
    const marks = (node.marks ?? []).filter((m) => m.type !== 'code');
    const isCode = (node.marks ?? []).some((m) => m.type === 'code');
    const keys = marks.map(markKey);
    let keep = 0;
    while (keep < stack.length && keys.includes(stack[keep]!.key)) keep++;
    closeTo(keep);
    let text = node.text;
    const toOpen = MARK_ORDER.filter((t) => t !== 'code')
      .flatMap((t) => marks.filter((m) => m.type === t))
      .filter((m) => !stack.some((s) => s.key === markKey(m)));
    if (toOpen.length && !isCode) {
      // An opener must touch its text, so leading white space stays outside.
      const lead = /^\s+/.exec(text)?.[0] ?? '';
      if (lead && lead.length < text.length) {
        out += lead;
        text = text.slice(lead.length);
        at += lead.length;
      }
    }
    for (const m of toOpen) {
      if (m.type === 'link') {
        out += '[';
        stack.push({ key: markKey(m), close: `](${String(m.attrs?.['href'] ?? '')})`, openedAt: out.length });
      } else if (m.type === 'bold') {
        out += '**';
        stack.push({ key: 'bold', close: '**', openedAt: out.length });
      } else {
        // An underscore pair only opens and closes away from letters and other underscores.
        const against = (c: string | undefined) => isAlnum(c) || c === '_';
        const delim = against(out[out.length - 1]) || against(nextPlainAfterItalic(nodes, n)) ? '*' : '_';
        out += delim;
        stack.push({ key: 'italic', close: delim, openedAt: out.length });
      }
    }
    out += isCode ? codeSpan(text) : escapeText(text, plain, at, ahead);
    at += text.length;
  }
  closeTo(0);
  return out;
}

/** The first character of the next text without italic, looking past breaks and italic text. */
function nextPlainAfterItalic(nodes: Node[], from: number): string | undefined {
  for (let k = from; k < nodes.length; k++) {
    const n = nodes[k]!;
    if (n.type === 'hardBreak') continue;
    if (n.type !== 'text') return undefined;
    const marks = n.marks ?? [];
    if (marks.some((m) => m.type === 'italic')) continue;
    // A mark that opens here stands between the closer and the text.
    const before = k > from ? (nodes[k - 1]!.marks ?? []) : [];
    if (marks.some((m) => m.type === 'code')) return '`';
    if (marks.some((m) => m.type === 'link' && !before.some((b) => markKey(b) === markKey(m)))) return '[';
    if (marks.some((m) => m.type === 'bold') && !before.some((b) => b.type === 'bold')) return '*';
    return n.text?.[0];
  }
  return undefined;
}

function escapeLineStart(line: string): string {
  let m = /^(\s{0,3})(#{1,6}(?=\s|$)|-(?=\s|$)|\+(?=\s|$)|>|~{3,})/.exec(line);
  if (m) return `${m[1]}\\${line.slice(m[1]!.length)}`;
  m = /^(\s{0,3}\d{1,9})([.)](?:\s|$))/.exec(line);
  if (m) return `${m[1]}\\${line.slice(m[1]!.length)}`;
  m = /^(\s{0,3})([-_])(?:\s*\2){2,}\s*$/.exec(line);
  if (m) return `${m[1]}\\${line.slice(m[1]!.length)}`;
  return line;
}

function alignMarker(node: Node): string | null {
  const a = node.attrs?.['textAlign'];
  if (a !== 'center' && a !== 'right') return null;
  return Object.keys(ALIGN_MARKERS).find((k) => ALIGN_MARKERS[k] === a)!;
}

function listText(node: Node): string {
  const ordered = node.type === 'orderedList';
  const start = ordered ? Number(node.attrs?.['start'] ?? 1) : 1;
  const lines: string[] = [];
  (node.content ?? []).forEach((item, idx) => {
    const marker = ordered ? `${start + idx}. ` : '- ';
    const pad = ' '.repeat(marker.length);
    const own: string[] = [];
    const rest: string[] = [];
    let inText = true;
    for (const child of item.content ?? []) {
      if (inText && child.type === 'paragraph') {
        const paraLines = inlineText(child.content ?? []).split('\n');
        own.push(...paraLines.map((l, k) => (k === 0 ? l : escapeLineStart(l))));
        continue;
      }
      inText = false;
      const text = child.type === 'bulletList' || child.type === 'orderedList' ? listText(child) : blockText(child, false);
      rest.push(...text.split('\n'));
    }
    while (own.length > 1 && own[own.length - 1] === '') own.pop();
    const first = own.length ? own : [''];
    const broken = first.map((l, k) => (k < first.length - 1 ? `${l}\\` : l));
    lines.push(broken[0] === '' ? marker.trimEnd() : marker + broken[0]!, ...broken.slice(1).map((l) => pad + l));
    lines.push(...rest.map((l) => (l === '' ? '' : pad + l)));
  });
  return lines.join('\n');
}

function cellText(cell: Node): string {
  return (cell.content ?? [])
    .map((p) => inlineText((p.content ?? []).map((n) => (n.type === 'hardBreak' ? { type: 'text', text: ' ' } : n))))
    .join(' ')
    .replace(/\|/g, '\\|');
}

function tableText(node: Node): string {
  const rows = (node.content ?? []).map((r) => (r.content ?? []).map(cellText));
  const head = node.content?.[0]?.content ?? [];
  const width = Math.max(1, ...rows.map((r) => r.length));
  const delim = Array.from({ length: width }, (_, k) => {
    const a = head[k]?.attrs?.['align'];
    return a === 'center' ? ':---:' : a === 'right' ? '---:' : a === 'left' ? ':---' : '---';
  });
  const line = (cells: string[]) => `| ${[...cells, ...Array(width - cells.length).fill('')].join(' | ')} |`;
  const [first, ...others] = rows;
  return [line(first ?? []), line(delim), ...others.map(line)].join('\n');
}

function codeBlockText(node: Node): string {
  const text = (node.content ?? []).map((n) => n.text ?? '').join('');
  // A longer fence keeps a line of backticks inside the code from closing it.
  const inner = Math.max(0, ...(text.match(/^ {0,3}`{3,}/gm) ?? []).map((r) => r.trim().length));
  const fence = '`'.repeat(Math.max(3, inner + 1));
  const lang = node.attrs?.['language'];
  return `${fence}${typeof lang === 'string' ? lang : ''}\n${text}\n${fence}`;
}

function blockText(node: Node, topLevel: boolean): string {
  switch (node.type) {
    case 'managedMarker':
      return String(node.attrs?.['source'] ?? '');
    case 'paragraph': {
      const text = inlineText(node.content ?? []);
      const body = topLevel ? text.split('\n').map(escapeLineStart).join('\n') : text;
      const marker = alignMarker(node);
      return marker && text.trim() !== '' ? `${marker}\n\n${body}` : body;
    }
    case 'heading': {
      const marker = alignMarker(node);
      const level = Math.min(6, Math.max(1, Number(node.attrs?.['level'] ?? 1)));
      const text = `${'#'.repeat(level)} ${keepClosingHashes(inlineText(node.content ?? []))}`;
      return marker ? `${marker}\n\n${text}` : text;
    }
    case 'blockquote':
      return (node.content ?? [])
        .map((c) => blockText(c, false))
        .join('\n\n')
        .split('\n')
        .map((l) => (l === '' ? '>' : `> ${l}`))
        .join('\n');
    case 'horizontalRule':
      return '---';
    case 'codeBlock':
      return codeBlockText(node);
    case 'bulletList':
    case 'orderedList':
      return listText(node);
    case 'table':
      return tableText(node);
    default:
      if (node.content) return inlineText(node.content);
      return node.text ?? '';
  }
}

/** A heading's own "#" at its end is escaped, so that no reading takes it for a closing run. */
function keepClosingHashes(text: string): string {
  let end = text.length;
  while (end > 0 && /\s/.test(text[end - 1]!)) end--;
  let k = end;
  while (k > 0 && text[k - 1] === '#') k--;
  return k < end && k > 0 && /\s/.test(text[k - 1]!) ? `${text.slice(0, k)}\\${text.slice(k)}` : text;
}

const listKind = (n: Node | undefined) => (n?.type === 'bulletList' || n?.type === 'orderedList' ? n.type : null);

export function toMarkdown(doc: Node): string {
  // Blocks are parted by one blank line; two lists of one kind by two, which is what keeps them two.
  let text = '';
  let prev: Node | undefined;
  for (const n of doc.content ?? []) {
    const piece = blockText(n, true).replace(/\n{3,}/g, '\n\n').replace(/^\n+|\n+$/g, '');
    if (piece === '') continue;
    if (prev) text += listKind(prev) && listKind(prev) === listKind(n) ? '\n\n\n' : '\n\n';
    text += piece;
    prev = n;
  }
  text = text.trim();
  return text === '' ? '' : `${text}\n`;
}
