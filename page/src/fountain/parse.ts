// Reading a script. The Fountain rules are wrapped with passes that hide, behind tags of
// private-use characters, what they would misread; the tags are put back in every token.
// The reader looks for text with `indexOf`, not `includes`: JavaScriptCore compiles the one in
// place and calls out for the other, several times slower on the short lines read by the thousand.

import type { BlockAttrs, BlockNode, FrontMatter, InlineNode, ParsedScript } from './document';
import { extensionBounds, trailingExtension } from './document';
import { isAllSpace, isSpaceCode, skipSpace, trimmed } from './chars';
import { parseInline } from './inline';
import { splitTitlePage } from './title-page';
import { eachBlockTokens, type TextToken, type Token, tokenize } from './tokenize';

export { parseInline };

/** A mark made of `ch` repeated until the text holds no occurrence of it. */
export function freeMark(ch: string, text: string): string {
  let m = ch;
  while (text.indexOf(m) >= 0) m += ch;
  return m;
}

function freeWord(word: string, text: string): string {
  let w = word + '\uE001';
  while (text.indexOf(w) >= 0) w += '\uE001';
  return w;
}

interface Tags {
  bone: string;
  emptySpeech: string;
  sung: string;
  cue: string;
  noteBreak: string;
  own: string;
}

interface Piece {
  note: boolean;
  text: string;
}

interface HeldCue {
  pieces: Piece[];
  plain: string;
}

// A blank line, for the passes: trims to nothing and is not Fountain's two-space line.
function isBlank(line: string): boolean {
  return line !== '  ' && isAllSpace(line);
}

function isSung(line: string): boolean {
  return /^~(?! )./.test(line.trim());
}

/** Whether some "[[" has a line feed before the next "]]": only then can a note hold a line break. */
function noteRunsOver(body: string): boolean {
  for (let at = body.indexOf('[['); at >= 0; at = body.indexOf('[[', at + 2)) {
    const nl = body.indexOf('\n', at);
    if (nl < 0) return false;
    const close = body.indexOf(']]', at + 2);
    if (close < 0 || close > nl) return true;
  }
  return false;
}

/** Whether a line holds a "[[" with no "]]" after it. */
function opensNoteOver(line: string): boolean {
  const open = line.lastIndexOf('[[');
  return open >= 0 && line.indexOf(']]', open + 2) < 0;
}

/** Every line feed inside a note (from "[[" to the nearest "]]" in its block) becomes a tag. */
function holdNoteBreaks(body: string, lines: string[], tag: string): string[] {
  // Only the blocks that hold a note running over a line are joined and read again.
  if (!noteRunsOver(body)) return lines;
  const out: string[] = [];
  let i = 0;
  while (i < lines.length) {
    if (isBlank(lines[i]!)) {
      out.push(lines[i]!);
      i++;
      continue;
    }
    let j = i;
    let over = false;
    while (j < lines.length && !isBlank(lines[j]!)) {
      if (!over && opensNoteOver(lines[j]!)) over = true;
      j++;
    }
    if (over && j - i > 1) for (const l of holdBreaksInBlock(lines.slice(i, j).join('\n'), tag).split('\n')) out.push(l);
    else for (let k = i; k < j; k++) out.push(lines[k]!);
    i = j;
  }
  return out;
}

