// The words of a text worth checking. Names, sound cues, numbers and addresses are not: a play is
// full of them, and a check that underlines every name teaches the writer to ignore it.

export interface WordSpan {
  /** The token as written, apostrophes included. */
  word: string;
  start: number;
  /** Exclusive. */
  end: number;
}

const TOKEN = /[\p{L}\p{N}][\p{L}\p{M}\p{N}'\u2019]*/gu;
const EMAIL = /\S+@\S+\.\S+/gu;
const WEB = /(?:https?:\/\/|www\.)\S*/giu;
const DIGIT = /\p{N}/u;
const LETTER = /\p{L}/u;
const LOWER = /\p{Ll}/u;
const CAPITAL_FIRST = /^[\p{Lu}\p{Lt}]/u;

function skippedStretches(text: string): [number, number][] {
  const out: [number, number][] = [];
  for (const re of [EMAIL, WEB]) for (const m of text.matchAll(re)) out.push([m.index, m.index + m[0].length]);
  return out;
}

function checkable(word: string): boolean {
  if (DIGIT.test(word) || !LETTER.test(word)) return false;
  if ([...word.replace(/['\u2019]+$/u, '')].length < 2) return false;
  if (!LOWER.test(word)) return false;
  return !CAPITAL_FIRST.test(word);
}

/** The checkable words of a text, in order. */
export function wordsIn(text: string): WordSpan[] {
  const skipped = skippedStretches(text);
  const out: WordSpan[] = [];
  for (const m of text.matchAll(TOKEN)) {
    const start = m.index;
    const end = start + m[0].length;
    if (skipped.some(([s, e]) => start < e && end > s)) continue;
    if (checkable(m[0])) out.push({ word: m[0], start, end });
  }
  return out;
}
