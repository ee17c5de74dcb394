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

/** The document with one movable scene block moved; the same document when nothing moves. */
export function moveSceneInDoc(doc: Doc, from: number, to: number): Doc {
  const ranges = sceneBlockRanges(doc);
  if (from === to || from < 0 || to < 0 || from >= ranges.length || to >= ranges.length) return doc;
  const moving = ranges[from]!;
  const target = ranges[to]!;
  const cut = doc.content.slice(moving.from, moving.to);
  const rest = [...doc.content.slice(0, moving.from), ...doc.content.slice(moving.to)];
  const at = to < from ? target.from : target.to - cut.length;
  return { type: 'doc', content: [...rest.slice(0, at), ...cut, ...rest.slice(at)] };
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