function holdBreaksInBlock(s: string, tag: string): string {
  const stop = /\\|\[\[/g;
  let out = '';
  let from = 0;
  let i = 0;
  for (;;) {
    stop.lastIndex = i;
    const hit = stop.exec(s);
    if (!hit) break;
    i = hit.index;
    if (s[i] === '\\') {
      i += i + 1 < s.length && s[i + 1] !== '\n' ? 2 : 1;
      continue;
    }
    const end = s.indexOf(']]', i + 2);
    if (end < 0) break;
    out += s.slice(from, i) + s.slice(i, end + 2).replaceAll('\n', tag);
    from = i = end + 2;
  }
  return out + s.slice(from);
}

function isTwoSpaces(line: string): boolean {
  // A line also ends at U+2028 or U+2029 here.
  return /^ {2}(?:[\u2028\u2029]|$)/.test(line);
}

function clearOpeningTwoSpaceLines(lines: string[]): void {
  let top = true;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    if (/\S/.test(line)) top = false;
    else if (top) {
      if (isTwoSpaces(line)) lines[i] = line.slice(2);
    } else if (line !== '  ') top = true;
  }
}

function hasWords(s: string): boolean {
  return /\S/.test(s.replace(/\\([\s\S])/g, '$1').replace(/[*_]/g, ''));
}

function holdOwnMarks(lines: string[], mark: string): boolean {
  let changed = false;
  const nothing = mark + '0' + mark;
  const lt = mark + '1' + mark;
  const gt = mark + '2' + mark;
  for (let i = 0; i < lines.length; i++) {
    let line = lines[i]!;
    if (line.charCodeAt(0) !== 33 && line.indexOf('<') < 0) continue;
    const opens = i === 0 || isBlank(lines[i - 1]!);
    if (opens && line.startsWith('! ') && hasWords(line.slice(1))) {
      lines[i] = '!' + nothing + line.slice(1);
      changed = true;
      continue;
    }
    const lead = /^[^\S\n]*>/.exec(line);
    if (!lead) continue;
    const first = lead[0].length - 1;
    const trimmedEnd = line.trimEnd();
    const last = trimmedEnd.length - 1;
    if (last <= first || line[last] !== '<') continue;
    let escapedFinal = false;
    let k = first + 1;
    while (k < last) {
      if (line[k] === '\\') {
        if (k + 1 === last) escapedFinal = true;
        k += 2;
      } else if (line[k] === '[' && line[k + 1] === '[') {
        const end = line.indexOf(']]', k + 2);
        k = end < 0 || end >= last ? k + 1 : end + 2;
      } else k++;
    }
    if (escapedFinal) {
      line = line.slice(0, last) + lt + line.slice(last + 1);
    } else {
      // Centred text mostly holds no mark inside: the line is left as it is, and holds no tag.
      const inner = line.indexOf('<', first + 1);
      if ((inner < 0 || inner >= last) && line.lastIndexOf('>', last - 1) <= first) continue;
      let mid = '';
      for (let p = first + 1; p < last; p++) {
        const c = line[p]!;
        mid += c === '<' ? lt : c === '>' ? gt : c;
      }
      line = line.slice(0, first + 1) + mid + line.slice(last);
    }
    lines[i] = line;
    changed = true;
  }
  return changed;
}

/** Text pieces and notes (as written) of a line, read like the note-break pass reads them. */
function splitPieces(s: string): Piece[] {
  const pieces: Piece[] = [];
  let text = '';
  let i = 0;
  while (i < s.length) {
    const c = s[i]!;
    if (c === '\\' && i + 1 < s.length) {
      text += s.slice(i, i + 2);
      i += 2;
    } else if (c === '[' && s[i + 1] === '[') {
      const end = s.indexOf(']]', i + 2);
      if (end < 0) {
        text += s.slice(i);
        break;
      }
      if (text) pieces.push({ note: false, text });
      text = '';
      pieces.push({ note: true, text: s.slice(i, end + 2) });
      i = end + 2;
    } else {
      text += c;
      i++;
    }
  }
  if (text) pieces.push({ note: false, text });
  return pieces;
}

/** A line's text with its notes left out, as the reader judges a forced cue. */
export function withoutNotes(line: string): string {
  return splitPieces(line)
    .filter((p) => !p.note)
    .map((p) => p.text)
    .join('');
}

function holdNameNotes(lines: string[], mark: string, held: HeldCue[]): void {
  for (let i = 0; i < lines.length - 1; i++) {
    const line = lines[i]!;
    if (line.indexOf('@') < 0 || line.indexOf('[[') < 0) continue;
    const opens = i === 0 || isBlank(lines[i - 1]!);
    if (!opens || isBlank(lines[i + 1]!)) continue;
    const at = /^[^\S\n]*@/.exec(line);
    if (!at) continue;
    const pieces = splitPieces(line.slice(at[0].length));
    if (!pieces.some((p) => p.note)) continue;
    const plain = pieces.filter((p) => !p.note).map((p) => p.text).join('');
    lines[i] = at[0] + mark + held.length + mark + plain;
    held.push({ pieces, plain });
  }
}

function replaceEmptySpeechLines(lines: string[], word: string): boolean {
  let changed = false;
  for (let i = 0; i < lines.length; i++)
    if (lines[i]!.charCodeAt(0) === 32 && isTwoSpaces(lines[i]!)) {
      lines[i] = word + lines[i]!.slice(2);
      changed = true;
    }
  return changed;
}

function insertSungPlaceholders(lines: string[], sung: string): string[] {
  // A new list only where a placeholder goes in: copying every line costs more than the pass.
  let out: string[] | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    out?.push(line);
    if (i + 1 >= lines.length || lines[i + 1]!.indexOf('~') < 0) continue;
    const opens = i === 0 || isBlank(lines[i - 1]!);
    if (opens && !isBlank(line) && !isSung(line) && isSung(lines[i + 1]!)) {
      if (!out) out = lines.slice(0, i + 1);
      out.push(sung);
    }
  }
  return out ?? lines;
}

