// The cue rule of the Fountain block rules, written out by hand. Its pattern has runs that
// overlap (digits, spaces, stars and underscores; a name and the spaces after it), which a
// regular expression engine retries at every length: a long line of stars took seconds. These
// functions decide exactly what the pattern decides, in one pass over the line.

import { isSpaceCode } from './chars';

const isWs = (c: string) => isSpaceCode(c.charCodeAt(0));
const LOWER = /[\p{Ll}\p{Lt}]/u;
/** Whether a character is lower case in any script. */
export function isLowerCase(c: string): boolean {
  const k = c.charCodeAt(0);
  if (k < 128) return k >= 97 && k <= 122;
  return LOWER.test(c);
}
/** What `.` does not match. */
const isLineTerminator = (c: string) => c === '\n' || c === '\r' || c === '\u2028' || c === '\u2029';
const isStarOrUnder = (c: string) => c === '*' || c === '_';
const isZ = (c: string) => c === ' ' || c === '*' || c === '_';
const isDigitish = (c: string) => c === ' ' || c === '*' || c === '_' || (c >= '0' && c <= '9');

/** The end of `\(.*\)` opening at `open`: the last ")" before a line terminator, or -1. */
function bracketEnd(s: string, open: number, end: number): number {
  let last = -1;
  for (let i = open + 1; i < end; i++) {
    const c = s[i]!;
    if (isLineTerminator(c)) break;
    if (c === ')') last = i;
  }
  return last;
}

/** Whether s[from, end) is `[*_]*` `\^?` and white space, in that order. */
function isStarsCaretSpace(s: string, from: number, end: number): boolean {
  let i = from;
  while (i < end && isStarOrUnder(s[i]!)) i++;
  if (i < end && s[i] === '^') i++;
  while (i < end && isWs(s[i]!)) i++;
  return i === end;
}

/** Whether s[from, end) is `[ *_]*` `\^?` and white space, in that order; gives where `[ *_]*` ends. */
function zCaretSpace(s: string, from: number, end: number): number {
  let i = from;
  while (i < end && isZ(s[i]!)) i++;
  const zEnd = i;
  if (i < end && s[i] === '^') i++;
  while (i < end && isWs(s[i]!)) i++;
  return i === end ? zEnd : -1;
}

/**
 * `\s*[0-9 _*]+(?:\(.*\))?[*_]*\^?\s*` over the whole of s[0, end): a line made only of digits,
 * spaces, stars and underscores, with at most a bracket, stars and a caret after them.
 */
export function isDigitsLine(s: string, end: number): boolean {
  let lead = 0;
  while (lead < end && isWs(s[lead]!)) lead++;
  if (lead === end) return false;
  const spaceBefore = lead > 0 && s[lead - 1] === ' ';
  let x = lead;
  while (x < end && isDigitish(s[x]!)) x++;
  if (x === end || s[x] !== '(') {
    // No bracket: everything after the run is a caret and white space.
    if (x === lead && !spaceBefore) return false;
    return isStarsCaretSpace(s, x, end);
  }
  if (x === lead && !spaceBefore) return false;
  const close = bracketEnd(s, x, end);
  if (close < 0) return false;
  return isStarsCaretSpace(s, close + 1, end);
}

/** `(?<!(?:BLACK|OUT)\.|TO:\s*)` at `at`, with `lastNonWs` the last index before `at` that is not white space. */
function lookbehindOk(s: string, at: number, lastNonWs: number): boolean {
  // Both words end in "."; most names do not.
  if (s.charCodeAt(at - 1) === 46 && (s.endsWith('BLACK.', at) || s.endsWith('OUT.', at))) return false;
  return !(lastNonWs >= 2 && s[lastNonWs] === ':' && s[lastNonWs - 1] === 'O' && s[lastNonWs - 2] === 'T');
}

export interface CueLine {
  /** Where the cue text (the pattern's first group) ends. */
  end: number;
  /** The caret of a dual cue. */
  dual: boolean;
}

// The one answer of `matchCueLine`, filled again at every call: the reader asks of every block,
// and its callers read the answer at once.
const answer: CueLine = { end: 0, dual: false };

function found(end: number, dual: boolean): CueLine {
  answer.end = end;
  answer.dual = dual;
  return answer;
}

/**
 * The cue part of a line s[0, lineEnd) that holds something other than white space:
 * `\s*(?:@[^^()\n]+|[^^()\n\p{Ll}\p{Lt}]+(?<!(?:BLACK|OUT)\.|TO:\s*))(?:\(.*\))?[ *_]*` followed by
 * `\^?` and white space to the line's end, or null. `forcedOnly` takes only the `@` form (with no
 * white space before it), `naturalOnly` only the other. The answer is one object, which the next
 * call fills again.
 */
