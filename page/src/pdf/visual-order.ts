// A line as it is seen: right-to-left runs turned round (the Unicode bidirectional algorithm on
// the line, in a left-to-right paragraph, as the editor shows it), brackets in them mirrored, and
// Arabic letters in their joined forms. The engine measured the line in cells; the line drawn here
// has the same cells, only in another order. Readers make their copy's order from the drawn one,
// as from any file drawn so, and a joined form copies as its letter.
import bidiFactory from 'bidi-js';
import { cellAt } from '../layout/cells';
import type { StyleRun } from '../layout/prepare';

/** Letters of the right-to-left scripts, and the marks that turn a line round. */
const RTL = /[\u0590-\u08ff\u200f\u202b\u202e\u2067\ufb1d-\ufdff\ufe70-\ufefc\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;

/** Whether the line holds anything drawn in another order than it is stored. */
export const needsOrdering = (text: string): boolean => RTL.test(text);

let bidi: ReturnType<typeof bidiFactory> | null = null;

// Each Arabic letter's presentation forms: isolated, final, and for a letter that joins on both
// sides initial and medial. The forms block lists them letter by letter, each letter's forms in a
// row that folds (NFKC) to the letter; the Persian and Urdu letters stand in the other block.
let forms: Map<number, number[]> | null = null;
const EXTRA: readonly [number, number, number][] = [
  [0x0679, 0xfb66, 4], [0x067e, 0xfb56, 4], [0x0686, 0xfb7a, 4], [0x0688, 0xfb88, 2], [0x0691, 0xfb8c, 2], [0x0698, 0xfb8a, 2],
  [0x06a9, 0xfb8e, 4], [0x06af, 0xfb92, 4], [0x06ba, 0xfb9e, 2], [0x06be, 0xfbaa, 4], [0x06c1, 0xfba6, 4], [0x06cc, 0xfbfc, 4], [0x06d2, 0xfbae, 2],
];
function formTable(): Map<number, number[]> {
  if (forms) return forms;
  forms = new Map();
  for (let c = 0xfe80; c <= 0xfef4; c++) {
    const letter = String.fromCharCode(c).normalize('NFKC').charCodeAt(0);
    const row = forms.get(letter);
    if (row) row.push(c);
    else forms.set(letter, [c]);
  }
  for (const [letter, first, count] of EXTRA) forms.set(letter, Array.from({ length: count }, (_, i) => first + i));
  return forms;
}

/** The presentation forms of an Arabic letter, those a line of it may be drawn with. */
export function formsOf(c: number): readonly number[] {
  return formTable().get(c) ?? [];
}

/** How a letter joins: on both sides, on the right alone, never, it causes joins (tatweel, the joiner), or it is passed over (marks). */
type Joining = 'D' | 'R' | 'U' | 'C' | 'T';
const JOININGS: readonly Joining[] = ['D', 'R', 'U', 'C', 'T'];
// Each code unit's joining, worked out the first time it is met: 0 unknown, else its place + 1.
const joinings = new Uint8Array(0x10000);
function joiningOf(c: number): Joining {
  let k = joinings[c]!;
  if (k === 0) joinings[c] = k = JOININGS.indexOf(joiningFor(c)) + 1;
  return JOININGS[k - 1]!;
}
function joiningFor(c: number): Joining {
  if (c < 0x300) return 'U';
  const row = formTable().get(c);
  if (row) return row.length === 4 ? 'D' : row.length === 2 ? 'R' : 'U';
  if (c === 0x640 || c === 0x200d) return 'C';
  return /^[\p{Mn}\p{Me}]$/u.test(String.fromCharCode(c)) ? 'T' : 'U';
}

/** Each code unit's text once the Arabic letters take their joined forms, where `has` says the face that draws the letter has the form. */
function shaped(text: string, has: (form: number, at: number) => boolean): string[] {
  const out = text.split('');
  const types = out.map((ch) => joiningOf(ch.charCodeAt(0)));
  const near = (i: number, step: number) => {
    for (let k = i + step; k >= 0 && k < types.length; k += step) if (types[k] !== 'T') return k;
    return -1;
  };
  for (let i = 0; i < out.length; i++) {
    const type = types[i]!;
    if (type !== 'D' && type !== 'R') continue;
    const p = near(i, -1);
    const q = near(i, 1);
    const prev = p >= 0 && (types[p] === 'D' || types[p] === 'C');
    const next = type === 'D' && q >= 0 && (types[q] === 'D' || types[q] === 'R' || types[q] === 'C');
    const form = formTable().get(text.charCodeAt(i))![prev ? (next ? 3 : 1) : next ? 2 : 0]!;
    if (has(form, i)) out[i] = String.fromCharCode(form);
  }
  return out;
}

/** A style run's flags at each code unit, as the line's segments take them. */
function stylesAt(length: number, runs: readonly StyleRun[] | undefined): Uint8Array {
  const at = new Uint8Array(length);
  for (const r of runs ?? []) {
    const flags = (r.bold ? 1 : 0) | (r.italic ? 2 : 0) | (r.underline ? 4 : 0);
    for (let i = Math.max(0, r.start); i < Math.min(length, r.end); i++) at[i]! |= flags;
  }
  return at;
}

export interface VisualLine {
  /** The line's glyphs left to right, as many cells as the stored line. */
  text: string;
  runs: StyleRun[] | undefined;
}

/**
 * The line in the order it is drawn, left to right. `has` says whether the face that draws the
 * letter at a stored offset, in that letter's style, has a presentation form.
 */
export function visualLine(text: string, runs: readonly StyleRun[] | undefined, has: (form: number, bold: boolean, italic: boolean) => boolean): VisualLine {
  const styles = stylesAt(text.length, runs);
  const units = shaped(text, (form, i) => has(form, (styles[i]! & 1) !== 0, (styles[i]! & 2) !== 0));
  bidi ??= bidiFactory();
  const levels = bidi.getEmbeddingLevels(text, 'ltr');
  for (const [i, mirrored] of bidi.getMirroredCharactersMap(text, levels.levels)) units[i] = mirrored;
  // A mark, or a pair's second half, stays after the letter it belongs to, whichever way its run goes.
  const cluster = new Int32Array(text.length);
  for (let i = 0; i < text.length; i++) cluster[i] = i > 0 && cellAt(text, i) === 0 ? cluster[i - 1]! : i;
  const done = new Uint8Array(text.length);
  let out = '';
  const flags: number[] = [];
  for (const k of bidi.getReorderedIndices(text, levels)) {
    const start = cluster[k]!;
    if (done[start]) continue;
    done[start] = 1;
    for (let i = start; i < text.length && cluster[i] === start; i++) {
      out += units[i];
      for (let u = 0; u < units[i]!.length; u++) flags.push(styles[i]!);
    }
  }
  if (!runs || runs.length === 0) return { text: out, runs: undefined };
  const visual: StyleRun[] = [];
  for (let i = 0; i < flags.length; ) {
    let end = i + 1;
    while (end < flags.length && flags[end] === flags[i]) end++;
    const f = flags[i]!;
    if (f) visual.push({ start: i, end, bold: (f & 1) !== 0, italic: (f & 2) !== 0, underline: (f & 4) !== 0 });
    i = end;
  }
  return { text: out, runs: visual };
}

/** The letter a joined form stands for, what a reader copies for it; any other letter itself. */
export function storedLetter(c: number): number {
  if (c < 0xfb50 || c > 0xfefc || (c > 0xfdff && c < 0xfe70)) return c;
  const letter = String.fromCharCode(c).normalize('NFKC');
  return letter.length === 1 ? letter.charCodeAt(0) : c;
}