/** The cue number of a tag at the start of `s`, with the tag's length. */
function readCueTag(s: string, at: number, mark: string): { n: number; len: number } | null {
  if (s.charCodeAt(at) !== mark.charCodeAt(0) || !s.startsWith(mark, at)) return null;
  let j = at + mark.length;
  const d0 = j;
  while (j < s.length && s.charCodeAt(j) >= 48 && s.charCodeAt(j) <= 57) j++;
  if (j === d0 || !s.startsWith(mark, j)) return null;
  return { n: Number(s.slice(d0, j)), len: j + mark.length - at };
}

function restoreNameNotes(s: string, mark: string, held: readonly HeldCue[]): string {
  if (s.indexOf(mark) < 0) return s;
  let out = '';
  let i = 0;
  while (i < s.length) {
    const tag = readCueTag(s, i, mark);
    const cue = tag ? held[tag.n] : undefined;
    if (!tag || !cue) {
      out += s[i];
      i++;
      continue;
    }
    i += tag.len;
    if (s.startsWith(cue.plain, i)) {
      out += cue.pieces.map((p) => p.text).join('');
      i += cue.plain.length;
    } else {
      out += cue.pieces.filter((p) => p.note).map((p) => p.text).join('');
    }
  }
  return out;
}

function readHeldCue(cue: HeldCue, noteBreak: string): { name: string; extension: string | null } {
  const pieces = cue.pieces.map((p) => ({ ...p }));
  for (let k = pieces.length - 1; k >= 0; k--) {
    const p = pieces[k]!;
    if (p.note || p.text.trim() === '') continue;
    p.text = p.text.replace(/\^(\s*)$/, '$1');
    break;
  }
  const first = pieces[0];
  if (first && !first.note) first.text = first.text.replace(/^\s+/, '');
  const lastP = pieces[pieces.length - 1];
  if (lastP && !lastP.note) lastP.text = lastP.text.trimEnd();
  const whole = () => pieces.map((p) => p.text).join('').replaceAll(noteBreak, '\n');

  const plain = pieces.filter((p) => !p.note).map((p) => p.text).join('');
  const te = trailingExtension(plain);
  if (!te || plain.slice(0, te.at).trim() === '') return { name: whole(), extension: null };
  const bracket = plain.indexOf('(', te.at);
  let pos = 0;
  for (const p of pieces) {
    if (p.note && pos > bracket) return { name: whole(), extension: null };
    if (!p.note) pos += p.text.length;
  }
  let name = '';
  pos = 0;
  for (const p of pieces) {
    if (p.note) {
      if (pos <= bracket) name += p.text;
      continue;
    }
    if (pos < te.at) name += p.text.slice(0, te.at - pos);
    pos += p.text.length;
  }
  return { name: name.replaceAll(noteBreak, '\n'), extension: te.extension };
}

const isHorizontalSpace = (c: number) => c !== 10 && (c === 32 || c === 9 || (c > 127 && /\s/.test(String.fromCharCode(c))) || (c >= 11 && c <= 13));

/** Whether only horizontal white space stands between `from` and the line's start (`step` -1) or end (1). */
function lineEmptyToward(s: string, from: number, step: 1 | -1): boolean {
  for (let i = from; i >= 0 && i < s.length; i += step) {
    const c = s.charCodeAt(i);
    if (c === 10) return true;
    if (!isHorizontalSpace(c)) return false;
  }
  return true;
}

/** Where each line of the body starts, with one more for the end: `plain` is the body split into lines. */
function lineStarts(plain: readonly string[]): Int32Array {
  const starts = new Int32Array(plain.length + 1);
  for (let k = 0; k < plain.length; k++) starts[k + 1] = starts[k]! + plain[k]!.length + 1;
  return starts;
}

/**
 * The body's lines with every "/*" to the nearest following "*\/" taken out. One that stands on
 * lines of its own is an element, between blank lines; one among the words of a line stays in its
 * element as a tag. The lines between are the body's own (`plain`, starting at `starts`). The
 * list begins with an empty line that the body does not hold, as the tokenizer reads it.
 */
