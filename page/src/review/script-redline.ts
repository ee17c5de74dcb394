// A script's redline as a document for a read-only play editor: the script as it stands, cut
// words marked where they stood, added words marked, long unchanged stretches left out with a
// rule that says where the next element is. Never serialized: nothing drawn here reaches a file.

import { dropRangeMarkers, type RecBlock, type RecDoc, type RecInline, type RecMark } from '../comments';
import { parse, type Doc } from '../fountain';
import { editorBlocks } from './editor-form';
import {
  compactRedline,
  redlineChanges,
  redlineRows,
  textToken,
  tokenTexts,
  type RedlineRow,
  type RedlineToken,
  type RedlineUnit,
} from './redline';

export const REDLINE_ADD = 'redlineAdd';
export const REDLINE_DEL = 'redlineDel';
export const REDLINE_SKIP = 'redlineSkip';

/** Elements of context about each change on a script page. */
export const SCRIPT_CONTEXT = 3;

export interface RedlineSkip {
  count: number;
  /** The act and scene of the element after the rule, when their headings are not on show. */
  label: string | null;
}

export interface ScriptRedline {
  doc: RecDoc | null;
  changes: number;
  /** The title page differs: its fields are not elements of the script. */
  openingPages: boolean;
}

const WHOLE = new Set(['boneyard', 'pageBreak']);
const SPOKEN = new Set(['parenthetical', 'dialogue', 'lyric']);
const SCENE = new Set(['scene', 'sceneHeading']);

/** One token's piece of the block: a run of text with its marks, or a whole inline node. */
type Piece = { text: string; marks: RecMark[] } | { node: RecInline };

interface Unit extends RedlineUnit {
  block: RecBlock;
  pieces: Piece[];
}

/** Attributes that are set, sorted by name: a cue made dual differs from the same cue. */
function setAttrs(block: RecBlock): string {
  const attrs = (block.attrs ?? {}) as Record<string, unknown>;
  const set = Object.keys(attrs)
    .filter((k) => attrs[k] !== null && attrs[k] !== undefined && attrs[k] !== false && attrs[k] !== '')
    .sort()
    .map((k) => [k, attrs[k]]);
  return set.length ? JSON.stringify(set) : '';
}

function unitOf(block: RecBlock): Unit {
  const extra = setAttrs(block);
  if (WHOLE.has(block.type)) {
    const text = (block.content ?? []).map((n) => n.text ?? '').join('');
    return { kind: block.type, tokens: [{ key: text, word: true }], extra, whole: true, block, pieces: [] };
  }
  const tokens: RedlineToken[] = [];
  const pieces: Piece[] = [];
  for (const n of block.content ?? []) {
    if (n.type === 'text') {
      const marks = n.marks ?? [];
      const prefix = marks.map((m) => m.type).sort().join('+') + '\u0002';
      for (const t of tokenTexts(n.text ?? '')) {
        tokens.push(textToken(t, prefix + t));
        pieces.push({ text: t, marks });
      }
    } else if (n.type === 'lineBreak') {
      tokens.push({ key: '\n', word: false, space: true });
      pieces.push({ node: n });
    } else {
      tokens.push({ key: '\u0003' + JSON.stringify(n), word: true });
      pieces.push({ node: n });
    }
  }
  return { kind: block.type, tokens, extra, block, pieces };
}

function stableJson(value: unknown): string {
  if (Array.isArray(value)) return '[' + value.map(stableJson).join(',') + ']';
  if (value && typeof value === 'object') {
    const obj = value as Record<string, unknown>;
    return (
      '{' +
      Object.keys(obj)
        .filter((k) => obj[k] !== undefined)
        .sort()
        .map((k) => JSON.stringify(k) + ':' + stableJson(obj[k]))
        .join(',') +
      '}'
    );
  }
  return JSON.stringify(value);
}

function units(doc: Doc): Unit[] {
  return editorBlocks(dropRangeMarkers(doc)).map(unitOf);
}

/** Draws the pieces: `mark` on words, leading and trailing spaces of a marked run left plain. */
function drawRun(into: RecInline[], pieces: readonly Piece[], tokens: readonly RedlineToken[], idx: readonly number[], mark: string | null): void {
  let first = 0;
  let last = idx.length - 1;
  if (mark) {
    while (first <= last && tokens[idx[first]!]!.space) first++;
    while (last >= first && tokens[idx[last]!]!.space) last--;
  }
  idx.forEach((k, i) => {
    const piece = pieces[k]!;
    const marked = mark !== null && i >= first && i <= last;
    if ('node' in piece) {
      into.push(marked && piece.node.type !== 'lineBreak' ? { ...piece.node, marks: [...(piece.node.marks ?? []), { type: mark! }] } : piece.node);
      return;
    }
    const marks = marked ? [...piece.marks, { type: mark! }] : piece.marks;
    const prev = into[into.length - 1];
    if (prev && prev.type === 'text' && sameMarkTypes(prev.marks ?? [], marks)) prev.text += piece.text;
    else {
      const node: RecInline = { type: 'text', text: piece.text };
      if (marks.length) node.marks = marks;
      into.push(node);
    }
  });
}

