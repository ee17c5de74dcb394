// Scenes are read from the same flat document the editor holds; the board and the outliner
// edit the script through these functions, never through a copy of their own.

import { anchorNoteId } from './anchor-notes';
import type { BlockNode, Doc, SceneSpan } from './document';
import { noteText, textContent } from './document';

function boundaryType(doc: Doc): 'scene' | 'sceneHeading' | null {
  if (doc.content.some((b) => b.type === 'scene')) return 'scene';
  if (doc.content.some((b) => b.type === 'sceneHeading')) return 'sceneHeading';
  return null;
}

/** The ULID of a block that is an embedded scene anchor, in capitals; null otherwise. */
export function embeddedAnchor(b: BlockNode | undefined): string | null {
  if (b?.type !== 'action' || b.content?.length !== 1) return null;
  const note = b.content[0]!;
  return note.type === 'note' ? anchorNoteId(noteText(note)) : null;
}

export function extractScenes(doc: Doc): SceneSpan[] {
  const blocks = doc.content;
  const type = boundaryType(doc);
  if (type === null) {
    if (!blocks.length) return [];
    const span: SceneSpan = { ordinal: 0, heading: '', range: { from: 0, to: blocks.length } };
    const syn = blocks.find((b) => b.type === 'synopsis');
    if (syn) span.synopsis = textContent(syn.content);
    return [span];
  }
  const starts: number[] = [];
  blocks.forEach((b, i) => {
    if (b.type === type) starts.push(i);
  });
  const scenes: SceneSpan[] = [];
  let act: string | undefined;
  let scanned = 0;
  starts.forEach((from, ordinal) => {
    for (; scanned < from; scanned++) if (blocks[scanned]!.type === 'act') act = textContent(blocks[scanned]!.content);
    const to = starts[ordinal + 1] ?? blocks.length;
    const span: SceneSpan = { ordinal, heading: textContent(blocks[from]!.content), range: { from, to } };
    if (act) span.act = act;
    for (let i = from + 1; i < to; i++) {
      if (blocks[i]!.type === 'synopsis') {
        span.synopsis = textContent(blocks[i]!.content);
        break;
      }
    }
    let id: string | null = null;
    for (let i = from + 1; i < Math.min(from + 3, to) && id === null; i++) id = embeddedAnchor(blocks[i]);
    span.embeddedId = id;
    scenes.push(span);
  });
  return scenes;
}

function normalizeHeading(s: string): string {
  return s
    .replace(/^\p{White_Space}+|\p{White_Space}+$/gu, '')
    .replace(/\p{White_Space}+/gu, ' ')
    .toUpperCase();
}

export function headingPath(act: string | null | undefined, heading: string): string {
  const h = normalizeHeading(heading);
  if (act === null || act === undefined || act === '') return h;
  return `${normalizeHeading(act)} \u25B8 ${h}`;
}

const FNV_OFFSET = 0xcbf29ce484222325n;
const FNV_PRIME = 0x100000001b3n;
const MASK = 0xffffffffffffffffn;

/** 64-bit FNV-1a of the heading path's UTF-8 bytes, as 16 lower-case hexadecimal digits. */
export function headingHash(act: string | null | undefined, heading: string): string {
  let h = FNV_OFFSET;
  for (const byte of new TextEncoder().encode(headingPath(act, heading))) {
    h ^= BigInt(byte);
    h = (h * FNV_PRIME) & MASK;
  }
  return h.toString(16).padStart(16, '0');
}

export interface SceneBlock {
  ordinal: number;
  from: number;
  to: number;
}

/**
 * Each "scene" block with the blocks under it, up to the next scene or act divider. Page breaks
 * just before an act belong to the act: they start its page, wherever the scenes around them go.
 */
export function sceneBlockRanges(doc: Doc): SceneBlock[] {
  const out: SceneBlock[] = [];
  const blocks = doc.content;
  for (let i = 0; i < blocks.length; i++) {
    if (blocks[i]!.type !== 'scene') continue;
    let to = i + 1;
    while (to < blocks.length && blocks[to]!.type !== 'scene' && blocks[to]!.type !== 'act') to++;
    if (to < blocks.length && blocks[to]!.type === 'act') while (to > i + 1 && blocks[to - 1]!.type === 'pageBreak') to--;
    out.push({ ordinal: out.length, from: i, to });
  }
  return out;
}

