// Rich Text Format, by our own tokenizer: words, paragraph styles and basic emphasis, never the
// hidden groups, fallback characters or binary payloads. It never recurses, keeps at most 100
// saved states and consumes binary payloads by count, so no input can make it run away.

import type { MarkType } from '../fountain/document';
import { fail } from './limits';
import type { ImportDocument, Paragraph } from './model';
import { Runs } from './model';

export const RTF_NOT_RTF = 'This file is not a readable RTF document.';
export const RTF_TOO_DEEP = 'This RTF is too deeply nested. Export as Word or plain text.';
const RTF_DAMAGED = 'This RTF file is damaged.';
const RTF_BAD_OBJECT = 'This RTF has a damaged embedded object.';
const RTF_ENCODING = 'This RTF uses an unsupported text encoding. Export it as Word (.docx).';
const RTF_UNFINISHED = 'This RTF file ends before the document is complete. Export a fresh copy.';
const MAX_GROUPS = 100;

const DESTINATIONS = new Set([
  'fonttbl', 'colortbl', 'stylesheet', 'info', 'pict', 'object', 'header', 'headerl', 'headerr', 'footer', 'footerl', 'footerr',
  'fldinst', 'listtable', 'listoverridetable', 'revtbl', 'generator', 'datastore', 'themedata', 'colorschememapping', 'xmlnstbl',
]);
const CODE_PAGES = new Set([1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258]);
const SYMBOLS: Record<string, string> = { emdash: '—', endash: '–', lquote: '‘', rquote: '’', ldblquote: '“', rdblquote: '”', bullet: '•' };
const MARK_WORDS: Record<string, MarkType> = { b: 'strong', i: 'em', ul: 'underline' };

interface State {
  skip: boolean;
  uc: number;
  marks: Set<MarkType>;
  style: string;
}

const copy = (s: State): State => ({ skip: s.skip, uc: s.uc, marks: new Set(s.marks), style: s.style });

function styleNames(source: string): Map<number, string> {
  const names = new Map<number, string>();
  for (const m of source.matchAll(/\{\\s(\d+)\b([^{}]*?);\}/g)) {
    const label = m[2]!.replace(/\\[a-zA-Z]+-?\d*[ ]?|\\[^a-zA-Z]/g, '').trim();
    if (label) names.set(Number(m[1]), label);
  }
  return names;
}

const isLetter = (c: number) => (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a);
const isDigit = (c: number) => c >= 0x30 && c <= 0x39;

