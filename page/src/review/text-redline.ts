// What the plain text redline and Line by Line show, as data: the views draw it as text nodes.

import { compactDiff, diffLines } from './diff';
import { compactRedline, lineUnits, redlineRows, tokenTexts, type RedlineRow } from './redline';

/** Lines of context about each change in a plain text redline. */
export const TEXT_CONTEXT = 2;

export interface TextPiece {
  text: string;
  state: 'same' | 'add' | 'del';
}

export type TextRedlineLine =
  | {
      kind: 'line';
      /** Carried only by a rewritten line, or a cut or added one with a word on it. */
      redline: 'add' | 'del' | 'mod' | null;
      pieces: TextPiece[];
    }
  | { kind: 'skip'; count: number };

function piecesOf(tokens: readonly string[], idx: readonly number[], state: TextPiece['state'], into: TextPiece[]): void {
  const text = idx.map((i) => tokens[i]).join('');
  if (!text) return;
  const last = into[into.length - 1];
  if (last && last.state === state) last.text += text;
  else into.push({ text, state });
}

/** Two texts as lines with marked words, long unchanged runs left out. */
export function textRedline(before: string, after: string): TextRedlineLine[] {
  const a = before.split('\n').map(tokenTexts);
  const b = after.split('\n').map(tokenTexts);
  const ua = lineUnits(before);
  const ub = lineUnits(after);
  const all = (n: number) => Array.from({ length: n }, (_, i) => i);
  const hasWord = (units: typeof ua, i: number) => units[i]!.tokens.some((t) => t.word);
  const line = (row: RedlineRow): TextRedlineLine => {
    const pieces: TextPiece[] = [];
    switch (row.state) {
      case 'same':
        piecesOf(b[row.b]!, all(b[row.b]!.length), 'same', pieces);
        return { kind: 'line', redline: null, pieces };
      case 'add':
        piecesOf(b[row.b]!, all(b[row.b]!.length), 'add', pieces);
        return { kind: 'line', redline: hasWord(ub, row.b) ? 'add' : null, pieces };
      case 'del':
        piecesOf(a[row.a]!, all(a[row.a]!.length), 'del', pieces);
        return { kind: 'line', redline: hasWord(ua, row.a) ? 'del' : null, pieces };
      case 'mod':
        for (const p of row.parts) {
          if (p.state === 'del') piecesOf(a[row.a]!, p.a, 'del', pieces);
          else piecesOf(b[row.b]!, p.b, p.state, pieces);
        }
        return { kind: 'line', redline: 'mod', pieces };
    }
  };
  return compactRedline(redlineRows(ua, ub), TEXT_CONTEXT).map((item) => (item.kind === 'skip' ? { kind: 'skip', count: item.count } : line(item.row)));
}

export interface DiffRow {
  kind: 'add' | 'del' | 'same' | 'skip';
  /** "+", "−" or a space: shown, but hidden from assistive technology. */
  sign: string;
  /** "Added: " or "Removed: " for a screen reader, else empty. */
  said: string;
  text: string;
}

/** Line by Line: the file as stored, compacted, one row a line. */
export function diffRows(before: string, after: string): DiffRow[] {
  return compactDiff(diffLines(before, after)).map((l) => {
    if (l.kind === 'skip') return { kind: 'skip', sign: '', said: '', text: `\u22ef ${l.count} unchanged lines` };
    if (l.kind === 'add') return { kind: 'add', sign: '+', said: 'Added: ', text: l.text };
    if (l.kind === 'del') return { kind: 'del', sign: '\u2212', said: 'Removed: ', text: l.text };
    return { kind: 'same', sign: ' ', said: '', text: l.text };
  });
}
