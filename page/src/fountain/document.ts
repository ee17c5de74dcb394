// The play document: plain data shaped like the editor framework's document JSON, so a parsed
// script loads into the editor with its block and mark names unchanged.

import { isSpaceCode } from './chars';

export const BLOCK_TYPES = [
  'act',
  'scene',
  'sceneHeading',
  'action',
  'character',
  'parenthetical',
  'dialogue',
  'transition',
  'lyric',
  'centered',
  'synopsis',
  'pageBreak',
  'boneyard',
] as const;

export type BlockType = (typeof BLOCK_TYPES)[number];

/** Marks stand in this order wherever a run carries several. */
export const MARK_TYPES = ['strong', 'em', 'underline'] as const;
export type MarkType = (typeof MARK_TYPES)[number];

export interface Mark {
  type: MarkType;
}

export interface TextNode {
  type: 'text';
  /** Never empty; a line break inside a block is a "\n". */
  text: string;
  /** Absent when the run is plain, never an empty list. */
  marks?: Mark[];
}

export interface NoteNode {
  type: 'note';
  /** As read from a script: one unmarked text node with the inner text as written; absent when empty. */
  content?: InlineNode[];
}

/** Omitted text among the words of a line (a boneyard): kept in the file, never printed. */
export interface InlineBoneyardNode {
  type: 'inlineBoneyard';
  /** One unmarked text node holding the text between the fences exactly as written; absent when empty. */
  content?: TextNode[];
}

export type InlineNode = TextNode | NoteNode | InlineBoneyardNode;

export interface BlockAttrs {
  /** "scene": the number of `#`, present only when it is not 2. */
  level?: number;
  /** "sceneHeading": the text between the two `#` after the heading. */
  sceneNumber?: string;
  /** "character": the cue's last parenthetical with its brackets. */
  extension?: string;
  /** "character": the right-hand cue of dual dialogue. */
  dual?: boolean;
  /** "character": keeps its letter case; set by the editor only, never read or written as Fountain. */
  forced?: boolean;
}

export interface BlockNode {
  type: BlockType;
  /** Present only when it holds something. */
  attrs?: BlockAttrs;
  content?: InlineNode[];
}

export interface Doc {
  type: 'doc';
  content: BlockNode[];
}

export interface CharacterEntry {
  name: string;
  description?: string;
}

/** The play's title page; a record with no field is "no title page". */
export interface FrontMatter {
  title?: string;
  credit?: string;
  authors?: string[];
  source?: string;
  draftDate?: string;
  contact?: string[];
  setting?: string;
  time?: string;
  place?: string;
  characters?: CharacterEntry[];
  titlePage?: string;
  charactersPage?: string;
  openingNotes?: string;
  openingNotesBeforeCharacters?: boolean;
  /** Every key the model does not hold, as written, to its lines joined by "\n". */
  _extra?: Record<string, string>;
}

export interface ParsedScript {
  frontMatter: FrontMatter;
  doc: Doc;
  /**
   * Set only by the reader, when the body could not be read into elements and is held as one
   * stage direction. Writing such a document would replace the file's structure, so a caller
   * must not save it over the file it came from.
   */
  fallback?: true;
}

export interface SceneSpan {
  ordinal: number;
  act?: string;
  heading: string;
  synopsis?: string;
  /** The anchor ULID in capitals, or null; absent for the one scene of a script without dividers. */
  embeddedId?: string | null;
  /** Block indices, `from` included, `to` excluded. */
  range: { from: number; to: number };
}

export function isBlockType(value: unknown): value is BlockType {
  return typeof value === 'string' && (BLOCK_TYPES as readonly string[]).includes(value);
}

/** The plain text of an inline list: text nodes joined, notes, omitted text and marks dropped. */
export function textContent(content: readonly InlineNode[] | undefined): string {
  if (!content) return '';
  let out = '';
  for (const n of content) if (n.type === 'text') out += n.text;
  return out;
}

/** A note's text as written: the text of its text nodes joined. */
export function noteText(note: NoteNode | InlineBoneyardNode): string {
  return textContent(note.content);
}

/** The pattern that `trailingExtension` finds, for the tests. */
export const TRAILING_EXTENSION = /(?:(?<!\))\s*|\s+)\([^)]*\)\s*$/;

/** Where a cue's last parenthetical stands: the white space before it from `at`, the bracket [open, close]. */
export interface ExtensionBounds {
  at: number;
  open: number;
  close: number;
}

// One answer, filled again at every call: the reader asks of every cue with a bracket.
const bounds: ExtensionBounds = { at: 0, open: 0, close: 0 };

/** `trailingExtension` as places in the cue; the answer is one object, which the next call fills again. */
export function extensionBounds(cue: string): ExtensionBounds | null {
  // `TRAILING_EXTENSION` by hand, as a cue is read: the pattern is tried at every character and
  // makes a match to throw away. The last character other than white space is ")"; the "(" is the
  // first after the ")" before that one, and the white space before the "(" is the match's too.
  let close = cue.length - 1;
  while (close >= 0 && isSpaceCode(cue.charCodeAt(close))) close--;
  if (close < 0 || cue.charCodeAt(close) !== 41) return null;
  const before = close > 0 ? cue.lastIndexOf(')', close - 1) : -1;
  // Extensions typed together, "(V.O.)(CONT'D)", stay in the cue as the writer spelled them:
  // taken apart, they would be written back with a space between them. A "(" against a ")"
  // therefore opens no extension; a later one may.
  let open = cue.indexOf('(', before + 1);
  let at: number;
  for (;;) {
    if (open < 0 || open > close) return null;
    at = open;
    while (at > 0 && isSpaceCode(cue.charCodeAt(at - 1))) at--;
    if (!(at === open && at > 0 && cue.charCodeAt(at - 1) === 41)) break;
    open = cue.indexOf('(', open + 1);
  }
  bounds.at = at;
  bounds.open = open;
  bounds.close = close;
  return bounds;
}

/** A cue's last parenthetical: where the white space before it begins, and the bracket. */
export function trailingExtension(cue: string): { at: number; extension: string } | null {
  const b = extensionBounds(cue);
  return b && { at: b.at, extension: cue.slice(b.open, b.close + 1) };
}

/** How a cue is held: the name before its last parenthetical, and that parenthetical. */
export function splitCueExtension(cue: string): { name: string; extension: string | null } {
  const b = extensionBounds(cue);
  if (!b) return { name: cue.trim(), extension: null };
  return { name: cue.slice(0, b.at).trim(), extension: cue.slice(b.open, b.close + 1) };
}

const NAME_BEFORE_BRACKET = /\S(?=\s*\()/;

/** Just after the first non-space character followed (after white space) by "("; -1 for none. */
export function cueNameEnd(cue: string): number {
  const m = NAME_BEFORE_BRACKET.exec(cue);
  return m ? m.index + 1 : -1;
}

/** The speaker's name as typed, case kept. */
export function cueNamePart(cue: string): string {
  const end = cueNameEnd(cue);
  return (end < 0 ? cue : cue.slice(0, end)).trim();
}

/** Who speaks: the key by which cast, sides and counts know a character. */
export function cueName(cue: string): string {
  return cueNamePart(cue).toUpperCase();
}

/** An empty document body. */
export function emptyDoc(): Doc {
  return { type: 'doc', content: [] };
}
