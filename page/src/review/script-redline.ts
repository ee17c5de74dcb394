// A script's redline as a document for a read-only play editor: the script as it stands, cut
// words marked where they stood, added words marked, long unchanged stretches left out with a
// rule that says where the next element is. Never serialized: nothing drawn here reaches a file.

import { dropRangeMarkers, type RecBlock, type RecDoc } from '../comments';
import { parse, type Doc } from '../fountain';
import { drawRow, type Piece, type Unit } from './draw';
import { editorBlocks } from '../editor-model/editor-form';
import {
  compactRedline,
  redlineChanges,
  redlineRows,
  textToken,
  tokenTexts,
  type RedlineToken,
} from './redline';

export { REDLINE_ADD, REDLINE_DEL } from './draw';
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
