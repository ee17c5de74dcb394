// The script as searchable blocks and the matching over them. The search reads the document,
// never the page furniture, so headers and re-printed cues are never hits.

import type { Node as PMNode } from 'prosemirror-model';
import { cuePrefix } from './cast';
import { playSchema } from '../editor-model/schema';

/**
 * One top-level block's characters: its text (a line break as a newline) with, per UTF-16 unit,
 * the document position and whether it stands inside a comment.
 */
export interface SearchBlock {
  type: string;
  speaker: string | null;
  text: string;
  positions: number[];
  inNote: boolean[];
}

export type FindScope = { kind: 'all' } | { kind: 'element'; types: readonly string[] } | { kind: 'speaker'; name: string };

export interface FindOptions {
  caseSensitive: boolean;
  wholeWord: boolean;
  scope: FindScope;
}

export const DEFAULT_FIND_OPTIONS: FindOptions = { caseSensitive: false, wholeWord: false, scope: { kind: 'all' } };

export interface FindMatch {
  from: number;
  to: number;
  blockType: string;
  speaker: string | null;
  inNote: boolean;
}

const SPEECH = new Set(['dialogue', 'parenthetical', 'lyric']);

function ownText(block: PMNode): string {
  let out = '';
  block.forEach((c) => {
    if (c.isText) out += c.text;
  });
  return out;
}

export function searchBlocks(doc: PMNode): SearchBlock[] {
  const out: SearchBlock[] = [];
  let speaker: string | null = null;
  doc.forEach((block, blockPos) => {
    const sb: SearchBlock = { type: block.type.name, speaker: null, text: '', positions: [], inNote: [] };
    const add = (text: string, pos: number, note: boolean) => {
      sb.text += text;
      for (let i = 0; i < text.length; i++) {
        sb.positions.push(pos + i);
        sb.inNote.push(note);
      }
    };
    block.descendants((node, pos, parent) => {
      const at = blockPos + 1 + pos;
      // Comment text is found at its real positions, at any depth.
      const inNote = parent !== block;
      if (node.isText) add(node.text!, at, inNote);
      else if (node.type === playSchema.nodes.lineBreak) add('\n', at, inNote);
      return true;
    });
    if (block.type === playSchema.nodes.character) speaker = cuePrefix(ownText(block)).toUpperCase() || null;
    else if (!SPEECH.has(block.type.name)) speaker = null;
    sb.speaker = speaker;
    out.push(sb);
  });
  return out;
}

/** The distinct cue names of the document, sorted. */
export function speakersInDoc(doc: PMNode): string[] {
  const names = new Set<string>();
  doc.forEach((block) => {
    if (block.type !== playSchema.nodes.character) return;
    const name = cuePrefix(ownText(block)).toUpperCase();
    if (name) names.add(name);
  });
  return [...names].sort();
}

// Lowering the case never moves a character: a letter whose lower case is longer (İ) stands for
// one letter still, so every match maps back inside its block.
function fold(text: string): string {
  let out = '';
  for (const ch of text) {
    const low = ch.toLowerCase();
    if (low.length === ch.length) out += low;
    else {
      const first = String.fromCodePoint(low.codePointAt(0)!);
      out += first.length === ch.length ? first : ch;
    }
  }
  return out;
}

const WORD_END = /[\p{L}\p{N}_]$/u;
const WORD_START = /^[\p{L}\p{N}_]/u;

function inScope(block: SearchBlock, scope: FindScope): boolean {
  if (scope.kind === 'all') return true;
  if (scope.kind === 'element') return scope.types.includes(block.type);
  return SPEECH.has(block.type) && block.speaker === scope.name;
}

export function findMatches(blocks: readonly SearchBlock[], query: string, opts: FindOptions): FindMatch[] {
  if (!query) return [];
  const q = opts.caseSensitive ? query : fold(query);
  const crossesBreaks = query.includes('\n');
  const out: FindMatch[] = [];
  for (const block of blocks) {
    if (!inScope(block, opts.scope)) continue;
    const hay = opts.caseSensitive ? block.text : fold(block.text);
    for (let i = hay.indexOf(q); i >= 0; i = hay.indexOf(q, i + 1)) {
      const end = i + q.length;
      if (!crossesBreaks && block.text.slice(i, end).includes('\n')) continue;
      if (opts.wholeWord && (WORD_END.test(block.text.slice(Math.max(0, i - 2), i)) || WORD_START.test(block.text.slice(end, end + 2)))) continue;
      let inNote = false;
      for (let k = i; k < end; k++) inNote ||= block.inNote[k]!;
      out.push({ from: block.positions[i]!, to: block.positions[end - 1]! + 1, blockType: block.type, speaker: block.speaker, inNote });
    }
  }
  return out;
}

/** The first match at or after the position; 0 when none is but some exist; -1 with none. */
export function matchAtOrAfter(matches: readonly FindMatch[], pos: number): number {
  if (!matches.length) return -1;
  const i = matches.findIndex((m) => m.from >= pos);
  return i < 0 ? 0 : i;
}

export function stepIndex(index: number, count: number, delta: 1 | -1): number {
  if (count === 0) return -1;
  if (index < 0) return delta > 0 ? 0 : count - 1;
  return (index + delta + count) % count;
}

/** Why Replace leaves a match alone: a comment first (a comment is a comment even on a cue line), then a cue. */
export function heldBack(m: FindMatch): 'note' | 'cue' | null {
  if (m.inNote) return 'note';
  return m.blockType === 'character' ? 'cue' : null;
}

export function partitionForReplace(matches: readonly FindMatch[]): { replaceable: FindMatch[]; cues: FindMatch[]; notes: FindMatch[] } {
  const out = { replaceable: [] as FindMatch[], cues: [] as FindMatch[], notes: [] as FindMatch[] };
  for (const m of matches) {
    const why = heldBack(m);
    (why === 'note' ? out.notes : why === 'cue' ? out.cues : out.replaceable).push(m);
  }
  return out;
}

/** One sentence saying what Replace left alone, or null. */
export function leftAloneNote(cues: number, notes: number): string | null {
  const parts: string[] = [];
  if (cues) parts.push(`${cues} in ${cues === 1 ? 'a character cue' : 'character cues'}`);
  if (notes) parts.push(`${notes} in ${notes === 1 ? 'a comment' : 'comments'}`);
  return parts.length ? `${parts.join(' and ')} — left alone` : null;
}

/** The scope menu's entries, in order; an unknown value falls back to the whole script. */
export const FIND_SCOPES: readonly { value: string; label: string; types: readonly string[] | null }[] = [
  { value: 'all', label: 'Whole script', types: null },
  { value: 'dialogue', label: 'Dialogue', types: ['dialogue', 'lyric'] },
  { value: 'action', label: 'Stage directions', types: ['action'] },
  { value: 'character', label: 'Character cues', types: ['character'] },
  { value: 'headings', label: 'Acts, scenes & headings', types: ['act', 'scene', 'sceneHeading', 'transition'] },
  { value: 'notes', label: 'Wrylies & synopses', types: ['parenthetical', 'synopsis'] },
];

export function scopeFromValue(value: string): FindScope {
  if (value.startsWith('speaker:') && value.length > 'speaker:'.length) return { kind: 'speaker', name: value.slice('speaker:'.length) };
  const entry = FIND_SCOPES.find((s) => s.value === value);
  return entry?.types ? { kind: 'element', types: entry.types } : { kind: 'all' };
}