export function matchCueLine(s: string, lineEnd: number, mode: 'any' | 'forcedOnly' | 'naturalOnly' = 'any'): CueLine | null {
  let start = 0;
  if (mode !== 'forcedOnly') while (start < lineEnd && isWs(s[start]!)) start++;
  if (start === lineEnd) return null;
  if (s[start] === '@' && mode !== 'naturalOnly') {
    // Where the "@" form fails, the other may still take the "@" as part of a name.
    const forced = matchForced(s, start + 1, lineEnd);
    if (forced || mode === 'forcedOnly') return forced;
  }
  if (mode === 'forcedOnly') return null;
  // The name: characters other than "^", brackets, line feeds and lower-case letters.
  let n = start;
  while (n < lineEnd) {
    const c = s[n]!;
    if (c === '^' || c === '(' || c === ')' || c === '\n' || isLowerCase(c)) break;
    n++;
  }
  // With white space before it, the name may be that white space alone.
  if (n === start && start === 0) return null;
  const lo = start > 0 ? start : start + 1;
  if (n === lineEnd || s[n] === '^') {
    const caret = n;
    let dual = false;
    if (n < lineEnd) {
      // After the caret only white space.
      for (let i = n + 1; i < lineEnd; i++) if (!isWs(s[i]!)) return null;
      dual = true;
    }
    // The name may give back its last stars, underscores and spaces (and, at the line's end,
    // white space) to what follows it, until the look-behind allows its end.
    let eMin = caret;
    if (!dual) while (eMin > 0 && isWs(s[eMin - 1]!)) eMin--;
    while (eMin > 0 && isZ(s[eMin - 1]!)) eMin--;
    let last = caret - 1;
    while (last >= 0 && isWs(s[last]!)) last--;
    for (let e = caret; e >= Math.max(eMin, lo); e--) {
      while (last >= e) {
        last--;
        while (last >= 0 && isWs(s[last]!)) last--;
      }
      if (lookbehindOk(s, e, last)) {
        let z = e;
        while (z < caret && isZ(s[z]!)) z++;
        return found(dual ? caret : z, dual);
      }
    }
    return null;
  }
  if (s[n] !== '(') return null;
  let last = n - 1;
  while (last >= 0 && isWs(s[last]!)) last--;
  if (!lookbehindOk(s, n, last)) return null;
  const close = bracketEnd(s, n, lineEnd);
  if (close < 0) return null;
  const z = zCaretSpace(s, close + 1, lineEnd);
  if (z < 0) return null;
  return found(z, s[z] === '^');
}

function matchForced(s: string, from: number, lineEnd: number): CueLine | null {
  let n = from;
  while (n < lineEnd) {
    const c = s[n]!;
    if (c === '^' || c === '(' || c === ')' || c === '\n') break;
    n++;
  }
  if (n === from) return null;
  if (n === lineEnd) return found(lineEnd, false);
  if (s[n] === '\n') {
    // Only where the caller's line runs on: white space may cross the line feed to the end.
    for (let i = n + 1; i < lineEnd; i++) if (!isWs(s[i]!)) return null;
    return found(n, false);
  }
  if (s[n] === '^') {
    for (let i = n + 1; i < lineEnd; i++) if (!isWs(s[i]!)) return null;
    return found(n, true);
  }
  if (s[n] !== '(') return null;
  const close = bracketEnd(s, n, lineEnd);
  if (close < 0) return null;
  const z = zCaretSpace(s, close + 1, lineEnd);
  if (z < 0) return null;
  return found(z, s[z] === '^');
}

/** Whether a line opens, after white space, with `\@` or a forcing mark that no cue carries. */
export function opensWithMark(s: string, marks: string): boolean {
  let i = 0;
  while (i < s.length && isWs(s[i]!)) i++;
  return (s[i] === '\\' && s[i + 1] === '@') || (i < s.length && marks.indexOf(s[i]!) >= 0);
}

/** A line of a speech's first line's kind that the rules take for a cue without "@". */
export function isNaturalCueLine(line: string): boolean | null {
  if (!/\S/.test(line) || line.indexOf('\n') >= 0) return null;
  if (opensWithMark(line, '!.>~=#@')) return false;
  if (isDigitsLine(line, line.length)) return false;
  return matchCueLine(line, line.length, 'naturalOnly') !== null;
}

/** A forced cue: "@", a name, at most one bracket, spaces, stars, underscores, and a dual caret. */
export function matchForcedCue(line: string): { dual: boolean } | null {
  if (line[0] !== '@') return null;
  const m = matchCueLine(line, line.length, 'forcedOnly');
  return m ? { dual: m.dual } : null;
}
