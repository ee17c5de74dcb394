// Inline markup of one block: emphasis, underline, backslash escapes and notes.

import type { InlineNode, Mark, MarkType, NoteNode, TextNode } from './document';
import { MARK_TYPES } from './document';

type Atom = { kind: 'text'; text: string } | { kind: 'note'; text: string } | { kind: 'delim'; delim: string };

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
    const c = text[i]!;
    if (c === '\\') {
      if (i + 1 < n) {
        // Keep a surrogate pair whole.
        const cp = text.codePointAt(i + 1)!;
        const ch = String.fromCodePoint(cp);
        plain += ch;
        i += 1 + ch.length;
      } else {
        plain += c;
        i++;
      }
    } else if (c === '[' && text[i + 1] === '[') {
      const end = text.indexOf(']]', i + 2);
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
    } else if (c === '_') {
      flush();
      atoms.push({ kind: 'delim', delim: '_' });
      i++;
    } else {
      plain += c;
      i++;
    }
  }
  flush();
  return atoms;
}

interface Run {
  type: 'text' | 'note';
  text: string;
  marks: Set<MarkType>;
}

const DELIM_MARKS: Record<string, MarkType[]> = {
  '*': ['em'],
  '**': ['strong'],
  '***': ['strong', 'em'],
  _: ['underline'],
};

function sortedMarks(marks: Iterable<MarkType>): Mark[] | undefined {
  const set = new Set(marks);
  const list = MARK_TYPES.filter((m) => set.has(m)).map((type) => ({ type }));
  return list.length ? list : undefined;
}

function marksKey(marks: readonly Mark[] | undefined): string {
  return marks ? marks.map((m) => m.type).sort().join(',') : '';
}

/** Reads the inline markup of one block or cue name. */
export function parseInline(text: string): InlineNode[] {
  const stack: { delim: string; runs: Run[] }[] = [{ delim: '', runs: [] }];
  for (const a of scan(text)) {
    const top = stack[stack.length - 1]!;
    if (a.kind === 'text') top.runs.push({ type: 'text', text: a.text, marks: new Set() });
    else if (a.kind === 'note') top.runs.push({ type: 'note', text: a.text, marks: new Set() });
    else if (stack.length > 1 && top.delim === a.delim) {
      stack.pop();
      const into = stack[stack.length - 1]!.runs;
      for (const r of top.runs) {
        if (r.type === 'text') for (const m of DELIM_MARKS[a.delim]!) r.marks.add(m);
        into.push(r);
      }
    } else {
      stack.push({ delim: a.delim, runs: [] });
    }
  }
  while (stack.length > 1) {
    const open = stack.pop()!;
    const into = stack[stack.length - 1]!.runs;
    into.push({ type: 'text', text: open.delim, marks: new Set() });
    into.push(...open.runs);
  }
  const out: InlineNode[] = [];
  for (const r of stack[0]!.runs) {
    if (r.type === 'note') {
      const note: NoteNode = { type: 'note' };
      if (r.text) note.content = [{ type: 'text', text: r.text }];
      out.push(note);
      continue;
    }
    if (!r.text) continue;
    const marks = sortedMarks(r.marks);
    const last = out[out.length - 1];
    if (last?.type === 'text' && marksKey(last.marks) === marksKey(marks)) {
      last.text += r.text;
      continue;
    }
    const node: TextNode = { type: 'text', text: r.text };
    if (marks) node.marks = marks;
    out.push(node);
  }
  return out;
}

/** Adjacent text runs with the same marks joined, empty ones dropped, marks in order. */
export function normalizeInline(nodes: readonly InlineNode[]): InlineNode[] {
  const out: InlineNode[] = [];
  for (const n of nodes) {
    if (n.type === 'note') {
      out.push(n);
      continue;
    }
    if (!n.text) continue;
    const marks = sortedMarks((n.marks ?? []).map((m) => m.type));
    const last = out[out.length - 1];
    if (last?.type === 'text' && marksKey(last.marks) === marksKey(marks)) {
      out[out.length - 1] = { ...last, text: last.text + n.text };
      continue;
    }
    const node: TextNode = { type: 'text', text: n.text };
    if (marks) node.marks = marks;
    out.push(node);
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
  const stars = (d: string) => {
    if (!d) return;
    if (endsInStars || out.endsWith('/')) out += '__';
    out += d;
    endsInStars = true;
  };
  const plain = (t: string) => {
    if (!t) return;
    out += t;
    endsInStars = false;
  };
  for (const n of normalizeInline(nodes ?? [])) {
    if (n.type === 'note') {
      plain(serializeNote(n, noteBreak));
      continue;
    }
    const u = n.marks?.some((m) => m.type === 'underline') ? '_' : '';
    const s = starDelim(n.marks);
    plain(u);
    stars(s);
    plain(n.text.replace(ESCAPED, '\\$&'));
    stars(s);
    plain(u);
  }
  return out;
}