/** Just after the first act divider above the first scene, counted without the moved block. */
function startOfFirstAct(doc: Doc, moving: SceneBlock, firstScene: number): number {
  const act = doc.content.findIndex((b) => b.type === 'act');
  if (act < 0) return firstScene;
  const at = act > moving.from ? act - (moving.to - moving.from) : act;
  return at < firstScene ? at + 1 : firstScene;
}

/**
 * Which side of the scene's new neighbours a moved scene joins: "after" the scene that will stand
 * before it, or "before" the one that will follow. The two differ only across an act divider.
 */
export type MoveSide = 'before' | 'after';

/**
 * The document with the movable scene block at `from` moved to become the `to`-th; the same
 * document when nothing moves. Without a side, a scene moved up goes in front of the scene it
 * displaces and one moved down goes after it; with one, "after" keeps it with the scene before
 * (the end of that scene's act), "before" with the scene after (the start of its act).
 */
export function moveSceneInDoc(doc: Doc, from: number, to: number, side?: MoveSide): Doc {
  const ranges = sceneBlockRanges(doc);
  if ((side === undefined && from === to) || from < 0 || to < 0 || from >= ranges.length || to >= ranges.length) return doc;
  const joins = side ?? (to < from ? 'before' : 'after');
  const moving = ranges[from]!;
  const size = moving.to - moving.from;
  // The other blocks, counted in the document without the moved one.
  const rest = ranges.filter((r) => r !== moving).map((r) => (r.from > moving.from ? { from: r.from - size, to: r.to - size } : r));
  if (rest.length === 0) return doc;
  let at: number;
  // With no scene before it, "after" is the start of the play's first act.
  if (joins === 'after') at = to === 0 ? startOfFirstAct(doc, moving, rest[0]!.from) : rest[to - 1]!.to;
  // With no scene to follow it, "before" is the end of the play, past the last act's divider.
  else at = to === rest.length ? doc.content.length - size : rest[to]!.from;
  if (at === moving.from) return doc;
  const cut = doc.content.slice(moving.from, moving.to);
  const others = [...doc.content.slice(0, moving.from), ...doc.content.slice(moving.to)];
  return { type: 'doc', content: [...others.slice(0, at), ...cut, ...others.slice(at)] };
}

export function setSceneSynopsis(doc: Doc, ordinal: number, text: string): Doc {
  const scene = extractScenes(doc)[ordinal];
  if (!scene) return doc;
  const t = text.trim();
  const content = [...doc.content];
  const made: BlockNode = { type: 'synopsis', content: [{ type: 'text', text: t }] };
  for (let i = scene.range.from; i < scene.range.to; i++) {
    if (content[i]!.type !== 'synopsis') continue;
    if (t) content[i] = made;
    else content.splice(i, 1);
    return { type: 'doc', content };
  }
  if (!t) return doc;
  content.splice(scene.range.from + 1, 0, made);
  return { type: 'doc', content };
}

export function addSceneToDoc(doc: Doc, title?: string | null): Doc {
  const type = boundaryType(doc) ?? 'scene';
  const count = doc.content.filter((b) => b.type === type).length;
  const text = title?.trim() || `Scene ${count + 1}`;
  return { type: 'doc', content: [...doc.content, { type, content: [{ type: 'text', text }] }] };
}

function outline(doc: Doc): string[] {
  return doc.content
    .filter((b) => b.type === 'scene' || b.type === 'sceneHeading' || b.type === 'act')
    .map((b) => b.type + ':' + textContent(b.content));
}

/** Whether two versions of a script have the same scene and act lines, in the same order. */
export function sameSceneOutline(a: Doc, b: Doc): boolean {
  const x = outline(a);
  const y = outline(b);
  return x.length === y.length && x.every((v, i) => v === y[i]);
}
