// Inline markup of one block: emphasis, underline, backslash escapes, notes and omitted text.
// Reading is one pass over the text plus one over the runs it made, so no input can make it slow.

import type { InlineBoneyardNode, InlineNode, Mark, MarkType, NoteNode, TextNode } from './document';
import { isSpaceCode } from './chars';
import { MARK_TYPES } from './document';

// Marks as bits while reading: strong 1, em 2, underline 4.
const DELIM_BITS: Record<string, number> = { '*': 2, '**': 1, '***': 3, _: 4 };
const MARKS_OF: (MarkType[] | undefined)[] = [0, 1, 2, 3, 4, 5, 6, 7].map((bits) => {
  const list = MARK_TYPES.filter((_t, i) => bits & (1 << i));
  return list.length ? list : undefined;
});
// One mark object per type, shared by the runs a reading makes: a long play has tens of thousands.
const MARK_OBJECTS: Record<MarkType, Mark> = { strong: { type: 'strong' }, em: { type: 'em' }, underline: { type: 'underline' } };
const MARK_LISTS: Mark[][] = MARKS_OF.map((types) => (types ?? []).map((t) => MARK_OBJECTS[t]));

const WS = /\s/;
const ALNUM = /[\p{L}\p{N}]/u;
const isWs = (c: string | undefined) => c !== undefined && isSpaceCode(c.charCodeAt(0));
const isAlnum = (c: string | undefined) => c !== undefined && ALNUM.test(c);

/**
 * Whether a backslash before `c` escapes it: ASCII punctuation and white space other than a line
 * feed. Before anything else (a letter, a line feed, the end) the backslash is text.
 */
export function isEscapable(c: string | undefined): boolean {
  if (c === undefined || c === '\n') return false;
  const k = c.charCodeAt(0);
  if ((k >= 0x21 && k <= 0x2f) || (k >= 0x3a && k <= 0x40) || (k >= 0x5b && k <= 0x60) || (k >= 0x7b && k <= 0x7e))
    return true;
  return WS.test(c);
}

const enum Kind {
  Text,
  Note,
  Bone,
  /** An opening delimiter: dropped once its frame closes, else text. */
  Open,
  Dropped,
}

// Where each character that can open markup was last found in the text being read, in the order
// "\\", "[", "*", "_", "/" (-1: nowhere further on, so never looked for again). Each search
// starts past the last find, so reading a text searches it at most once for each.
const specialAt = new Int32Array(5);

function resetSpecials(): void {
  specialAt.fill(-2);
}

/** Where `ch`, the special at `k`, stands at or after `from`, searching again only past its last find. */
function specialFrom(text: string, k: number, ch: string, from: number): number {
  const at = specialAt[k]!;
  return at === -1 || at >= from ? at : (specialAt[k] = text.indexOf(ch, from));
}

/**
 * The first character at or after `from` that can open markup ("\\", "[", "*", "_", "/"), or -1.
 * Searched for with `indexOf`, each character written out so that the engines search for one
 * character: most texts hold none of these, and JavaScriptCore runs this faster than a pattern.
 */
function nextSpecial(text: string, from: number): number {
  return nearer(
    nearer(nearer(specialFrom(text, 0, '\\', from), specialFrom(text, 1, '[', from)), nearer(specialFrom(text, 2, '*', from), specialFrom(text, 3, '_', from))),
    specialFrom(text, 4, '/', from),
  );
}

/** The nearer of two places found, where -1 is none. */
function nearer(a: number, b: number): number {
  return a < 0 ? b : b < 0 || a < b ? a : b;
}

// The reader's working lists, kept from one call to the next: a long play reads thousands of
// blocks, and lists made for each would be most of what the reading leaves to collect. The
// reading never calls itself, so one set serves. Each is filled to its count, never emptied:
// a list whose length is set to 0 lets go of its storage and makes it anew.
const runKind: Kind[] = [];
const runText: string[] = [];
const spans: number[] = []; // from, to, bits, ...
const frameDelim: string[] = [];
const frameAt: number[] = [];
const frameHasText: boolean[] = [];
let depthCounts = new Int32Array(256);
const outScratch: (InlineNode | null)[] = [];
let runs = 0;
let spanCount = 0;
let frames = 0;

