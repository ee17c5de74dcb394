// Fountain's block rules, blind to the program's own conventions. The reader wraps them with
// passes that hold back what they would misread; the writer asks them whether a line needs forcing.
// Text is looked for with `indexOf`, not `includes`, and characters read with `charCodeAt`, as in
// the reader (see parse.ts).

import { isSpaceCode, onlyHorizontalSpace, skipSpace, trimmed } from './chars';
import { isDigitsLine, matchCueLine, opensWithMark } from './cue-line';

export type Token =
  | { type: 'spaces' }
  | { type: 'scene_heading'; text: string; scene_number?: string }
  | { type: 'centered'; text: string }
  | { type: 'transition'; text: string }
  | { type: 'dialogue_begin'; dual?: 'right' | 'left' }
  | { type: 'character'; text: string }
  | { type: 'parenthetical'; text: string }
  | { type: 'dialogue'; text: string }
  | { type: 'lyrics'; text: string }
  | { type: 'dialogue_end' }
  | { type: 'dual_dialogue_begin' }
  | { type: 'dual_dialogue_end' }
  | { type: 'section'; text: string; depth: number }
  | { type: 'synopsis'; text: string }
  | { type: 'note'; text: string }
  | { type: 'page_break' }
  | { type: 'action'; text: string };

export type TextToken = Extract<Token, { text: string }>;

const SEPARATOR = /\n(?:(?! {2}\n)(?:[^\S\n]*| {3,}[^\S\n]*)(?:\n|$))+|^[^\S\n]*(?:\n|$)/;

