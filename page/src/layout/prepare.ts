// Preparing blocks for layout: the print text with the format's capitals,
// parentheses, cue extension and suffix, its style runs, and the map back to
// the caller's offsets. All lengths are UTF-16 code units; most are one grid cell each (see cells).
import { trailingExtension, type BlockNode, type BlockType, type Doc, type Mark } from '../fountain/document';
import { charsPerLine, elementColumnIn } from '../format/geometry';
import type { ElementFormat, FormatSpec } from '../format/types';
import { cellAt, cellsOf, plainCells } from './cells';

export interface RawPiece {
  text: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  srcStart: number;
}

export interface StyleRun {
  start: number;
  end: number;
  bold: boolean;
  italic: boolean;
  underline: boolean;
}

export interface SourceSegment {
  printStart: number;
  srcStart: number;
  len: number;
}

export interface LayoutBlock {
  type: BlockType;
  /** Its index in the document it was prepared from; in a kept layout's queue its place is its position there. */
  sourceIndex: number;
  text: string;
  runs: StyleRun[];
  srcMap: SourceSegment[];
  cueName?: string;
  dual?: boolean;
}

export interface WrappedLine {
  start: number;
  end: number;
}

export interface BuildBlockInput {
  type: BlockType;
  pieces: readonly RawPiece[];
  spec: FormatSpec;
  sourceIndex: number;
  extension?: string | null;
  dual?: boolean;
}

/**
 * Capitals where a character's capital is as long as itself (ß stays ß), so
 * print and source offsets stay aligned. Every capital the program prints is this one.
 */
export function upperSameLength(text: string): string {
  // Most such text is typed in capitals already: the same string, not a copy of it.
  let typed = true;
  for (let i = 0; i < text.length && typed; i++) {
    const c = text.charCodeAt(i);
    typed = c < 0x61 || (c > 0x7a && c < 0x80);
  }
  if (typed) return text;
  const up = text.toUpperCase();
  if (up.length === text.length) {
    // Aligned unless some character grows; only those outside ASCII can.
    let grows = false;
    for (let i = 0; i < text.length && !grows; i++) {
      const c = text.charCodeAt(i);
      if (c < 0x80) continue;
      const wide = c >= 0xd800 && c < 0xdc00 && i + 1 < text.length;
      const ch = wide ? text.slice(i, i + 2) : text[i]!;
      if (wide) i++;
      grows = ch.toUpperCase().length !== ch.length;
    }
    if (!grows) return up;
  }
  const parts: string[] = [];
  for (const ch of text) {
    const u = ch.toUpperCase();
    parts.push(u.length === ch.length ? u : ch);
  }
  return parts.join('');
}

function cutPieces(pieces: readonly RawPiece[], at: number): RawPiece[] {
  const out: RawPiece[] = [];
  let pos = 0;
  for (const p of pieces) {
    if (pos >= at) break;
    const keep = Math.min(p.text.length, at - pos);
    out.push(keep === p.text.length ? p : { ...p, text: p.text.slice(0, keep) });
    pos += p.text.length;
  }
  return out;
}

/** The format's capitals, extension, parentheses, suffix and underline on a joined print text. */
function finishBlock(
  type: BlockType,
  el: ElementFormat,
  sourceIndex: number,
  joined: string,
  runs: StyleRun[],
  srcMap: SourceSegment[],
  extension: string | null,
  dual: boolean,
): LayoutBlock {
  let text = el.textTransform === 'uppercase' ? upperSameLength(joined) : joined;
  // Every field in one literal: all blocks share one shape.
  const block: LayoutBlock = { type, sourceIndex, text, runs, srcMap, cueName: undefined, dual: undefined };
  if (type === 'character') {
    block.cueName = text;
    if (dual) block.dual = true;
    if (extension) block.text = text = `${text} ${extension}`;
  }
  if (el.parenWrap) {
    block.text = text = `(${text})`;
    // The lists may be shared: moved copies, never changed in place.
    if (runs.length) block.runs = runs = runs.map((r) => ({ ...r, start: r.start + 1, end: r.end + 1 }));
    if (srcMap.length) block.srcMap = srcMap === wholeText(srcMap[0]!.len) ? wholeInParens(srcMap[0]!.len) : srcMap.map((s) => ({ ...s, printStart: s.printStart + 1 }));
  }
  if (el.suffix) block.text = text = text + el.suffix;
  if (el.underline) block.runs = append(runs, { start: 0, end: text.length, bold: false, italic: false, underline: true });
  return block;
}