/**
 * The text not yet made a run: `pending` where it had to be put together, else the source's
 * characters [bufFrom, bufTo), taken as one slice when the run is made.
 */
let source = '';
let pending = '';
let bufFrom = 0;
let bufTo = 0;

/** Adds the source's characters [from, to) to the text being gathered. */
function take(from: number, to: number): void {
  if (from === to) return;
  if (bufFrom === bufTo && pending === '') {
    bufFrom = from;
    bufTo = to;
  } else if (pending === '' && bufTo === from) bufTo = to;
  else {
    pending = gathered() + source.slice(from, to);
    bufFrom = bufTo = 0;
  }
}

/** Adds characters that do not stand together in the source. */
function add(s: string): void {
  pending = gathered() + s;
  bufFrom = bufTo = 0;
}

function gathered(): string {
  return pending !== '' ? pending : bufFrom !== bufTo ? source.slice(bufFrom, bufTo) : '';
}

function flush(): void {
  const text = gathered();
  if (text === '') return;
  runKind[runs] = Kind.Text;
  runText[runs++] = text;
  if (frames) frameHasText[frames - 1] = true;
  pending = '';
  bufFrom = bufTo = 0;
}

function openFrame(delim: string): void {
  frameDelim[frames] = delim;
  frameAt[frames] = runs;
  frameHasText[frames++] = false;
  runKind[runs] = Kind.Open;
  runText[runs++] = delim;
}

function closeFrame(): void {
  frames--;
  const delim = frameDelim[frames]!;
  const at = frameAt[frames]!;
  const hasText = frameHasText[frames]!;
  if (!hasText) {
    // An empty pair is no emphasis: both delimiters stay as typed.
    runKind[at] = Kind.Text;
    add(delim);
    flush();
    return;
  }
  runKind[at] = Kind.Dropped;
  spans[spanCount++] = at + 1;
  spans[spanCount++] = runs;
  spans[spanCount++] = DELIM_BITS[delim]!;
  if (frames) frameHasText[frames - 1] = true;
}

const STARS = ['', '*', '**', '***'];

/** Reads the inline markup of one block or cue name. */
export function parseInline(text: string): InlineNode[] {
  if (!text) return [];
  resetSpecials();
  const hit = nextSpecial(text, 0);
  if (hit < 0) return [{ type: 'text', text }];
  runs = spanCount = frames = 0;
  source = text;
  pending = '';
  bufFrom = bufTo = 0;
  try {
    return readInline(text, hit);
  } finally {
    source = '';
    pending = '';
    // The runs are pieces of the text: holding them would hold the text.
    runText.fill('', 0, runs);
  }
}