function linesWithoutBoneyards(
  body: string,
  plain: readonly string[],
  starts: Int32Array,
  mark: string,
  bones: string[],
  inline: { count: number },
): string[] {
  // Written by index over a copy of the body's lines, which is as long as the result mostly is:
  // a list grown by pushing is copied again at every step of its growth.
  const lines = [''].concat(plain);
  let n = 1;
  const put = (line: string) => {
    lines[n++] = line;
  };
  let cur = '';
  let li = 0;
  // Appends body[from, to): each line feed in it ends a line.
  const add = (from: number, to: number) => {
    while (starts[li + 1]! <= from) li++;
    let at = from;
    for (;;) {
      const nl = starts[li + 1]! - 1;
      if (nl >= to) {
        cur += body.slice(at, to);
        return;
      }
      put(cur === '' && at === starts[li] ? plain[li]! : cur + body.slice(at, nl));
      cur = '';
      li++;
      at = starts[li]!;
    }
  };
  let from = 0;
  for (let open = body.indexOf('/*'); open >= 0; open = body.indexOf('/*', from)) {
    const close = body.indexOf('*/', open + 2);
    if (close < 0) break;
    const k = bones.push(body.slice(open + 2, close)) - 1;
    add(from, open);
    if (lineEmptyToward(body, open - 1, -1) && lineEmptyToward(body, close + 2, 1)) {
      put(cur);
      put('');
      put(`${mark}BY${k}${mark}`);
      put('');
      cur = '';
    } else {
      cur += `${mark}${k}${mark}`;
      inline.count++;
    }
    from = close + 2;
  }
  add(from, body.length);
  put(cur);
  lines.length = n;
  return lines;
}

/** Trailing white space gone, unless a backslash keeps its first character. */
function trimEndUnescaped(t: string): string {
  let end = t.length;
  while (end > 0 && /\s/.test(t[end - 1]!)) end--;
  if (end === t.length) return t;
  let slashes = 0;
  while (end - slashes > 0 && t[end - 1 - slashes] === '\\') slashes++;
  return t.slice(0, slashes % 2 ? end + 1 : end);
}

/** A section or synopsis line: "#", or "=" not followed by another, after white space. */
function isOutlineLine(line: string): boolean {
  const i = skipSpace(line);
  const c = line.charCodeAt(i);
  return c === 35 || (c === 61 && line.charCodeAt(i + 1) !== 61);
}

/** A block made only of section and synopsis lines is one element per line. */
function partOutlineLines(lines: string[]): string[] {
  let out: string[] | null = null;
  let i = 0;
  while (i < lines.length) {
    // Only an outline line with a line under it in its block can start such a block.
    if (!isOutlineLine(lines[i]!) || i + 1 >= lines.length || isBlank(lines[i + 1]!) || (i > 0 && !isBlank(lines[i - 1]!))) {
      out?.push(lines[i]!);
      i++;
      continue;
    }
    let j = i;
    let outline = true;
    while (j < lines.length && !isBlank(lines[j]!)) {
      if (outline && !isOutlineLine(lines[j]!)) outline = false;
      j++;
    }
    if (outline && !out) out = lines.slice(0, i);
    for (let k = i; k < j; k++) {
      if (outline && k > i) out!.push('');
      out?.push(lines[k]!);
    }
    i = j;
  }
  return out ?? lines;
}

const NEAR = [0, -1, 1, -2, 2, -3, 3];

/**
 * A block's text as one piece of the body, where its lines are the body's own, unchanged by the
 * passes: joining the lines again would copy them. `plain` is the body split into lines; the
 * passes put lines in and take some out, so where a block's lines stand in it is looked for near
 * where the last block's stood.
 */
function bodyText(
  body: string,
  plain: readonly string[],
  starts: Int32Array,
  lines: readonly string[],
): (from: number, to: number) => string | null {
  // The lines begin with an empty one that the body does not hold.
  let drift = -1;
  const matches = (o: number, from: number, to: number) => {
    if (o < 0 || o + (to - from) > plain.length) return false;
    for (let k = from; k < to; k++) if (lines[k] !== plain[o + k - from]) return false;
    return true;
  };
  return (from, to) => {
    for (const d of NEAR) {
      const o = from + drift + d;
      if (!matches(o, from, to)) continue;
      drift += d;
      return body.slice(starts[o]!, starts[o + to - from]! - 1);
    }
    return null;
  };
}