const SCENE_HEADING = /^\s*((?:\*{0,3}_?)?(?:(?:int|i)\.?\/(?:ext|e)|int|ext|est)[. ].+$)|^\s*\.(?!\.+)(\S.*)$/i;
const SCENE_NUMBER = /\s*#([\w.-]+?)#\s*$/;
const TRANSITION = /^\s*((?:FADE (?:TO BLACK|OUT)|CUT TO BLACK)\.|.+ TO\:)[^\S\n]*$|^\s*> *(.+)$/;
// "Lower case" is every script's lower case, not ASCII's alone: a line of Cyrillic words is no cue.
const SPEECH =
  /(?!^\s*\\@|^\s*[!.>~=#])(?!^\s*[0-9 _*]+(?:\(.*\))?[*_]*(?:\^?)?\s*\n)(^\s*(?:@[^^()\n]+|[^^()\n\p{Ll}\p{Lt}]+(?<!(?:BLACK|OUT)\.|TO:\s*))(?:\(.*\))?[ *_]*)(\^?)?\s*\n(?!\n+)([\s\S]+)/uy;
const PARENTHETICAL =
  /^ *(?:(?<u1>_{0,1})(?<s1>\*{0,3})(?=.+\k<s1>\k<u1>)|(?<s2>\*{0,3})(?<u2>_{0,1})(?=.+\k<u2>\k<s2>))(\(.+?\))(\k<s1>\k<u1>|\k<u2>\k<s2>) *$/;
const SUNG_LINE = /^~(?! )./;
const SECTION = /^\s*(#+) *(.*)$/;
const SYNOPSIS = /^\s*=(?!=+) *(.*)$/;
const NOTE = /^\[{2}(?!\[+)(.+)]{2}(?!\[+)$/;
const LYRICS = /^\s*~(?! ).+(?:\n\s*~(?! ).+)*$/;
const PAGE_BREAK = /^={3,}$/;

/** The end of the line starting at `at` (its line feed, or the text's end). */
function lineEnd(s: string, at: number): number {
  const nl = s.indexOf('\n', at);
  return nl < 0 ? s.length : nl;
}

/** Whether the line starting at `at` is blank for the separator: Fountain's two-space line keeps a block. */
function separatorLine(s: string, at: number): number {
  if (at < s.length) {
    const c = s.charCodeAt(at);
    if (c !== 10 && !isSpaceCode(c)) return -1;
  }
  const end = lineEnd(s, at);
  if (!onlyHorizontalSpace(s, at, end)) return -1;
  if (end - at === 2 && s[at] === ' ' && s[at + 1] === ' ' && end < s.length) return -1;
  return end;
}

/** Where the separator that starts at `at` ends, or -1 when none starts there. */
function separatorAt(s: string, at: number): number {
  if (s[at] === '\n') {
    let end = -1;
    let i = at + 1;
    for (;;) {
      const e = separatorLine(s, i);
      if (e < 0) break;
      end = e < s.length ? e + 1 : e;
      if (e >= s.length) break;
      i = e + 1;
    }
    if (end >= 0) return end;
  }
  if (at === 0) {
    const e = lineEnd(s, 0);
    if (onlyHorizontalSpace(s, 0, e)) return e < s.length ? e + 1 : e;
  }
  return -1;
}

/** The blocks of a body, in order: the pieces between separators, empty ones skipped. */
export function splitBlocks(body: string): string[] {
  return blocksOfLines(body.split('\n'));
}

function isHorizontalSpaceLine(line: string): boolean {
  return onlyHorizontalSpace(line, 0, line.length);
}

/** Whether line k is a blank line for the separator: Fountain's two-space line, with a line after it, keeps a block. */
function separates(lines: readonly string[], k: number): boolean {
  const line = lines[k]!;
  if (line.length && !isSpaceCode(line.charCodeAt(0))) return false;
  if (line === '  ' && k < lines.length - 1) return false;
  return isHorizontalSpaceLine(line);
}

/**
 * `splitBlocks` of the lines joined by line feeds. Splitting by `SEPARATOR` retries its white-space
 * runs at every length, and joining a body costs a copy of it; this reads each line once.
 */
export function blocksOfLines(lines: readonly string[]): string[] {
  const out: string[] = [];
  const { at: ranges, count } = blockRanges(lines);
  for (let r = 0; r < count; r += 2) out.push(blockText(lines, ranges[r]!, ranges[r + 1]!));
  return out;
}

function blockText(lines: readonly string[], from: number, to: number): string {
  let s = lines[from]!;
  for (let k = from + 1; k < to; k++) s += '\n' + lines[k]!;
  return s;
}

/** Each block as the range of its lines, from and to, flat in `at` up to `count`; empty blocks left out. */
function blockRanges(lines: readonly string[]): { at: Int32Array; count: number } {
  const m = lines.length;
  // Blocks stand between separator lines, so there are at most (m + 1) / 2 of them. A typed list
  // of this size is kept outside the collected heap.
  const out = new Int32Array(m + 2);
  let n = 0;
  const push = (from: number, to: number) => {
    if (to - from > 1 || lines[from]!.length) {
      out[n++] = from;
      out[n++] = to;
    }
  };
  let start = 0;
  // At the very top a line of white space is taken alone (or, when empty, with the blank lines under it).
  if (m > 1 && lines[0] === '' && separates(lines, 1)) {
    start = 2;
    while (start < m && separates(lines, start)) start++;
  } else if (isHorizontalSpaceLine(lines[0]!)) start = 1;
  let k = start;
  while (k < m) {
    if (k + 1 < m && separates(lines, k + 1)) {
      push(start, k + 1);
      let j = k + 1;
      while (j < m && separates(lines, j)) j++;
      start = k = j;
      continue;
    }
    k++;
  }
  if (start < m) push(start, m);
  // Not a view of its start: JavaScriptCore makes a view slowly.
  return { at: out, count: n };
}


export function isSpacesBlock(block: string): boolean {
  if (separatorAt(block, 0) >= 0) return true;
  for (let nl = block.indexOf('\n'); nl >= 0; nl = block.indexOf('\n', nl + 1)) if (separatorAt(block, nl) >= 0) return true;
  return false;
}

/** The `SEPARATOR` pattern, for the tests that hold the hand-written split to it. */
export const SEPARATOR_PATTERN = SEPARATOR;

const TERMINATOR = /[\n\r\u2028\u2029]/g;

function hasLineTerminator(s: string, from: number): boolean {
  TERMINATOR.lastIndex = from;
  return TERMINATOR.test(s);
}

// A heading opens with one of "*_iIeE.".
const isHeadingOpener = (c: number) => c === 42 || c === 95 || c === 105 || c === 73 || c === 101 || c === 69 || c === 46;

export function matchSceneHeading(block: string): { text: string; scene_number?: string } | null {
  // Both forms open with one of a few characters and run to the block's end on one line.
  const first = skipSpace(block);
  if (first === block.length || !isHeadingOpener(block.charCodeAt(first)) || hasLineTerminator(block, first)) return null;
  const m = SCENE_HEADING.exec(block);
  if (!m) return null;
  let text = (m[1] ?? m[2] ?? '').trim();
  const n = sceneNumber(text);
  if (n) {
    text = text.slice(0, n.at);
    return { text, scene_number: n.number };
  }
  return { text };
}

const NUMBER_CHAR = /[\w.-]/;

/** `SCENE_NUMBER` at the end of a heading, found from the end rather than tried at every "#". */
export function sceneNumber(text: string): { at: number; number: string } | null {
  let end = text.length;
  while (end > 0 && /\s/.test(text[end - 1]!)) end--;
  if (text[end - 1] !== '#') return null;
  let k = end - 1;
  while (k > 0 && NUMBER_CHAR.test(text[k - 1]!)) k--;
  if (k === end - 1 || text[k - 1] !== '#') return null;
  let at = k - 1;
  while (at > 0 && /\s/.test(text[at - 1]!)) at--;
  return { at, number: text.slice(k, end - 1) };
}

/** The `SCENE_NUMBER` pattern, for the tests. */
export const SCENE_NUMBER_PATTERN = SCENE_NUMBER;

const LINE_TERMINATOR = /[\n\r\u2028\u2029]/;

// Equivalent to `^\s*>.+<[^\S\r\n]*(?:\s*>.+<[^\S\r\n]*)*$`, without its exponential backtracking.
export function isCentered(block: string): boolean {
  if (block.charCodeAt(skipSpace(block)) !== 62 || block.indexOf('<') < 0) return false;
  const pieces = block.split(LINE_TERMINATOR);
  let seen = false;
  for (let i = 0; i < pieces.length; i++) {
    const t = pieces[i]!.trim();
    if (t === '') {
      if (i === pieces.length - 1) return false;
      continue;
    }
    if (t.length < 3 || t[0] !== '>' || t[t.length - 1] !== '<') return false;
    seen = true;
  }
  return seen;
}

export function centeredText(block: string): string {
  return block.replace(/[^\S\n]*[<>][^\S\n]*/g, '');
}

export function matchTransition(block: string): string | null {
  // Every form is one line: one that opens with ">", or ends in "TO:" or one of three words.
  const first = skipSpace(block);
  if (block.charCodeAt(first) !== 62) {
    // The line end first: most blocks have one soon, and the words are looked for in all of it.
    if (hasLineTerminator(block, first)) return null;
    if (block.indexOf('TO:') < 0 && block.indexOf('BLACK.') < 0 && block.indexOf('OUT.') < 0) return null;
  }
  const m = TRANSITION.exec(block);
  if (!m) return null;
  return (m[1] ?? m[2] ?? '').trim();
}

/** The `SPEECH` pattern as such, for a first line of only white space and for the tests. */
export function matchSpeechPattern(block: string): { cue: string; dual: boolean; lines: string } | null {
  // Sticky: a speech can only begin at the top of its block, so no other start is tried.
  SPEECH.lastIndex = 0;
  const m = SPEECH.exec(block);
  if (!m) return null;
  return { cue: m[1]!, dual: m[2] === '^', lines: m[3]! };
}

export function matchSpeech(block: string): { cue: string; dual: boolean; lines: string } | null {
  const at = speechAt(block);
  return at && { cue: block.slice(0, at.cueEnd), dual: at.dual, lines: block.slice(at.linesAt) };
}

/** Where a speech's parts stand in its block: the cue is [0, cueEnd), its lines from `linesAt` on. */
export interface SpeechAt {
  cueEnd: number;
  dual: boolean;
  linesAt: number;
}

// One answer, filled again at every call: the reader asks of every block, and reads the answer at once.
const speechHere: SpeechAt = { cueEnd: 0, dual: false, linesAt: 0 };

function speechAt(block: string): SpeechAt | null {
  const nl = block.indexOf('\n');
  if (nl < 0) return null;
  if (onlyWhiteSpace(block, nl)) {
    // The pattern's cue opens the block, and its lines run to the block's end.
    const m = matchSpeechPattern(block);
    if (!m) return null;
    speechHere.cueEnd = m.cue.length;
    speechHere.dual = m.dual;
    speechHere.linesAt = block.length - m.lines.length;
    return speechHere;
  }
  if (opensWithMark(block, '!.>~=#') || isDigitsLine(block, nl)) return null;
  const cue = matchCueLine(block, nl);
  if (!cue) return null;
  let i = cue.end;
  const dual = block[i] === '^';
  if (dual) i++;
  // The white space after the cue runs to its last line feed that has a character after it other
  // than a line feed; the speech is what follows.
  let j = i;
  while (j < block.length && isSpaceCode(block.charCodeAt(j))) j++;
  for (let k = j - 1; k >= i; k--)
    if (block[k] === '\n' && k + 1 < block.length && block[k + 1] !== '\n') {
      speechHere.cueEnd = cue.end;
      speechHere.dual = dual;
      speechHere.linesAt = k + 1;
      return speechHere;
    }
  return null;
}

export const UNDECIDED = 0;

/**
 * What `speechAt` finds in a block of two lines or more, from its first two lines, where they
 * decide it: the speech when its lines are those under the cue, null when the block is no speech
 * (nor, having more than one line, a scene heading, centred text or transition), else UNDECIDED.
 */
export function speechUnderCue(first: string, second: string): SpeechAt | null | typeof UNDECIDED {
  const at = skipSpace(first);
  // All white space, or an opening ">": the block's other rules decide.
  if (at === first.length || first.charCodeAt(at) === 62) return UNDECIDED;
  if (opensWithMark(first, '!.>~=#') || isDigitsLine(first, first.length)) return null;
  const cue = matchCueLine(first, first.length);
  if (!cue) return null;
  let i = cue.end;
  const dual = first[i] === '^';
  if (dual) i++;
  while (i < first.length && isSpaceCode(first.charCodeAt(i))) i++;
  // Something after the cue on its line: no line feed stands between the cue and a speech.
  if (i < first.length) return null;
  // White space at the start of the next line runs on past the line feed: the block decides.
  if (second === '' || isSpaceCode(second.charCodeAt(0))) return UNDECIDED;
  speechHere.cueEnd = cue.end;
  speechHere.dual = dual;
  speechHere.linesAt = first.length + 1;
  return speechHere;
}

function onlyWhiteSpace(s: string, end: number): boolean {
  for (let i = 0; i < end; i++) if (!isSpaceCode(s.charCodeAt(i))) return false;
  return true;
}

export function isParentheticalLine(line: string): boolean {
  return line.indexOf('(') >= 0 && line.indexOf(')') >= 0 && PARENTHETICAL.test(line);
}

export function isSungLine(trimmedLine: string): boolean {
  return trimmedLine.charCodeAt(0) === 126 && SUNG_LINE.test(trimmedLine);
}

export function matchSection(block: string): { depth: number; text: string } | null {
  if (block.charCodeAt(skipSpace(block)) !== 35) return null;
  const m = SECTION.exec(block);
  return m ? { depth: m[1]!.length, text: m[2]! } : null;
}

export function matchSynopsis(block: string): string | null {
  if (block.charCodeAt(skipSpace(block)) !== 61) return null;
  const m = SYNOPSIS.exec(block);
  return m ? m[1]! : null;
}

export function matchNote(block: string): string | null {
  if (block.charCodeAt(0) !== 91 || block.charCodeAt(1) !== 91) return null;
  const m = NOTE.exec(block);
  return m ? m[1]! : null;
}

export function isLyrics(block: string): boolean {
  return block.indexOf('~') >= 0 && LYRICS.test(block);
}

export function isPageBreak(block: string): boolean {
  return block.charCodeAt(0) === 61 && PAGE_BREAK.test(block);
}

export function actionText(block: string): string {
  if (block.indexOf('!') < 0 && block.indexOf('\t') < 0) return block;
  return block
    .split('\n')
    .map((line) =>
      line.replace(/^([^\S\n]*)!(?! )/, '$1').replace(/^( *)(\t+)/, (_, sp: string, tabs: string) => sp + '    '.repeat(tabs.length)),
    )
    .join('\n');
}

/**
 * Tokens gathered for a block or a script. Filled by index from its start again for each block: a
 * list whose length is set to 0 lets go of its storage, and a long play has thousands of blocks.
 */
class TokenList {
  readonly items: (Token | null)[] = [];
  length = 0;
  /**
   * Set where each block's tokens are read before the next block's are made: the text tokens are
   * then records kept from block to block, rewritten in place, and a long play makes none afresh.
   */
  private readonly records: TextOnly[] | null;
  private used = 0;
  constructor(reuse = false) {
    this.records = reuse ? [] : null;
  }
  get reusing(): boolean {
    return this.records !== null;
  }
  clear(): void {
    this.length = 0;
    this.used = 0;
  }
  push(t: Token | null): void {
    this.items[this.length++] = t;
  }
  text(type: TextOnly['type'], text: string): void {
    const records = this.records;
    if (!records) {
      this.push({ type, text } as TextOnly);
      return;
    }
    let r = records[this.used];
    if (r) {
      r.type = type;
      r.text = text;
    } else r = records[this.used] = { type, text } as TextOnly;
    this.used++;
    this.push(r);
  }
}

/** The tokens that carry nothing but their text. */
type TextOnly = Extract<Token, { type: 'centered' | 'transition' | 'character' | 'parenthetical' | 'dialogue' | 'lyrics' | 'synopsis' | 'note' | 'action' }>;

function speechLineTokens(lines: readonly string[], from: number, to: number, out: TokenList): void {
  for (let k = from; k < to; k++) {
    const raw = lines[k]!;
    if (raw === '') continue;
    const line = raw === '  ' ? '' : trimmed(raw);
    const last = out.items[out.length - 1];
    if (isParentheticalLine(line)) {
      out.text('parenthetical', line);
    } else if (isSungLine(line)) {
      if (last?.type === 'lyrics') last.text += '\n' + line.slice(1);
      else out.text('lyrics', line.slice(1));
    } else if (last?.type === 'dialogue') {
      last.text += '\n' + line;
    } else {
      out.text('dialogue', line);
    }
  }
}

/** Reads a script body into tokens in document order. */
export function tokenize(body: string): Token[] {
  return tokenizeLines(body.split('\n'));
}

/** `tokenize` of the lines joined by line feeds. */
export function tokenizeLines(lines: readonly string[]): Token[] {
  const { at: ranges, count } = blockRanges(lines);
  // Read from the first block on, into one list; a speech learns that it is the left half of
  // dual dialogue when the next speech below turns out to be the right half, and then gets the
  // token that its empty slot holds. (The rules walk from the last block; this reads the same.)
  const list = new TokenList();
  const state: DualState = { above: null, slots: 0 };
  for (let r = 0; r < count; r += 2) {
    const from = ranges[r]!;
    const to = ranges[r + 1]!;
    blockTokens(lines, from, to, list, state);
  }
  const tokens = list.items;
  if (!state.slots) return tokens as Token[];
  let n = 0;
  for (const t of tokens) if (t) tokens[n++] = t;
  tokens.length = n;
  return tokens as Token[];
}

/**
 * The tokens of `tokenizeLines`, handed over block by block as they are read, without the marks
 * that open dual dialogue above its left half: a reader that keeps only its own nodes then never
 * holds the tokens of the whole script. The tokens are the list's own, rewritten for the next
 * block, so `take` reads them before it returns, and may change their text.
 */
export function eachBlockTokens(
  lines: readonly string[],
  take: (tokens: readonly (Token | null)[], count: number) => void,
  textOf?: (from: number, to: number) => string | null,
): void {
  const { at: ranges, count } = blockRanges(lines);
  const state: DualState = { above: null, slots: 0 };
  // One list for every block's tokens: `take` reads them before the next block is read.
  const tokens = new TokenList(true);
  for (let r = 0; r < count; r += 2) {
    tokens.clear();
    const from = ranges[r]!;
    const to = ranges[r + 1]!;
    blockTokens(lines, from, to, tokens, state, textOf);
    take(tokens.items, tokens.length);
  }
  // The last block's tokens are let go of with the list.
}

// The tokens that carry nothing but their type, one of each for every speech.
const DIALOGUE_END: Token = Object.freeze({ type: 'dialogue_end' });
const DUAL_DIALOGUE_END: Token = Object.freeze({ type: 'dual_dialogue_end' });
const DUAL_DIALOGUE_BEGIN: Token = Object.freeze({ type: 'dual_dialogue_begin' });
const DIALOGUE_BEGIN: Token = Object.freeze({ type: 'dialogue_begin' });
const DIALOGUE_BEGIN_RIGHT: Token = Object.freeze({ type: 'dialogue_begin', dual: 'right' });

interface DualState {
  above: { slot: number; begin: Token & { type: 'dialogue_begin' }; dual: boolean } | null;
  slots: number;
}

/** The tokens of the block of lines [from, to), whose text is `block`, onto `tokens`. */
function blockTokens(
  lines: readonly string[],
  from: number,
  to: number,
  tokens: TokenList,
  state: DualState,
  textOf?: (from: number, to: number) => string | null,
): void {
  // Inside a block no line separates; only its first line, or a last one of white space
  // (a two-space line ends a block's text), makes it read as spacing.
  if (isHorizontalSpaceLine(lines[from]!) || (to - from > 1 && isHorizontalSpaceLine(lines[to - 1]!))) {
    tokens.push({ type: 'spaces' });
    return;
  }
  // Most blocks of a play are speeches whose lines stand under the cue: those are read from the
  // lines, and the block's text is never made.
  const under = to - from > 1 ? speechUnderCue(lines[from]!, lines[from + 1]!) : UNDECIDED;
  if (under !== UNDECIDED) {
    if (under) speechTokens(lines, from, to, tokens, state, under, lines[from]!, true);
    else restTokens(textOf?.(from, to) ?? blockText(lines, from, to), tokens);
    return;
  }
  // A block of one line is that line: cut again from the body, it would be another string, which
  // JavaScriptCore gives storage of its own when it is first read.
  const block = to - from === 1 ? lines[from]! : (textOf?.(from, to) ?? blockText(lines, from, to));
  const heading = matchSceneHeading(block);
  if (heading) {
    // Written out: a spread is a slow copy in JavaScriptCore.
    tokens.push(
      heading.scene_number !== undefined
        ? { type: 'scene_heading', text: heading.text, scene_number: heading.scene_number }
        : { type: 'scene_heading', text: heading.text },
    );
    return;
  }
  if (isCentered(block)) {
    tokens.text('centered', centeredText(block));
    return;
  }
  const transition = matchTransition(block);
  if (transition !== null) {
    tokens.text('transition', transition);
    return;
  }
  const speech = speechAt(block);
  if (speech) {
    speechTokens(lines, from, to, tokens, state, speech, block, to - from > 1 && speech.linesAt === lines[from]!.length + 1);
    return;
  }
  restTokens(block, tokens);
}

/**
 * The speech of the block of lines [from, to), read from `text`: the block's text, or its first
 * line where `under` (the speech is the lines below it).
 */
function speechTokens(
  lines: readonly string[],
  from: number,
  to: number,
  tokens: TokenList,
  state: DualState,
  speech: SpeechAt,
  block: string,
  under: boolean,
): void {
  if (tokens.reusing) {
    // Block by block, no speech is told of the next one: it has no slot, and its mark is shared.
    tokens.push(speech.dual ? DIALOGUE_BEGIN_RIGHT : DIALOGUE_BEGIN);
  } else {
    const above = state.above;
    if (speech.dual && above) {
      tokens.items[above.slot] = DUAL_DIALOGUE_BEGIN;
      if (!above.dual) above.begin.dual = 'left';
    }
    const begin: Token & { type: 'dialogue_begin' } = { type: 'dialogue_begin' };
    if (speech.dual) begin.dual = 'right';
    state.above = { slot: tokens.length, begin, dual: speech.dual };
    tokens.push(null);
    tokens.push(begin);
    state.slots++;
  }
  // The cue trimmed, and after an "@" trimmed again, as one piece of the block.
  let a = skipSpace(block);
  let b = speech.cueEnd;
  while (b > a && isSpaceCode(block.charCodeAt(b - 1))) b--;
  if (block.charCodeAt(a) === 64 && a < b) a = skipSpace(block, a + 1);
  tokens.text('character', block.slice(a, b));
  // Mostly the speech is the block's lines under the cue, already cut.
  if (under) speechLineTokens(lines, from + 1, to, tokens);
  else {
    const own = block.slice(speech.linesAt).split('\n');
    speechLineTokens(own, 0, own.length, tokens);
  }
  tokens.push(DIALOGUE_END);
  if (speech.dual) tokens.push(DUAL_DIALOGUE_END);
}

/** The tokens of a block that is no scene heading, centred text, transition or speech. */
function restTokens(block: string, tokens: TokenList): void {
  const section = matchSection(block);
  if (section) {
    tokens.push({ type: 'section', depth: section.depth, text: section.text });
    return;
  }
  const synopsis = matchSynopsis(block);
  if (synopsis !== null) {
    tokens.text('synopsis', synopsis);
    return;
  }
  const note = matchNote(block);
  if (note !== null) {
    tokens.text('note', note);
    return;
  }
  if (isLyrics(block)) {
    tokens.text(
      'lyrics',
      block
        .split('\n')
        .map((l) => l.replace(/^\s*~/, ''))
        .join('\n'),
    );
    return;
  }
  if (isPageBreak(block)) {
    tokens.push({ type: 'page_break' });
    return;
  }
  tokens.text('action', actionText(block));
}

const TITLE_KEY =
  /^\s*((?:title|credit|authors?|source|notes|draft ?date|date|contact|copyright|revisions?)\:)(?=[^\S\n]*(?:\n(?: {3,}|\t))?\S.*)/i;

// A run of value text that `(?:[^\S\n]*\S.*)+` covers: a non-space character after its last
// character that `.` cannot match.
function valueCovered(s: string): boolean {
  let last = -1;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c === 0x0d || c === 0x2028 || c === 0x2029) last = i;
  }
  return /\S/.test(s.slice(last + 1));
}

// Whether the title-page entry pattern matches at the top of the text; written out by hand
// because the pattern backtracks exponentially on some lines.
function opensWithEntry(text: string): boolean {
  const start = text.search(/\S/);
  if (start < 0) return false;
  let j = start;
  while (j < text.length && /[\w ]/.test(text[j]!)) j++;
  if (text[j] !== ':') return false;
  if (j === start && text[start - 1] !== ' ') return false;
  const lineEnd = text.indexOf('\n', j);
  const rest = text.slice(j + 1, lineEnd < 0 ? text.length : lineEnd);
  if (/\S/.test(rest)) return valueCovered(rest);
  if (lineEnd < 0) return false;
  const nextEnd = text.indexOf('\n', lineEnd + 1);
  const next = text.slice(lineEnd + 1, nextEnd < 0 ? text.length : nextEnd);
  if (/^[\w ]+:/.test(next)) return false;
  const indent = next.startsWith('   ') ? 3 : next.startsWith('\t') ? 1 : 0;
  if (indent === 0) return false;
  return valueCovered(next.slice(indent));
}

/** Whether a text opens with a standard Fountain title page. */
export function opensWithStandardTitlePage(text: string): boolean {
  return TITLE_KEY.test(text) && opensWithEntry(text);
}