function sameMarkTypes(a: readonly RecMark[], b: readonly RecMark[]): boolean {
  return a.length === b.length && a.every((m, i) => m.type === b[i]!.type);
}

const all = (n: number) => Array.from({ length: n }, (_, i) => i);

function drawRow(row: RedlineRow, a: readonly Unit[], b: readonly Unit[]): RecBlock {
  if (row.state === 'same') return b[row.b]!.block;
  const u = row.state === 'del' ? a[row.a]! : b[row.b]!;
  const attrs = { ...((u.block.attrs ?? {}) as object), redline: row.state };
  if (u.whole) return { ...u.block, attrs };
  const content: RecInline[] = [];
  if (row.state === 'add') drawRun(content, u.pieces, u.tokens, all(u.tokens.length), REDLINE_ADD);
  else if (row.state === 'del') drawRun(content, u.pieces, u.tokens, all(u.tokens.length), REDLINE_DEL);
  else {
    const old = a[row.a]!;
    for (const p of row.parts) {
      if (p.state === 'del') drawRun(content, old.pieces, old.tokens, p.a, REDLINE_DEL);
      else drawRun(content, u.pieces, u.tokens, p.b, p.state === 'add' ? REDLINE_ADD : null);
    }
  }
  const out: RecBlock = { type: u.block.type, attrs };
  if (content.length) out.content = content;
  return out;
}

/** A heading's words for a skip's label: line breaks read as spaces, trimmed. */
function headingText(block: RecBlock): string {
  return (block.content ?? [])
    .map((n) => (n.type === 'text' ? (n.text ?? '') : n.type === 'lineBreak' ? ' ' : ''))
    .join('')
    .trim();
}

/** The redline of two Fountain texts of one script. */
export function scriptRedline(before: string, after: string): ScriptRedline {
  const pa = parse(before);
  const pb = parse(after);
  const openingPages = stableJson(pa.frontMatter) !== stableJson(pb.frontMatter);
  const a = units(pa.doc);
  const b = units(pb.doc);
  const rows = redlineRows(a, b);
  const changes = redlineChanges(rows);
  if (!changes) return { doc: null, changes, openingPages };
  const kindOf = (i: number) => {
    const r = rows[i]!;
    return r.state === 'del' ? a[r.a]!.kind : b[r.b]!.kind;
  };
  // A cue is never shown without its speech.
  const together = (i: number) => SPOKEN.has(kindOf(i + 1)) && (kindOf(i) === 'character' || SPOKEN.has(kindOf(i)));
  const items = compactRedline(rows, SCRIPT_CONTEXT, together);

  // The act and the scene in force at each row, in the new text.
  const actAt: (number | null)[] = [];
  const sceneAt: (number | null)[] = [];
  let act: number | null = null;
  let scene: number | null = null;
  rows.forEach((r, i) => {
    if (r.state !== 'del') {
      const kind = b[r.b]!.kind;
      if (kind === 'act') {
        act = i;
        scene = null;
      } else if (SCENE.has(kind)) scene = i;
    }
    actAt.push(act);
    sceneAt.push(scene);
  });

  const named = new Set<number>();
  const blocks: RecBlock[] = [];
  let pending: RedlineSkip | null = null;
  const headingOf = (i: number) => {
    const r = rows[i]!;
    return headingText(r.state === 'del' ? a[r.a]!.block : b[r.b]!.block);
  };
  for (const item of items) {
    if (item.kind === 'skip') {
      const parts: string[] = [];
      if (item.next < rows.length) {
        for (const h of [actAt[item.next], sceneAt[item.next]]) {
          if (h == null || h === item.next || named.has(h)) continue;
          named.add(h);
          const text = headingOf(h);
          if (text) parts.push(text);
        }
      }
      pending = { count: item.count, label: parts.length ? parts.join(' \u00b7 ') : null };
      continue;
    }
    named.add(item.index);
    let block = drawRow(item.row, a, b);
    if (pending) {
      block = { ...block, attrs: { ...((block.attrs ?? {}) as object), redlineSkipBefore: pending } };
      pending = null;
    }
    blocks.push(block);
  }
  if (pending && blocks.length) {
    const last = blocks[blocks.length - 1]!;
    blocks[blocks.length - 1] = { ...last, attrs: { ...((last.attrs ?? {}) as object), redlineSkipAfter: pending } };
  }
  return { doc: { type: 'doc', content: blocks }, changes, openingPages };
}

/** The accessible words of a skip rule: the count, what was left out, and where the next element is. */
export function skipRuleLabel(skip: RedlineSkip, unit: 'element' | 'line' = 'element'): string {
  const words = `${skip.count} unchanged ${unit}${skip.count === 1 ? '' : 's'} not shown`;
  return skip.label ? `${words}. ${skip.label}` : words;
}