export function buildLayoutBlock(input: BuildBlockInput): LayoutBlock | null {
  const { type, spec, sourceIndex } = input;
  const el = spec.elements[type];
  if (!el.print && type !== 'pageBreak') return null;
  let pieces = input.pieces;
  let extension = input.extension ?? null;
  if (type === 'character' && !extension) {
    // The editor passes the extension as visible text; a parsed file as an attribute.
    const found = trailingExtension(pieces.map((p) => p.text).join(''));
    if (found && found.at > 0) {
      extension = found.extension;
      pieces = cutPieces(pieces, found.at);
    }
  }
  let text = '';
  const runs: StyleRun[] = [];
  const srcMap: SourceSegment[] = [];
  for (const p of pieces) {
    if (p.text === '') continue;
    srcMap.push({ printStart: text.length, srcStart: p.srcStart, len: p.text.length });
    if (p.bold || p.italic || p.underline) {
      runs.push({
        start: text.length,
        end: text.length + p.text.length,
        bold: !!p.bold,
        italic: !!p.italic,
        underline: !!p.underline,
      });
    }
    text += p.text;
  }
  return finishBlock(type, el, sourceIndex, text, runs, srcMap, extension, !!input.dual);
}

/**
 * Pushes onto a list, except that the first item makes a list of one: a list
 * grown by push from empty reserves room for many, and a long play holds tens
 * of thousands of these.
 */
function append<T>(list: T[] | null, item: T): T[] {
  if (!list || list.length === 0) return [item];
  list.push(item);
  return list;
}

function hasMark(marks: readonly Mark[] | undefined, type: Mark['type']): boolean {
  if (!marks) return false;
  for (const m of marks) if (m.type === type) return true;
  return false;
}

/** Most blocks have no style: they share one list, which nobody may change. */
const NO_RUNS = Object.freeze([]) as unknown as StyleRun[];
const NO_MAP = Object.freeze([]) as unknown as SourceSegment[];

const SEGS: SourceSegment[] = [];
const RUNS: StyleRun[] = [];

const WHOLE: SourceSegment[][] = [];
const WHOLE_IN_PARENS: SourceSegment[][] = [];
/** The map of a whole text set in parentheses: shared as wholeText's is. */
function wholeInParens(len: number): SourceSegment[] {
  let map = WHOLE_IN_PARENS[len];
  if (!map) WHOLE_IN_PARENS[len] = map = Object.freeze([Object.freeze({ printStart: 1, srcStart: 0, len })]) as unknown as SourceSegment[];
  return map;
}
/** The map of a block that is one text from its start: one list for every length, which nobody may change. */
function wholeText(len: number): SourceSegment[] {
  let map = WHOLE[len];
  if (!map) WHOLE[len] = map = Object.freeze([Object.freeze({ printStart: 0, srcStart: 0, len })]) as unknown as SourceSegment[];
  return map;
}

/**
 * One block of a document prepared for layout, or null when it prints nothing.
 * Offsets are counted from the block's start, over its text nodes only.
 */