// A long play is read in stretches of about this many characters. Lists of all of a long play's
// lines are large objects to the engine's collector, and making them afresh for every reading
// costs far more than their size: a stretch's lists are small.
const STRETCH = 32_768;

/**
 * Where the body is cut into stretches: at an empty line between a line that ends in a character
 * other than white space and one that begins with one, outside any omitted text ("/*" to the
 * nearest "*\/"). Each cut is the index of the line feed before the empty line; the stretches are
 * the text before it and the text after the empty line. What the passes and the block rules make
 * of a line depends only on its block and the lines beside it, and an empty line ends a block, so
 * each stretch reads as it does within the whole.
 */
export function stretchEnds(body: string, size = STRETCH): number[] {
  const ends: number[] = [];
  // The omitted stretches, found as the reader finds them: each "/*" after the last one's end.
  let open = -1;
  let end = 0;
  const nextBone = (from: number) => {
    open = body.indexOf('/*', from);
    const close = open < 0 ? -1 : body.indexOf('*/', open + 2);
    if (close < 0) open = -1;
    else end = close + 2;
  };
  nextBone(0);
  let at = size;
  while (at < body.length) {
    const p = body.indexOf('\n\n', at);
    if (p < 0) break;
    while (open >= 0 && end <= p) nextBone(end);
    if (open >= 0 && open < p + 2) {
      at = end;
      continue;
    }
    if (p === 0 || isSpaceCode(body.charCodeAt(p - 1)) || p + 2 >= body.length || isSpaceCode(body.charCodeAt(p + 2))) {
      at = p + 1;
      continue;
    }
    ends.push(p);
    at = p + 2 + size;
  }
  return ends;
}

// Where the nodes of the stretch being read gather; kept from one reading to the next, and
// emptied after each stretch. The reader never calls itself, so one list serves.
const stretchNodes: (BlockNode | null)[] = [];

interface BodyReading {
  blocks: BlockNode[];
}