export function readRtf(name: string, source: string): ImportDocument {
  if (!/^\s*\{\\rtf1(?![A-Za-z0-9_])/.test(source)) fail(RTF_NOT_RTF);
  const styles = styleNames(source);
  let decoder = new TextDecoder('windows-1252');
  const saved: State[] = [];
  let state: State = { skip: false, uc: 1, marks: new Set(), style: 'Unstyled' };
  let pending = 0;
  let runs = new Runs();
  let paragraphStyle: string | null = null;
  const paragraphs: Paragraph[] = [];

  const endParagraph = () => {
    const blank = runs.text().trim() === '';
    paragraphs.push({ content: blank ? [] : runs.nodes, style: paragraphStyle ?? state.style });
    runs = new Runs();
    paragraphStyle = null;
  };
  // Text that is not a Unicode escape: the fallback of one that came before, or the writer's.
  const text = (piece: string, unicode = false) => {
    if (!unicode && pending > 0) {
      pending--;
      return;
    }
    if (state.skip || piece === '') return;
    if (paragraphStyle === null) paragraphStyle = state.style;
    runs.add(piece, state.marks);
  };

  const n = source.length;
  let i = 0;
  while (i < n) {
    const c = source.charCodeAt(i);
    if (c === 0x7b /* { */) {
      if (saved.length >= MAX_GROUPS) fail(RTF_TOO_DEEP);
      saved.push(state);
      state = copy(state);
      i++;
      continue;
    }
    if (c === 0x7d /* } */) {
      const back = saved.pop();
      if (!back) return fail(RTF_DAMAGED);
      state = back;
      pending = 0;
      i++;
      continue;
    }
    if (c === 0x0d || c === 0x0a) {
      i++;
      continue;
    }
    if (c !== 0x5c /* \ */) {
      // A run of plain characters is one piece only when no fallback is pending.
      if (pending > 0) {
        text(source[i]!);
        i++;
        continue;
      }
      let j = i + 1;
      while (j < n) {
        const d = source.charCodeAt(j);
        if (d === 0x7b || d === 0x7d || d === 0x5c || d === 0x0d || d === 0x0a) break;
        j++;
      }
      text(source.slice(i, j));
      i = j;
      continue;
    }
    // A backslash.
    const next = source.charCodeAt(i + 1);
    if (next === 0x27 /* ' */ && /^[0-9a-fA-F]{2}$/.test(source.slice(i + 2, i + 4))) {
      text(decoder.decode(new Uint8Array([parseInt(source.slice(i + 2, i + 4), 16)])));
      i += 4;
      continue;
    }
    if (!isLetter(next)) {
      i += 2;
      if (Number.isNaN(next)) continue;
      const sym = source[i - 1]!;
      if (sym === '*') state.skip = true;
      else if (sym === '\\' || sym === '{' || sym === '}') text(sym);
      else if (sym === '~') text('\u00a0');
      else if (sym === '_') text('\u2011');
      else if (sym === '-') text('\u00ad');
      // A backslash before a line end is a paragraph's end, as the format has it: read as nothing,
      // it would join two paragraphs' words with no space between them.
      else if ((sym === '\r' || sym === '\n') && !state.skip) endParagraph();
      continue;
    }
    let j = i + 1;
    while (j < n && isLetter(source.charCodeAt(j))) j++;
    const word = source.slice(i + 1, j);
    let param: number | null = null;
    let negative = false;
    if (source.charCodeAt(j) === 0x2d /* - */) {
      negative = true;
      j++;
    }
    const digitsAt = j;
    while (j < n && isDigit(source.charCodeAt(j)) && j - digitsAt < 10) j++;
    if (j > digitsAt) param = (negative ? -1 : 1) * Number(source.slice(digitsAt, j));
    if (source.charCodeAt(j) === 0x20) j++;
    i = j;

    if (word === 'bin') {
      if (param === null || param < 0 || i + param > n) fail(RTF_BAD_OBJECT);
      i += param!;
      continue;
    }
    if (DESTINATIONS.has(word)) {
      state.skip = true;
      continue;
    }
    if (word === 'ansicpg') {
      if (param === null || !CODE_PAGES.has(param)) fail(RTF_ENCODING);
      decoder = new TextDecoder(`windows-${param}`);
      continue;
    }
    if (word === 'uc') {
      state.uc = Math.max(0, Math.min(16, param ?? 1));
      continue;
    }
    if (word === 'u') {
      const code = param ?? 1;
      const unit = code < 0 ? code + 65536 : code;
      text(String.fromCharCode(unit & 0xffff), true);
      pending = state.uc;
      continue;
    }
    if (state.skip) continue;
    const on = param !== 0;
    switch (word) {
      case 'par':
      case 'row':
        endParagraph();
        break;
      case 'line':
        text('\n');
        break;
      case 'tab':
      case 'cell':
        text('\t');
        break;
      case 's':
        state.style = styles.get(param ?? 1) ?? `Style ${param ?? 1}`;
        break;
      case 'pard':
        state.style = 'Unstyled';
        break;
      case 'plain':
        state.marks.clear();
        break;
      case 'ulnone':
        state.marks.delete('underline');
        break;
      default: {
        const mark = MARK_WORDS[word];
        if (mark) {
          if (on) state.marks.add(mark);
          else state.marks.delete(mark);
        } else if (SYMBOLS[word]) text(SYMBOLS[word]!);
      }
    }
  }
  if (saved.length) fail(RTF_UNFINISHED);
  endParagraph();
  return {
    name,
    format: 'Rich Text',
    paragraphs,
    frontMatter: {},
    notices: ['Basic emphasis is preserved. Page layout, images, headers, footers and revision metadata stay in the original. Check tables and notes in the preview.'],
  };
}