export function blockFromNode(node: BlockNode, sourceIndex: number, spec: FormatSpec): LayoutBlock | null {
  const type = node.type;
  const el = spec.elements[type];
  if (!el.print && type !== 'pageBreak') return null;
  const content = node.content;
  let extension: string | null = null;
  let dual = false;
  if (type === 'character') {
    extension = node.attrs?.extension ?? null;
    dual = node.attrs?.dual === true;
    if (!extension && content?.length === 1 && content[0]!.type === 'text' && !content[0]!.marks) {
      // A plain cue: the extension typed in it is cut off here.
      const typed = content[0]!.text;
      const found = trailingExtension(typed);
      const cut = found && found.at > 0;
      const name = cut ? typed.slice(0, found.at) : typed;
      return finishBlock(type, el, sourceIndex, name, NO_RUNS, wholeText(name.length), cut ? found.extension : null, dual);
    }
    if (onlyNotes(content)) return null;
    if (!extension) {
      // The extension may stand in the cue's text: the general path cuts it off.
      const pieces: RawPiece[] = [];
      let src = 0;
      for (const n of content ?? []) {
        if (n.type !== 'text') continue;
        pieces.push({
          text: n.text,
          bold: hasMark(n.marks, 'strong'),
          italic: hasMark(n.marks, 'em'),
          underline: hasMark(n.marks, 'underline'),
          srcStart: src,
        });
        src += n.text.length;
      }
      return buildLayoutBlock({ type, pieces, spec, sourceIndex, extension, dual });
    }
  }
  let text = '';
  let src = 0;
  let note = false;
  // Gathered in lists used afresh by each block and copied out at their length: a list grown
  // by push from one item reserves room for many, and a long play has thousands of these.
  const segs = SEGS;
  const styled = RUNS;
  let nSegs = 0;
  let nRuns = 0;
  // One pass over the nodes: a long play's nodes lie far apart in memory, each read costs.
  const count = content ? content.length : 0;
  for (let i = 0; i < count; i++) {
    const n = content![i]!;
    if (n.type !== 'text') {
      if (n.type === 'note') note = true;
      continue;
    }
    const len = n.text.length;
    if (len > 0) {
      // The first text starts the block: its segment is the shared one of a whole text.
      segs[nSegs] = nSegs === 0 ? wholeText(len)[0]! : { printStart: text.length, srcStart: src, len };
      nSegs++;
      const marks = n.marks;
      if (marks && marks.length > 0) {
        const bold = hasMark(marks, 'strong');
        const italic = hasMark(marks, 'em');
        const underline = hasMark(marks, 'underline');
        if (bold || italic || underline) styled[nRuns++] = { start: text.length, end: text.length + len, bold, italic, underline };
      }
      text = text === '' ? n.text : text + n.text;
    }
    src += len;
  }
  // A comment must never move a page break.
  if (note && nSegs === 0) return null;
  const srcMap = nSegs === 0 ? NO_MAP : nSegs === 1 ? wholeText(segs[0]!.len) : segs.slice(0, nSegs);
  const runs = nRuns === 0 ? NO_RUNS : styled.slice(0, nRuns);
  return finishBlock(type, el, sourceIndex, text, runs, srcMap, extension, dual);
}

/** A block that holds comments and no text: it prints nothing. */
function onlyNotes(content: BlockNode['content']): boolean {
  let note = false;
  for (const n of content ?? []) {
    if (n.type === 'note') note = true;
    else if (n.type === 'text' && n.text !== '') return false;
  }
  return note;
}

export function blocksFromDoc(doc: Doc, spec: FormatSpec): LayoutBlock[] {
  const out: LayoutBlock[] = [];
  const content = doc.content;
  for (let i = 0; i < content.length; i++) {
    const block = blockFromNode(content[i]!, i, spec);
    if (block) out.push(block);
  }
  return out;
}

export function printOffsetToSrc(block: LayoutBlock, printOffset: number): number | null {
  const segs = block.srcMap;
  if (segs.length === 0) return null;
  let prev: SourceSegment | null = null;
  for (const s of segs) {
    if (printOffset < s.printStart) return prev ? prev.srcStart + prev.len : s.srcStart;
    if (printOffset < s.printStart + s.len) return s.srcStart + (printOffset - s.printStart);
    prev = s;
  }
  return prev!.srcStart + prev!.len;
}

const isDash = (c: number) => c === 0x2d || c === 0x2013 || c === 0x2014;

const ONE_LINE: WrappedLine[][] = [];
function oneLine(len: number): WrappedLine[] {
  let lines = ONE_LINE[len];
  if (!lines) ONE_LINE[len] = lines = Object.freeze([Object.freeze({ start: 0, end: len })]) as unknown as WrappedLine[];
  return lines;
}

