// Inline markup of one block: emphasis, underline, backslash escapes and notes.

import type { InlineNode, Mark, MarkType, NoteNode, TextNode } from './document';
import { MARK_TYPES } from './document';

type Atom = { kind: 'text'; text: string } | { kind: 'note'; text: string } | { kind: 'delim'; delim: string };

const SPECIAL = /[\\[*_]/g;

function scan(text: string): Atom[] {
  const atoms: Atom[] = [];
  let plain = '';
  const flush = () => {
    if (plain) atoms.push({ kind: 'text', text: plain });
    plain = '';
  };
  const n = text.length;
  let i = 0;
  while (i < n) {
    SPECIAL.lastIndex = i;
    const hit = SPECIAL.exec(text);
    if (!hit) {
      plain += text.slice(i);
      break;
    }
    if (hit.index > i) plain += text.slice(i, hit.index);
    i = hit.index;
    const c = text[i]!;
    if (c === '\\') {
      if (i + 1 < n) {
        // Keep a surrogate pair whole.
        const ch = String.fromCodePoint(text.codePointAt(i + 1)!);
        plain += ch;
        i += 1 + ch.length;
      } else {
        plain += c;
        i++;
      }
    } else if (c === '[') {
      const end = text[i + 1] === '[' ? text.indexOf(']]', i + 2) : -1;
      if (end < 0) {
        plain += c;
        i++;
        continue;
      }
      flush();
      atoms.push({ kind: 'note', text: text.slice(i + 2, end) });
      i = end + 2;
    } else if (c === '*') {
      let j = i;
      while (j < n && text[j] === '*') j++;
      const len = j - i;
      flush();
      atoms.push({ kind: 'delim', delim: '*'.repeat(Math.min(len, 3)) });
      if (len > 3) plain += '*'.repeat(len - 3);
      i = j;
    } else {
      flush();
      atoms.push({ kind: 'delim', delim: '_' });
      i++;
    }
  }
  flush();
  return atoms;
}

// Marks as bits while reading: strong 1, em 2, underline 4.
const DELIM_BITS: Record<string, number> = { '*': 2, '**': 1, '***': 3, _: 4 };
const MARKS_OF: (MarkType[] | undefined)[] = [0, 1, 2, 3, 4, 5, 6, 7].map((bits) => {
  const list = MARK_TYPES.filter((_t, i) => bits & (1 << i));
  return list.length ? list : undefined;
});

interface Run {
  note: boolean;
  text: string;
  bits: number;
}

/** Reads the inline markup of one block or cue name. */
export function parseInline(text: string): InlineNode[] {
  if (!text) return [];
  if (!/[\\[*_]/.test(text)) return [{ type: 'text', text }];
  const stack: { delim: string; runs: Run[] }[] = [{ delim: '', runs: [] }];
  for (const a of scan(text)) {
    const top = stack[stack.length - 1]!;
    if (a.kind !== 'delim') top.runs.push({ note: a.kind === 'note', text: a.text, bits: 0 });
    else if (stack.length > 1 && top.delim === a.delim) {
      stack.pop();
      const into = stack[stack.length - 1]!.runs;
      const bits = DELIM_BITS[a.delim]!;
      for (const r of top.runs) {
        if (!r.note) r.bits |= bits;
        into.push(r);
      }
    } else {
      stack.push({ delim: a.delim, runs: [] });
    }
  }
  while (stack.length > 1) {
    const open = stack.pop()!;
    const into = stack[stack.length - 1]!.runs;
    into.push({ note: false, text: open.delim, bits: 0 });
    for (const r of open.runs) into.push(r);
  }
  const out: InlineNode[] = [];
  let lastBits = -1;
  for (const r of stack[0]!.runs) {
    if (r.note) {
      const note: NoteNode = { type: 'note' };
      if (r.text) note.content = [{ type: 'text', text: r.text }];
      out.push(note);
      lastBits = -1;
      continue;
    }
    if (!r.text) continue;
    const last = out[out.length - 1];
    if (last?.type === 'text' && lastBits === r.bits) {
      last.text += r.text;
      continue;
    }
    const node: TextNode = { type: 'text', text: r.text };
    const marks = MARKS_OF[r.bits];
    if (marks) node.marks = marks.map((type) => ({ type }));
    out.push(node);
    lastBits = r.bits;
  }
  return out;
}

const MARK_BIT: Record<MarkType, number> = { strong: 1, em: 2, underline: 4 };

/** The marks of a run as bits, or -1 when they are not in order or repeat one. */
function orderedBits(marks: readonly Mark[] | undefined): number {
  if (!marks) return 0;
  let bits = 0;
  for (const m of marks) {
    const bit = MARK_BIT[m.type];
    if (bit === undefined || bit <= bits) return -1;
    bits |= bit;
  }
  return marks.length ? bits : -1;
}

/** Adjacent text runs with the same marks joined, empty ones dropped, marks in order. */
export function normalizeInline(nodes: readonly InlineNode[]): InlineNode[] {
  // Most lists come from the reader and are already in that form.
  let prev = -1;
  let normal = true;
  for (const n of nodes) {
    if (n.type === 'note') {
      prev = -1;
      continue;
    }
    const bits = orderedBits(n.marks);
    if (!n.text || bits < 0 || bits === prev) {
      normal = false;
      break;
    }
    prev = bits;
  }
  if (normal) return nodes as InlineNode[];
  const out: InlineNode[] = [];
  let lastBits = -1;
  for (const n of nodes) {
    if (n.type === 'note') {
      out.push(n);
      lastBits = -1;
      continue;
    }
    if (!n.text) continue;
    let bits = 0;
    for (const m of n.marks ?? []) bits |= MARK_BIT[m.type] ?? 0;
    const last = out[out.length - 1];
    if (last?.type === 'text' && lastBits === bits) {
      out[out.length - 1] = { ...last, text: last.text + n.text };
      continue;
    }
    const node: TextNode = { type: 'text', text: n.text };
    const marks = MARKS_OF[bits];
    if (marks) node.marks = marks.map((type) => ({ type }));
    out.push(node);
    lastBits = bits;
  }
  return out;
}

function noteInner(n: NoteNode): string {
  let t = '';
  for (const c of n.content ?? []) if (c.type === 'text') t += c.text;
  return t;
}

const ESCAPED = /[\\*_[\]]/g;

function starDelim(marks: readonly Mark[] | undefined): string {
  const strong = marks?.some((m) => m.type === 'strong');
  const em = marks?.some((m) => m.type === 'em');
  return strong && em ? '***' : strong ? '**' : em ? '*' : '';
}

/** Writes a note: its text unescaped, every inner line of only white space as Fountain's empty line. */
export function serializeNote(n: NoteNode, lineBreak = '\n'): string {
  const lines = noteInner(n).split('\n');
  for (let i = 1; i < lines.length - 1; i++) if (/^[^\S\n]*$/.test(lines[i]!)) lines[i] = '  ';
  return '[[' + lines.join(lineBreak) + ']]';
}

/** The inline markup of one block. */
export function serializeInline(nodes: readonly InlineNode[] | undefined): string {
  return serializeInlineHeld(nodes, '\n');
}

/** The inline markup with every line break inside a note written as `noteBreak`. */
export function serializeInlineHeld(nodes: readonly InlineNode[] | undefined, noteBreak: string): string {
  let out = '';
  // A star delimiter never directly follows another one (the reader would take both for one
  // run of stars) nor a "/" (which would open a boneyard): an empty underline pair, which
  // reads as nothing, parts them.
  let endsInStars = false;
  for (const n of normalizeInline(nodes ?? [])) {
    if (n.type === 'note') {
      out += serializeNote(n, noteBreak);
      endsInStars = false;
      continue;
    }
    const u = n.marks?.some((m) => m.type === 'underline') ? '_' : '';
    const s = starDelim(n.marks);
    const text = n.text.replace(ESCAPED, '\\$&');
    if (u) {
      out += u + s + text + (s && text.endsWith('/') ? '__' : '') + s + u;
      endsInStars = false;
    } else if (s) {
      if (endsInStars || out.endsWith('/')) out += '__';
      out += s + text + (text.endsWith('/') ? '__' : '') + s;
      endsInStars = true;
    } else {
      out += text;
      endsInStars = false;
    }
  }
  return out;
}
