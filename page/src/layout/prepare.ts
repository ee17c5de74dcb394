// Preparing blocks for layout: the print text with the format's capitals,
// parentheses, cue extension and suffix, its style runs, and the map back to
// the caller's offsets. All lengths are UTF-16 code units, one grid cell each.
import { trailingExtension, type BlockType, type Doc } from '../fountain/document';
import { charsPerLine, elementColumnIn } from '../format/geometry';
import type { FormatSpec } from '../format/types';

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

function upperSameLength(text: string): string {
  let out = '';
  for (const ch of text) {
    const up = ch.toUpperCase();
    out += up.length === ch.length ? up : ch;
  }
  return out;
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
  if (el.textTransform === 'uppercase') text = upperSameLength(text);
  const block: LayoutBlock = { type, sourceIndex, text, runs, srcMap };
  if (type === 'character') {
    block.cueName = text;
    if (input.dual) block.dual = true;
    if (extension) block.text = text = `${text} ${extension}`;
  }
  if (el.parenWrap) {
    block.text = text = `(${text})`;
    for (const r of runs) {
      r.start += 1;
      r.end += 1;
    }
    for (const s of srcMap) s.printStart += 1;
  }
  if (el.suffix) block.text = text = text + el.suffix;
  if (el.underline) runs.push({ start: 0, end: text.length, bold: false, italic: false, underline: true });
  return block;
}

export function blocksFromDoc(doc: Doc, spec: FormatSpec): LayoutBlock[] {
  const out: LayoutBlock[] = [];
  doc.content.forEach((node, sourceIndex) => {
    const content = node.content;
    // A comment must never move a page break.
    if (content && content.some((n) => n.type === 'note') && !content.some((n) => n.type === 'text' && n.text !== '')) {
      return;
    }
    const pieces: RawPiece[] = [];
    let src = 0;
    for (const n of content ?? []) {
      if (n.type !== 'text') continue;
      const marks = n.marks ?? [];
      pieces.push({
        text: n.text,
        bold: marks.some((m) => m.type === 'strong'),
        italic: marks.some((m) => m.type === 'em'),
        underline: marks.some((m) => m.type === 'underline'),
        srcStart: src,
      });
      src += n.text.length;
    }
    const block = buildLayoutBlock({
      type: node.type,
      pieces,
      spec,
      sourceIndex,
      extension: node.type === 'character' ? node.attrs?.extension ?? null : null,
      dual: node.type === 'character' && node.attrs?.dual === true,
    });
    if (block) out.push(block);
  });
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

const isDash = (c: string) => c === '-' || c === '\u2013' || c === '\u2014';

/** Greedy wrap on the character grid, as a browser's pre-wrap with break-word. */
export function wrapText(text: string, charsPerLine: number): WrappedLine[] {
  const cpl = Math.max(1, charsPerLine);
  const lines: WrappedLine[] = [];
  let p0 = 0;
  for (;;) {
    const nl = text.indexOf('\n', p0);
    const pEnd = nl < 0 ? text.length : nl;
    let ls = p0;
    let col = 0;
    let i = p0;
    while (i < pEnd) {
      if (text.charCodeAt(i) === 32) {
        // Spaces hang past the edge.
        col++;
        i++;
        continue;
      }
      let j = i;
      while (j < pEnd && text.charCodeAt(j) !== 32) {
        const dash = isDash(text[j]!);
        j++;
        if (dash) break;
      }
      const u = j - i;
      if (col > 0 && col + u > cpl) {
        lines.push({ start: ls, end: i });
        ls = i;
        col = 0;
      }
      if (col === 0 && u > cpl) {
        let k = i;
        while (j - k > cpl) {
          lines.push({ start: ls, end: k + cpl });
          k += cpl;
          ls = k;
        }
        col = j - k;
      } else col += u;
      i = j;
    }
    lines.push({ start: ls, end: pEnd });
    if (nl < 0) break;
    p0 = nl + 1;
  }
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

export function besidePairs(blocks: readonly LayoutBlock[], spec: FormatSpec): Set<number> {
  const out = new Set<number>();
  for (let k = 0; k + 1 < blocks.length; k++) {
    const a = blocks[k]!;
    const b = blocks[k + 1]!;
    if (!spec.elements[a.type].besideNext || a.dual || b.dual) continue;
    const cuePair = a.type === 'character' && SPEECH_PARTS.has(b.type);
    const actPair = a.type === 'act' && b.type === 'scene';
    if (!cuePair && !actPair) continue;
    // A dual pair has its own columns, also in its fallback.
    if (cuePair && blocks[chainEnd(blocks, k)]?.dual) continue;
    const ca = elementColumnIn(spec, a.type);
    const cb = elementColumnIn(spec, b.type);
    if (ca.leftIn + ca.widthIn <= cb.leftIn + EPS) out.add(a.sourceIndex);
  }
  return out;
}

export function runInPairs(blocks: readonly LayoutBlock[], spec: FormatSpec): Set<number> {
  const excluded = new Set<number>();
  blocks.forEach((b, d) => {
    if (b.type !== 'character' || !b.dual) return;
    let p = d - 1;
    while (p >= 0 && SPEECH_PARTS.has(blocks[p]!.type)) p--;
    const from = p >= 0 && blocks[p]!.type === 'character' ? p : d;
    for (let k = from; k < chainEnd(blocks, d); k++) excluded.add(k);
  });
  const out = new Set<number>();
  const paren = spec.elements.parenthetical;
  const speech = spec.elements.dialogue;
  if (!paren.runInNext) return out;
  const pc = elementColumnIn(spec, 'parenthetical');
  const sc = elementColumnIn(spec, 'dialogue');
  const cpl = charsPerLine(spec, sc.widthIn, speech.letterSpacing);
  for (let k = 0; k + 1 < blocks.length; k++) {
    const a = blocks[k]!;
    if (a.type !== 'parenthetical' || blocks[k + 1]!.type !== 'dialogue' || excluded.has(k)) continue;
    if (Math.abs(pc.leftIn - sc.leftIn) > EPS || paren.letterSpacing !== speech.letterSpacing) continue;
    // A direction that fills the column keeps its own paragraph.
    if (!a.text.includes('\n') && a.text.length + 1 < cpl) out.add(a.sourceIndex);
  }
  return out;
}