const ONE_CUT: (readonly number[])[] = [];
function oneCut(len: number): readonly number[] {
  let cuts = ONE_CUT[len];
  if (!cuts) ONE_CUT[len] = cuts = Object.freeze([0, len]);
  return cuts;
}

/** Written by index and copied out at its length: one list for every wrap. */
const CUTS: number[] = [];

/**
 * Greedy wrap on the character grid, as a browser's pre-wrap with break-word: each line's start
 * and end in turn. One flat list of numbers in place of a record a line: a long play wraps
 * tens of thousands of blocks at every layout.
 */
export function wrapCuts(text: string, charsPerLine: number): readonly number[] {
  const cpl = Math.max(1, charsPerLine);
  if (!plainCells(text)) return wrapCellCuts(text, cpl);
  // Most blocks are one short line: one list of it for every length, which nobody may change.
  if (text.length <= cpl && text.indexOf('\n') < 0) return oneCut(text.length);
  const cuts = CUTS;
  let n = 0;
  let p0 = 0;
  for (;;) {
    const nl = text.indexOf('\n', p0);
    const pEnd = nl < 0 ? text.length : nl;
    let ls = p0;
    // A line holds every word that ends within its width; only the cell just past the width
    // and the word across it are looked at, not each character before.
    while (pEnd - ls > cpl) {
      const edge = ls + cpl;
      let cut = edge;
      if (text.charCodeAt(edge) === 32) {
        // Spaces hang past the edge; the next word opens the next line.
        while (cut < pEnd && text.charCodeAt(cut) === 32) cut++;
        if (cut === pEnd) break;
      } else {
        // Back to the start of the word across the edge: after a space or a dash.
        while (cut > ls) {
          const c = text.charCodeAt(cut - 1);
          if (c === 32 || isDash(c)) break;
          cut--;
        }
        // A word wider than the line is cut at the edge.
        if (cut === ls) cut = edge;
      }
      cuts[n++] = ls;
      cuts[n++] = cut;
      ls = cut;
    }
    cuts[n++] = ls;
    cuts[n++] = pEnd;
    if (nl < 0) break;
    p0 = nl + 1;
  }
  return cuts.slice(0, n);
}

/**
 * The same wrap for text whose characters are not all one cell: wide characters take two, marks
 * none. A mark stays with the character it sits on; a wide character that would cross the edge
 * opens the next line.
 */
function wrapCellCuts(text: string, cpl: number): readonly number[] {
  const cuts = CUTS;
  let n = 0;
  let p0 = 0;
  for (;;) {
    const nl = text.indexOf('\n', p0);
    const pEnd = nl < 0 ? text.length : nl;
    let ls = p0;
    for (;;) {
      // The edge: the first character with width that no longer fits.
      let used = 0;
      let edge = ls;
      while (edge < pEnd) {
        const w = cellAt(text, edge);
        if (w > 0 && used + w > cpl && edge > ls) break;
        used += w;
        edge++;
      }
      if (edge >= pEnd) break;
      let cut = edge;
      if (text.charCodeAt(edge) === 32) {
        while (cut < pEnd && text.charCodeAt(cut) === 32) cut++;
        if (cut === pEnd) break;
      } else {
        while (cut > ls) {
          const c = text.charCodeAt(cut - 1);
          if (c === 32 || isDash(c)) break;
          cut--;
        }
        if (cut === ls) cut = edge;
      }
      cuts[n++] = ls;
      cuts[n++] = cut;
      ls = cut;
    }
    cuts[n++] = ls;
    cuts[n++] = pEnd;
    if (nl < 0) break;
    p0 = nl + 1;
  }
  return cuts.slice(0, n);
}

/** The lines of a greedy wrap (see wrapCuts). */
export function wrapText(text: string, charsPerLine: number): WrappedLine[] {
  const cpl = Math.max(1, charsPerLine);
  if (text.length <= cpl && text.indexOf('\n') < 0 && plainCells(text)) return oneLine(text.length);
  const cuts = wrapCuts(text, cpl);
  const lines: WrappedLine[] = [];
  for (let i = 0; i < cuts.length; i += 2) lines.push({ start: cuts[i]!, end: cuts[i + 1]! });
  return lines;
}