function readInline(text: string, first: number): InlineNode[] {
  // Once a search for a closing "]]" or "*/" fails, none lies further on either.
  let noteCloses = true;
  let boneCloses = true;
  let starRunEnd = -1;
  let escapeEnd = -1;

  const n = text.length;
  let i = 0;
  let hit = first;
  while (i < n) {
    hit = hit >= i ? hit : nextSpecial(text, i);
    if (hit < 0) {
      take(i, n);
      break;
    }
    take(i, hit);
    i = hit;
    const c = text.charCodeAt(i);
    if (c === 47) {
      // "/*" to the nearest "*/" is omitted text, as the reader takes it out of the body.
      const star = text.charCodeAt(i + 1) === 42;
      const end = star && boneCloses ? text.indexOf('*/', i + 2) : -1;
      if (end < 0) {
        if (star) boneCloses = false;
        take(i, i + 1);
        i++;
        continue;
      }
      flush();
      runKind[runs] = Kind.Bone;
      runText[runs++] = text.slice(i + 2, end);
      i = end + 2;
    } else if (c === 92) {
      const next = text[i + 1];
      if (next === '/' && text.charCodeAt(i + 2) === 42 && boneCloses) {
        take(i, i + 1);
        i++;
      } else if (isEscapable(next)) {
        take(i + 1, i + 2);
        i += 2;
        escapeEnd = i;
      } else {
        take(i, i + 1);
        i++;
      }
    } else if (c === 91) {
      const pair = text.charCodeAt(i + 1) === 91;
      const end = pair && noteCloses ? text.indexOf(']]', i + 2) : -1;
      if (end < 0) {
        if (pair) noteCloses = false;
        take(i, i + 1);
        i++;
        continue;
      }
      flush();
      runKind[runs] = Kind.Note;
      runText[runs++] = text.slice(i + 2, end);
      i = end + 2;
    } else if (c === 42) {
      let j = i;
      while (j < n && text.charCodeAt(j) === 42) j++;
      const len = Math.min(j - i, 3);
      const delim = STARS[len]!;
      const next = text[i + len];
      flush();
      const top = frames ? frameDelim[frames - 1] : undefined;
      if (top === delim) closeFrame();
      else if (next !== undefined && !isWs(next)) openFrame(delim);
      else take(i, i + len);
      if (j - i > 3) take(i + 3, j);
      i = j;
      starRunEnd = j;
    } else {
      // c === '_'
      const prev = text[i - 1];
      if (
        text.charCodeAt(i + 1) === 95 &&
        text.charCodeAt(i + 2) === 42 &&
        (starRunEnd === i || (prev === '/' && escapeEnd !== i))
      ) {
        // The empty pair that parts two star delimiters (or a "/" from a star) reads as nothing.
        i += 2;
        continue;
      }
      const next = text[i + 1];
      const inWord = isAlnum(prev) && isAlnum(next);
      flush();
      const top = frames ? frameDelim[frames - 1] : undefined;
      if (top === '_' && !inWord) closeFrame();
      else if (!inWord && next !== undefined && !isWs(next)) openFrame('_');
      else take(i, i + 1);
      i++;
    }
  }
  flush();

  const count = runs;
  // Every run's marks: the spans of closed pairs nest, so counting where they start and end is enough.
  const marked = spanCount > 0;
  if (marked) {
    const size = (count + 1) * 3;
    if (depthCounts.length < size) depthCounts = new Int32Array(size * 2);
    depthCounts.fill(0, 0, size);
    for (let k = 0; k < spanCount; k += 3) {
      const bits = spans[k + 2]!;
      for (let b = 0; b < 3; b++)
        if (bits & (1 << b)) {
          depthCounts[spans[k]! * 3 + b]!++;
          depthCounts[spans[k + 1]! * 3 + b]!--;
        }
    }
  }
  let d0 = 0;
  let d1 = 0;
  let d2 = 0;
  // Gathered in the kept list, then copied out at its size: a list grown by pushing holds room for many.
  const out = outScratch;
  let made = 0;
  let lastBits = -1;
  for (let r = 0; r < count; r++) {
    if (marked) {
      d0 += depthCounts[r * 3]!;
      d1 += depthCounts[r * 3 + 1]!;
      d2 += depthCounts[r * 3 + 2]!;
    }
    const kind = runKind[r]!;
    if (kind === Kind.Dropped) continue;
    const runTextR = runText[r]!;
    if (kind === Kind.Note || kind === Kind.Bone) {
      const type = kind === Kind.Note ? 'note' : 'inlineBoneyard';
      const node: NoteNode | InlineBoneyardNode = runTextR ? { type, content: [{ type: 'text', text: runTextR }] } : { type };
      out[made++] = node;
      lastBits = -1;
      continue;
    }
    if (!runTextR) continue;
    const bits = (d0 > 0 ? 1 : 0) | (d1 > 0 ? 2 : 0) | (d2 > 0 ? 4 : 0);
    const last = made ? out[made - 1]! : null;
    if (last?.type === 'text' && lastBits === bits) {
      last.text += runTextR;
      continue;
    }
    out[made++] = textNode(runTextR, bits);
    lastBits = bits;
  }
  const nodes = out.slice(0, made) as InlineNode[];
  // The nodes are the caller's now: the kept list lets go of them.
  out.fill(null, 0, made);
  return nodes;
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

function bitsOf(marks: readonly Mark[] | undefined): number {
  let bits = 0;
  for (const m of marks ?? []) bits |= MARK_BIT[m.type] ?? 0;
  return bits;
}

function textNode(text: string, bits: number): TextNode {
  return MARKS_OF[bits] ? { type: 'text', text, marks: MARK_LISTS[bits]!.slice() } : { type: 'text', text };
}

/** Adjacent text runs with the same marks joined, empty ones dropped, marks in order. */
export function normalizeInline(nodes: readonly InlineNode[]): InlineNode[] {
  // Most lists come from the reader and are already in that form.
  let prev = -1;
  let normal = true;
  for (const n of nodes) {
    if (n.type !== 'text') {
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
    if (n.type !== 'text') {
      out.push(n);
      lastBits = -1;
      continue;
    }
    if (!n.text) continue;
    const bits = bitsOf(n.marks);
    const last = out[out.length - 1];
    if (last?.type === 'text' && lastBits === bits) {
      out[out.length - 1] = { ...last, text: last.text + n.text };
      continue;
    }
    out.push(textNode(n.text, bits));
    lastBits = bits;
  }
  return out;
}

function innerText(n: NoteNode | InlineBoneyardNode): string {
  let t = '';
  for (const c of n.content ?? []) if (c.type === 'text') t += c.text;
  return t;
}

/** Writes a note: its text unescaped, every inner line of only white space as Fountain's empty line. */
export function serializeNote(n: NoteNode, lineBreak = '\n'): string {
  const lines = innerText(n).split('\n');
  for (let i = 1; i < lines.length - 1; i++) if (/^[^\S\n]*$/.test(lines[i]!)) lines[i] = '  ';
  return '[[' + lines.join(lineBreak) + ']]';
}

/** The inline markup of one block. */
export function serializeInline(nodes: readonly InlineNode[] | undefined): string {
  return serializeInlineHeld(nodes, '\n');
}

// ---- writing ----------------------------------------------------------------------------------

/** A piece of written markup: text to escape where it would read as markup, or markup as it stands. */
type Piece =
  | { raw: string; bone?: undefined }
  | { raw?: undefined; bone: string }
  | { raw?: undefined; bone?: undefined; text: string; escapeLead: boolean };

interface Open {
  bits: number;
  delim: string;
}

const STAR_DELIM = ['', '**', '*', '***'];

/** How many text nodes from `i` on carry every mark of `bits`, notes and omitted text passed over. */
function lifetimes(nodes: readonly InlineNode[]): number[][] {
  const life = nodes.map(() => [0, 0, 0]);
  const run = [0, 0, 0];
  for (let i = nodes.length - 1; i >= 0; i--) {
    const n = nodes[i]!;
    if (n.type !== 'text') {
      life[i] = [...run];
      continue;
    }
    const bits = bitsOf(n.marks);
    for (let b = 0; b < 3; b++) run[b] = bits & (1 << b) ? run[b]! + 1 : 0;
    life[i] = [...run];
  }
  return life;
}

/**
 * The pieces of the markup: marks as a stack of open delimiters, nested as the writer typed them,
 * the longest-lived outside; one that is already open stays open while the next text keeps it.
 */
function buildPieces(nodes: readonly InlineNode[], noteBreak: string): Piece[] {
  const pieces: Piece[] = [];
  const stack: Open[] = [];
  const life = lifetimes(nodes);
  let lastChar = '';
  let lastStar = false;
  const raw = (s: string, star: boolean) => {
    // Two star delimiters side by side, or "/" before one, would read as something else: the
    // empty underline pair between them reads as nothing.
    if (star && (lastStar || lastChar === '/')) pieces.push({ raw: '__' });
    pieces.push({ raw: s });
    lastChar = s[s.length - 1]!;
    lastStar = star;
  };
  const closeTo = (depth: number) => {
    while (stack.length > depth) {
      const o = stack.pop()!;
      raw(o.delim, o.delim !== '_');
    }
  };
  for (let i = 0; i < nodes.length; i++) {
    const n = nodes[i]!;
    if (n.type === 'note') {
      pieces.push({ raw: serializeNote(n, noteBreak) });
      lastChar = ']';
      lastStar = false;
      continue;
    }
    if (n.type === 'inlineBoneyard') {
      pieces.push({ bone: innerText(n) });
      lastChar = '/';
      lastStar = false;
      continue;
    }
    const bits = bitsOf(n.marks);
    let keep = 0;
    while (keep < stack.length && (stack[keep]!.bits & bits) === stack[keep]!.bits) keep++;
    closeTo(keep);
    let held = 0;
    for (const o of stack) held |= o.bits;
    let need = bits & ~held;
    let text = n.text;
    if (need) {
      // A delimiter that opens must stand against its text; a line feed cannot be escaped, so it
      // is written before the delimiter.
      const lead = /^\n+/.exec(text);
      if (lead) {
        pieces.push({ text: lead[0], escapeLead: false });
        lastChar = '\n';
        lastStar = false;
        text = text.slice(lead[0].length);
        if (!text) continue;
      }
    }
    const opened: Open[] = [];
    while (need) {
      const l = life[i]!;
      let best = -1;
      // Underline first on a tie, then strong and em together as one delimiter when they end together.
      for (const b of [2, 0, 1]) if (need & (1 << b) && (best < 0 || l[b]! > l[best]!)) best = b;
      let open = 1 << best;
      if (best !== 2 && need & 3 && (need & 3) === 3 && l[0] === l[1]) open = 3;
      need &= ~open;
      opened.push({ bits: open, delim: open === 4 ? '_' : STAR_DELIM[open]! });
    }
    for (const o of opened) {
      raw(o.delim, o.delim !== '_');
      stack.push(o);
    }
    if (text) {
      pieces.push({ text, escapeLead: opened.length > 0 });
      lastChar = text[text.length - 1]!;
      lastStar = false;
    }
  }
  closeTo(0);
  return pieces;
}

/**
 * The pieces as markup. Backslashes, brackets and stars are escaped only where they would read as
 * something else (`everyMark` escapes every star and underscore of the text as well).
 */
function render(pieces: readonly Piece[], everyMark: boolean, bone: (text: string) => string): string {
  const out: string[] = [];
  let next: string | undefined; // the first character of what is written after
  for (let p = pieces.length - 1; p >= 0; p--) {
    const piece = pieces[p]!;
    if (piece.raw !== undefined || piece.bone !== undefined) {
      const s = piece.raw ?? bone(piece.bone!);
      out.push(s);
      if (s) next = s[0];
      continue;
    }
    const t = piece.text;
    // Most text holds nothing that could need a backslash: written as it stands.
    if (!ESCAPE_CANDIDATE.test(t) && !(piece.escapeLead && WS.test(t[0] ?? ''))) {
      out.push(t);
      if (t) next = t[0];
      continue;
    }
    const prevPiece = pieces[p - 1];
    const before = prevPiece && 'text' in prevPiece ? prevPiece.text[prevPiece.text.length - 1] : prevPiece?.raw?.slice(-1);
    const chars: string[] = [];
    for (let k = t.length - 1; k >= 0; k--) {
      const c = t[k]!;
      const prev = k > 0 ? t[k - 1] : before;
      let e = false;
      if (c === '\\') e = next === undefined || isEscapable(next);
      else if (c === '*') e = everyMark || prev === '/';
      else if (c === '_') e = everyMark;
      else if (c === '[' || c === ']') e = next === c;
      else if (k === 0 && piece.escapeLead && WS.test(c)) e = true;
      chars.push(e ? '\\' + c : c);
      next = e ? '\\' : c;
    }
    out.push(chars.reverse().join(''));
  }
  return out.reverse().join('');
}

/** The characters `render` may write behind a backslash. */
const ESCAPE_CANDIDATE = /[\\*_[\]]/;

const writeBone = (text: string) => '/*' + text + '*/';

function sameReading(a: readonly InlineNode[], b: readonly InlineNode[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i]!;
    const y = b[i]!;
    if (x.type !== y.type) return false;
    if (x.type === 'text') {
      if (x.text !== (y as TextNode).text || bitsOf(x.marks) !== bitsOf((y as TextNode).marks)) return false;
    } else if (innerText(x) !== innerText(y as NoteNode)) return false;
  }
  return true;
}

/** The runs with underline taken off where its delimiter would stand between two letters or digits. */
function withoutInWordUnderline(nodes: readonly InlineNode[]): InlineNode[] {
  const out = nodes.map((n) => n);
  let i = 0;
  while (i < out.length) {
    const n = out[i]!;
    if (n.type !== 'text' || !(bitsOf(n.marks) & 4)) {
      i++;
      continue;
    }
    let j = i;
    while (j < out.length && (out[j]!.type !== 'text' || bitsOf((out[j] as TextNode).marks) & 4)) j++;
    const first = n.text[0];
    const lastNode = out[j - 1]!;
    const last = lastNode.type === 'text' ? lastNode.text[lastNode.text.length - 1] : undefined;
    const before = out[i - 1]?.type === 'text' ? (out[i - 1] as TextNode).text.slice(-1) : undefined;
    const after = out[j]?.type === 'text' ? (out[j] as TextNode).text[0] : undefined;
    if ((isAlnum(before) && isAlnum(first)) || (isAlnum(last) && isAlnum(after)))
      for (let k = i; k < j; k++) {
        const m = out[k]!;
        if (m.type === 'text') out[k] = textNode(m.text, bitsOf(m.marks) & ~4);
      }
    i = j;
  }
  return normalizeInline(out);
}

const NEEDS_CHECK = /[*_\\]/;

/**
 * The inline markup with every line break inside a note written as `noteBreak`, and omitted text
 * written by `bone` (its fences by default).
 */
export function serializeInlineHeld(
  nodes: readonly InlineNode[] | undefined,
  noteBreak: string,
  bone: (text: string) => string = writeBone,
): string {
  // One unmarked text with nothing to escape, the most common block, is its own markup.
  if (nodes?.length === 1) {
    const only = nodes[0]!;
    if (only.type === 'text' && !only.marks?.length && !ESCAPE_CANDIDATE.test(only.text)) return only.text;
  }
  let list = normalizeInline(nodes ?? []);
  let pieces = buildPieces(list, noteBreak);
  const check =
    list.some((n) => n.type === 'text' && (NEEDS_CHECK.test(n.text) || bitsOf(n.marks) & 4)) ||
    list.some((n) => n.type === 'text' && n.marks && /^\s|\s$/.test(n.text));
  if (!check) return render(pieces, false, bone);
  // Written with as few escapes as read back the same; failing that, every mark escaped; and an
  // underline that cannot stand inside a word is left off rather than read back as underscores.
  for (const everyMark of [false, true]) {
    if (sameReading(parseInline(render(pieces, everyMark, writeBone)), list)) return render(pieces, everyMark, bone);
  }
  list = withoutInWordUnderline(list);
  pieces = buildPieces(list, noteBreak);
  return render(pieces, true, bone);
}