function readBody(body: string, tokenizeFn: (s: string) => Token[], stretch: number): BodyReading {
  const tags: Tags = {
    bone: freeMark('\uE000', body),
    emptySpeech: freeWord('\uE001EMPTY-SPEECH', body),
    sung: freeWord('\uE001SUNG', body),
    cue: freeMark('\uE002', body),
    noteBreak: '',
    own: freeMark('\uE004', body),
  };
  const nbMark = freeMark('\uE003', body);
  tags.noteBreak = nbMark + '0' + nbMark;

  const bones: string[] = [];
  const inlineBone = new RegExp(`${tags.bone}(\\d+)${tags.bone}`, 'g');
  // What the stretch being read held, for its tokens: which tags were put in (so that tokens are
  // only searched for those), and whether omitted text or empty speech lines were. A stretch's
  // tokens hold only what its own passes put in, so each stretch sets them afresh.
  let tagged = false;
  let inlineBones = false;
  let emptied = false;
  const held: HeldCue[] = [];

  /** The lines of one stretch of the body, through the passes, as the tokenizer reads them. */
  const passes = (b: string, plain: readonly string[], starts: Int32Array): string[] => {
    // The passes work on lines: a new copy of the whole body costs more than reading it.
    // What the body holds decides which passes run; a pass with nothing to do changes nothing.
    const inline = { count: 0 };
    tagged = inlineBones = emptied = false;
    // The lines begin with an empty one, which every pass takes for a blank line above the first.
    let lines = b.indexOf('/*') >= 0 ? linesWithoutBoneyards(b, plain, starts, tags.bone, bones, inline) : [''].concat(plain);
    if (inline.count > 0) inlineBones = true;
    const hasNotes = b.indexOf('[[') >= 0;
    if (hasNotes) {
      const noted = holdNoteBreaks(b, lines, tags.noteBreak);
      if (noted !== lines) tagged = true;
      lines = noted;
    }
    // Whether some line may open with two spaces: at the top, after a line feed, or after an
    // omitted stretch that stood alone (its line goes on as a line of its own). Spaces between
    // words are everywhere, so looking for two of them anywhere costs a search of every word.
    const twoSpaces = b.startsWith('  ') || b.indexOf('\n  ') >= 0 || b.indexOf('*/  ') >= 0;
    if (b.indexOf('#') >= 0 || b.indexOf('=') >= 0) lines = partOutlineLines(lines);
    if (twoSpaces) clearOpeningTwoSpaceLines(lines);
    if ((b.indexOf('<') >= 0 || b.indexOf('! ') >= 0) && holdOwnMarks(lines, tags.own)) tagged = true;
    const heldBefore = held.length;
    if (hasNotes && b.indexOf('@') >= 0) holdNameNotes(lines, tags.cue, held);
    if (twoSpaces && replaceEmptySpeechLines(lines, tags.emptySpeech)) emptied = true;
    if (held.length > heldBefore) tagged = true;
    if (b.indexOf('~') >= 0) {
      const sung = insertSungPlaceholders(lines, tags.sung);
      if (sung.length !== lines.length) tagged = true;
      lines = sung;
    }
    return lines;
  };

  // One pass from the left: two tags side by side, or a digit between two, would otherwise
  // read as a third tag.
  const ownTag = new RegExp(`${tags.own}([012])${tags.own}`, 'g');
  const OWN = ['', '<', '>'];
  const anyTag = /[\uE001-\uE004]/;
  const restore = (t: string, type: Token['type']): string => {
    // White space that ends an outline line or a sung line cannot be written, so it reads as nothing.
    if (type === 'section' || type === 'synopsis') t = trimEndUnescaped(t);
    else if (type === 'lyrics' && /\s\n|\s$/.test(t)) t = t.split('\n').map(trimEndUnescaped).join('\n');
    if (!tagged || !anyTag.test(t)) return t;
    if (t.indexOf(tags.sung) >= 0) t = t.replaceAll(tags.sung + '\n', '');
    t = restoreNameNotes(t, tags.cue, held);
    if (t.indexOf(tags.own) >= 0) t = t.replace(ownTag, (_m, d: string) => OWN[Number(d)]!);
    if (t.indexOf(tags.noteBreak) >= 0) {
      if (type === 'lyrics') t = t.replaceAll(tags.noteBreak + '~', tags.noteBreak);
      t = t.replaceAll(tags.noteBreak, '\n');
    }
    return t;
  };
  const unbone = (t: string) =>
    inlineBones && t.indexOf(tags.bone) >= 0 ? t.replace(inlineBone, (_m, k: string) => `/*${bones[Number(k)] ?? ''}*/`) : t;
  const block = (type: BlockNode['type'], text: string, attrs?: BlockAttrs) => makeBlock(type, unbone(text), attrs);

  type Out = Token & { held?: { name: string; extension: string | null } };
  // A stretch's nodes gather in the kept list, and are copied out at the stretch's end at their
  // number: a list grown a node at a time is copied again at every step of its growth.
  let nodeCount = 0;
  const put = (node: BlockNode) => {
    stretchNodes[nodeCount++] = node;
  };
  const taken = (): BlockNode[] => {
    const out = stretchNodes.slice(0, nodeCount) as BlockNode[];
    // The kept list holds no node past its reading.
    stretchNodes.fill(null, 0, nodeCount);
    nodeCount = 0;
    return out;
  };
  const boneTag = new RegExp(`^${tags.bone}BY(\\d+)${tags.bone}$`);
  const tokens: Out[] = [];
  // The tokens of one block at a time (or of the whole script, from another tokenizer) become nodes.
  // Filled by index from its start for each block: see `eachBlockTokens`.
  let count = 0;
  // Whether the tokens are the tokenizer's records for this block alone, to be changed in place.
  let ownTokens = false;
  const read = (raw: readonly (Token | null)[], rawCount = raw.length) => {
    count = 0;
    for (let q = 0; q < rawCount; q++) {
      const tok0 = raw[q];
      if (!tok0) continue;
      // A block the rules take for spacing would be dropped whole; read nothing rather than lose it.
      if (tok0.type === 'spaces') throw new Error('a block read as spacing');
      let tok: Out = tok0;
      if (tok.type === 'transition' && tok.text.endsWith(' TO:')) tok = byOpeningMark(tok.text);
      if (tok.type === 'character') {
        const tag = readCueTag(tok.text, 0, tags.cue);
        const cue = tag ? held[tag.n] : undefined;
        if (cue) {
          tokens[count++] = { ...tok, held: readHeldCue(cue, tags.noteBreak) };
          continue;
        }
      }
      if (tok.type === 'dialogue' && tok.text === tags.sung) continue;
      if ('text' in tok) {
        let text = restore(tok.text, tok.type);
        if (emptied && text.indexOf(tags.emptySpeech) >= 0) {
          text = text.replaceAll(tags.emptySpeech, '');
          if (tok.type === 'action' && text.trim() === '') continue;
        }
        if (text !== tok.text) {
          if (ownTokens) (tok as TextToken).text = text;
          else tok = { ...tok, text } as Out;
        }
      }
      tokens[count++] = tok;
    }

    let dual = false;
    for (let i = 0; i < count; i++) {
      const tok = tokens[i]!;
      switch (tok.type) {
        case 'dialogue_begin':
          dual = tok.dual === 'right';
          break;
        case 'section':
          if (tok.depth <= 1) put(block('act', tok.text));
          else put(block('scene', tok.text, tok.depth !== 2 ? { level: tok.depth } : undefined));
          break;
        case 'scene_heading':
          put(
            block('sceneHeading', tok.text, tok.scene_number !== undefined ? { sceneNumber: tok.scene_number } : undefined),
          );
          break;
        case 'character': {
          // Most cues have no bracket and are no right half: nothing to split, and no attributes.
          if (!tok.held && !dual && tok.text.indexOf(')') < 0) {
            put(block('character', trimmed(tok.text)));
            break;
          }
          const attrs: BlockAttrs = {};
          let name: string;
          if (tok.held) {
            name = tok.held.name;
            if (tok.held.extension !== null) attrs.extension = unbone(tok.held.extension);
          } else {
            // `splitCueExtension`, without its answer's objects.
            const cue = tok.text;
            const b = extensionBounds(cue);
            name = trimmed(b ? cue.slice(0, b.at) : cue);
            if (b) attrs.extension = unbone(cue.slice(b.open, b.close + 1));
          }
          if (dual) attrs.dual = true;
          dual = false;
          put(block('character', name, attrs));
          break;
        }
        case 'parenthetical':
          put(block('parenthetical', unbracket(tok.text)));
          break;
        case 'dialogue':
          if (i > 0 && tokens[i - 1]!.type === 'lyrics' && i + 1 < count && tokens[i + 1]!.type === 'lyrics' && tok.text.trim() === '') break;
          put(block('dialogue', tok.text));
          break;
        case 'lyrics':
          put(block('lyric', tok.text));
          break;
        case 'transition':
        case 'centered':
        case 'synopsis':
          put(block(tok.type, tok.text));
          break;
        case 'note':
          put(block('action', '[[' + tok.text + ']]'));
          break;
        case 'page_break':
          put({ type: 'pageBreak' });
          break;
        case 'action': {
          const bone = tok.text.charCodeAt(0) === 0xe000 ? boneTag.exec(tok.text) : null;
          if (bone) {
            const text = bones[Number(bone[1])] ?? '';
            put(text ? { type: 'boneyard', content: [{ type: 'text', text }] } : { type: 'boneyard' });
          } else put(block('action', tok.text));
          break;
        }
        default:
          break;
      }
    }
  };
  try {
    return { blocks: readStretches() };
  } finally {
    // A reading that failed leaves nodes behind.
    stretchNodes.fill(null, 0, nodeCount);
  }

  function readStretches(): BlockNode[] {
    if (tokenizeFn !== tokenize) {
      const plain = body.split('\n');
      read(tokenizeFn(passes(body, plain, lineStarts(plain)).join('\n')));
      return taken();
    }
    ownTokens = true;
    // Stretch by stretch, each stretch's nodes in a list of their own, joined once at the end.
    const parts: BlockNode[][] = [];
    let from = 0;
    for (const end of [...stretchEnds(body, stretch), body.length]) {
      const b = from === 0 && end === body.length ? body : body.slice(from, end);
      const plain = b.split('\n');
      const starts = lineStarts(plain);
      const lines = passes(b, plain, starts);
      eachBlockTokens(lines, read, bodyText(b, plain, starts, lines));
      parts.push(taken());
      from = end + 2;
    }
    return parts.length === 1 ? parts[0]! : ([] as BlockNode[]).concat(...parts);
  }
}