const SPEECH_PARTS: ReadonlySet<BlockType> = new Set(['parenthetical', 'dialogue', 'lyric']);

/** The index just past a cue's chain: the cue and the parentheticals, speeches and lyrics after it. */
export function chainEnd(blocks: readonly LayoutBlock[], cue: number): number {
  let k = cue + 1;
  while (k < blocks.length && SPEECH_PARTS.has(blocks[k]!.type)) k++;
  return k;
}

const EPS = 1e-9;

/** For each block (by position in the list), whether its follower is set beside it. */
export function besideFlags(blocks: readonly LayoutBlock[], spec: FormatSpec): Uint8Array {
  const out = new Uint8Array(blocks.length);
  const cols = new Map<BlockType, { leftIn: number; widthIn: number }>();
  const col = (t: BlockType) => {
    let c = cols.get(t);
    if (!c) cols.set(t, (c = elementColumnIn(spec, t)));
    return c;
  };
  for (let k = 0; k + 1 < blocks.length; k++) {
    const a = blocks[k]!;
    const b = blocks[k + 1]!;
    if (!spec.elements[a.type].besideNext || a.dual || b.dual) continue;
    const cuePair = a.type === 'character' && SPEECH_PARTS.has(b.type);
    const actPair = a.type === 'act' && b.type === 'scene';
    if (!cuePair && !actPair) continue;
    // A dual pair has its own columns, also in its fallback.
    if (cuePair && blocks[chainEnd(blocks, k)]?.dual) continue;
    const ca = col(a.type);
    const cb = col(b.type);
    if (ca.leftIn + ca.widthIn <= cb.leftIn + EPS) out[k] = 1;
  }
  return out;
}

/** For each block (by position in the list), whether it is a parenthetical that runs into the speech after it. */
export function runInFlags(blocks: readonly LayoutBlock[], spec: FormatSpec): Uint8Array {
  const out = new Uint8Array(blocks.length);
  const paren = spec.elements.parenthetical;
  const speech = spec.elements.dialogue;
  if (!paren.runInNext) return out;
  const pc = elementColumnIn(spec, 'parenthetical');
  const sc = elementColumnIn(spec, 'dialogue');
  if (Math.abs(pc.leftIn - sc.leftIn) > EPS || paren.letterSpacing !== speech.letterSpacing) return out;
  const excluded = new Uint8Array(blocks.length);
  for (let d = 0; d < blocks.length; d++) {
    const b = blocks[d]!;
    if (b.type !== 'character' || !b.dual) continue;
    let p = d - 1;
    while (p >= 0 && SPEECH_PARTS.has(blocks[p]!.type)) p--;
    const from = p >= 0 && blocks[p]!.type === 'character' ? p : d;
    const to = chainEnd(blocks, d);
    for (let k = from; k < to; k++) excluded[k] = 1;
  }
  const cpl = charsPerLine(spec, sc.widthIn, speech.letterSpacing);
  for (let k = 0; k + 1 < blocks.length; k++) {
    const a = blocks[k]!;
    if (a.type !== 'parenthetical' || blocks[k + 1]!.type !== 'dialogue' || excluded[k]) continue;
    // A direction that fills the column keeps its own paragraph.
    if (!a.text.includes('\n') && cellsOf(a.text) + 1 < cpl) out[k] = 1;
  }
  return out;
}

const sourceIndices = (blocks: readonly LayoutBlock[], flags: Uint8Array) => {
  const out = new Set<number>();
  flags.forEach((f, k) => f && out.add(blocks[k]!.sourceIndex));
  return out;
};

export function besidePairs(blocks: readonly LayoutBlock[], spec: FormatSpec): Set<number> {
  return sourceIndices(blocks, besideFlags(blocks, spec));
}

export function runInPairs(blocks: readonly LayoutBlock[], spec: FormatSpec): Set<number> {
  return sourceIndices(blocks, runInFlags(blocks, spec));
}