/** A parenthetical's words: one "(" at its start and one ")" at its end taken off. */
function unbracket(t: string): string {
  const from = t.charCodeAt(0) === 40 ? 1 : 0;
  const to = t.length > from && t.charCodeAt(t.length - 1) === 41 ? t.length - 1 : t.length;
  return from === 0 && to === t.length ? t : t.slice(from, to);
}

function byOpeningMark(text: string): TextToken {
  if (text.startsWith('>')) return { type: 'transition', text: text.replace(/^> */, '') };
  const sec = /^(#+) *([\s\S]*)$/.exec(text);
  if (sec) return { type: 'section', depth: sec[1]!.length, text: sec[2]! };
  if (/^=(?!=)/.test(text)) return { type: 'synopsis', text: text.replace(/^= */, '') };
  if (/^~(?! )/.test(text)) return { type: 'lyrics', text: text.slice(1) };
  if (text.startsWith('!')) return { type: 'action', text: text.replace(/^!(?! )/, '') };
  return { type: 'transition', text };
}

/** `Object.keys(o).length > 0`, without making the list. */
function hasKeys(o: object): boolean {
  for (const k in o) if (Object.hasOwn(o, k)) return true;
  return false;
}

function makeBlock(type: BlockNode['type'], text: string, attrs?: BlockAttrs): BlockNode {
  const content: InlineNode[] = parseInline(text);
  // Made whole, each form as one literal: a key added later moves the node's keys to a store of their own.
  if (attrs && hasKeys(attrs)) return content.length ? { type, attrs, content } : { type, attrs };
  return content.length ? { type, content } : { type };
}

/**
 * Where a title page may stand after the notes and omitted text a file opens with: a writer's
 * note above the title page leaves it a title page. 0 when the file opens with neither.
 */
function afterLeadingAsides(text: string): number {
  let pos = 0;
  let found = false;
  for (;;) {
    // Blank lines between them.
    while (pos < text.length) {
      const nl = text.indexOf('\n', pos);
      const end = nl < 0 ? text.length : nl;
      if (text.slice(pos, end).trim() !== '') break;
      pos = nl < 0 ? text.length : nl + 1;
    }
    let at = pos;
    while (text[at] === ' ' || text[at] === '\t') at++;
    const close = text.startsWith('[[', at) ? ']]' : text.startsWith('/*', at) ? '*/' : null;
    if (!close) break;
    const shut = text.indexOf(close, at + 2);
    if (shut < 0) break;
    // The aside must end its line.
    const nl = text.indexOf('\n', shut + 2);
    const end = nl < 0 ? text.length : nl;
    if (text.slice(shut + 2, end).trim() !== '') break;
    pos = nl < 0 ? text.length : nl + 1;
    found = true;
  }
  return found ? pos : 0;
}

/** The title page, at the top of the file or after the notes and omitted text above it, and the body. */
function titlePageOf(lf: string): { frontMatter: FrontMatter; body: string } {
  const top = splitTitlePage(lf);
  if (top.body !== lf) return top;
  const at = afterLeadingAsides(lf);
  if (at === 0 || at >= lf.length) return top;
  const later = splitTitlePage(lf.slice(at));
  if (later.body === lf.slice(at)) return top;
  // The asides stay, first in the body.
  return { frontMatter: later.frontMatter, body: lf.slice(0, at).replace(/\n*$/, '\n\n') + later.body };
}

/**
 * Reads a script with a given tokenizer; `parse` is this with ours. `stretch` is about how many
 * characters of the body are read at a time (see `stretchEnds`).
 */
export function parseWith(text: string, tokenizeFn: (s: string) => Token[], stretch = STRETCH): ParsedScript {
  // A byte order mark is how the file was saved, not what it says.
  const bare = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  // Looked for first: replacing nothing still costs a pass that makes garbage in proportion to the text.
  const lf = bare.indexOf('\r') >= 0 ? bare.replace(/\r\n?/g, '\n') : bare;
  const { frontMatter, body } = titlePageOf(lf);
  try {
    return { frontMatter, doc: { type: 'doc', content: readBody(body, tokenizeFn, stretch).blocks } };
  } catch {
    // Held as written, and marked, so that nobody saves this reading over the file.
    const content: BlockNode[] = body.trim() === '' ? [] : [makeBlock('action', body)];
    return { frontMatter, doc: { type: 'doc', content }, fallback: true };
  }
}

/** Reads the text of a script. Never throws. */
export function parse(text: string): ParsedScript {
  try {
    return parseWith(text, tokenize);
  } catch {
    // Nothing of the reader is trusted here: the text is held exactly as it came.
    const content: BlockNode[] = text.trim() === '' ? [] : [{ type: 'action', content: [{ type: 'text', text }] }];
    return { frontMatter: {}, doc: { type: 'doc', content }, fallback: true };
  }
}
