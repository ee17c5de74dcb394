// The bridge between the play document and the editor's document. The page shows a cue's
// extension as text and a line break as a node; the model holds the extension as an attribute
// and the break as a newline.

import type { Node as PMNode } from 'prosemirror-model';
import { trailingExtension, type BlockAttrs, type BlockNode, type Doc, type InlineNode, type Mark, type TextNode } from '../fountain';
import { markerOf, type RecDoc, type RecInline } from '../comments/records';
import { rangesFromEditor, rangesToEditor } from './comment-ranges';
import { EMPHASIS_MARKS, playSchema } from './schema';

interface EditorJSON {
  type: string;
  attrs?: Record<string, unknown>;
  content?: EditorJSON[];
  text?: string;
  marks?: { type: string; attrs?: Record<string, unknown> }[];
}

/** One empty stage direction: the editor's document needs at least one block. */
export function emptyEditorDoc(): Doc {
  return { type: 'doc', content: [{ type: 'action' }] };
}

export function ensureNonEmpty(doc: Doc | null | undefined): Doc {
  return doc && doc.content.length > 0 ? doc : emptyEditorDoc();
}

const wouldUpperCase = (s: string) => s.toUpperCase() !== s;

function foldExtension(content: InlineNode[], extension: string): InlineNode[] {
  const out = content.slice();
  const last = out[out.length - 1];
  if (last && last.type === 'text' && !last.marks) out[out.length - 1] = { type: 'text', text: `${last.text} ${extension}` };
  else out.push({ type: 'text', text: out.length ? ` ${extension}` : extension });
  return out;
}

function inlineToEditor(nodes: readonly InlineNode[]): EditorJSON[] {
  const out: EditorJSON[] = [];
  for (const n of nodes) {
    if (n.type === 'note') {
      const note: EditorJSON = { type: 'note' };
      if (n.content?.length) note.content = inlineToEditor(n.content);
      out.push(note);
      continue;
    }
    if (n.type === 'inlineBoneyard') {
      const text = n.content?.map((t) => t.text).join('') ?? '';
      out.push(text ? { type: 'inlineBoneyard', content: [{ type: 'text', text }] } : { type: 'inlineBoneyard' });
      continue;
    }
    n.text.split('\n').forEach((part, i) => {
      if (i > 0) out.push({ type: 'lineBreak' });
      if (!part) return;
      const t: EditorJSON = { type: 'text', text: part };
      if (n.marks?.length) t.marks = n.marks.map((m) => ({ type: m.type }));
      out.push(t);
    });
  }
  return out;
}

function blockToEditor(block: BlockNode): EditorJSON {
  if (block.type === 'boneyard') {
    const text = block.content?.map((n) => (n.type === 'text' ? n.text : '')).join('') ?? '';
    return text ? { type: 'boneyard', content: [{ type: 'text', text }] } : { type: 'boneyard' };
  }
  let content = block.content ?? [];
  const attrs: Record<string, unknown> = {};
  const a = block.attrs ?? {};
  if (block.type === 'character') {
    if (a.extension) content = foldExtension(content, a.extension);
    if (a.dual) attrs.dual = true;
    const direct = content.some((n) => n.type === 'text' && wouldUpperCase(n.text));
    if (a.forced || direct) attrs.forced = true;
  } else if (block.type === 'scene' && a.level != null) attrs.level = a.level;
  else if (block.type === 'sceneHeading' && a.sceneNumber != null) attrs.sceneNumber = a.sceneNumber;
  const out: EditorJSON = { type: block.type };
  if (Object.keys(attrs).length) out.attrs = attrs;
  const inline = inlineToEditor(content);
  if (inline.length) out.content = inline;
  return out;
}

/**
 * One block as the editor holds it, when it holds no comment-range marker: the marker pairs, and
 * so their ids, are the whole play's to decide (`toEditorDoc`). Null for a block with one.
 */
export function blockToEditorNode(block: BlockNode): PMNode | null {
  const json = blockToEditor(block);
  if (json.content?.some((n) => markerOf(n as RecInline))) return null;
  return playSchema.nodeFromJSON(json);
}

/** The play document as the editor holds it. `rangeIds` names comment ranges as the page already does. */
export function toEditorDoc(doc: Doc, rangeIds?: readonly string[]): PMNode {
  const json: EditorJSON = { type: 'doc', content: ensureNonEmpty(doc).content.map(blockToEditor) };
  return playSchema.nodeFromJSON(rangesToEditor(json as unknown as RecDoc, rangeIds));
}

function modelMarks(node: PMNode): Mark[] | undefined {
  const list = node.marks.filter((m) => (EMPHASIS_MARKS as readonly string[]).includes(m.type.name));
  return list.length ? list.map((m) => ({ type: m.type.name as Mark['type'] })) : undefined;
}

// A newline is always an unmarked character: it joins the plain run before it.
function inlineFromEditor(parent: PMNode): InlineNode[] {
  const out: InlineNode[] = [];
  const push = (text: string, marks: Mark[] | undefined) => {
    const prev = out[out.length - 1];
    if (!marks && prev && prev.type === 'text' && !prev.marks) out[out.length - 1] = { type: 'text', text: prev.text + text };
    else out.push(marks ? { type: 'text', text, marks } : { type: 'text', text });
  };
  parent.forEach((child) => {
    if (child.type.name === 'note') {
      const content = inlineFromEditor(child);
      out.push(content.length ? { type: 'note', content } : { type: 'note' });
    } else if (child.type.name === 'inlineBoneyard') {
      const text = child.textContent;
      out.push(text ? { type: 'inlineBoneyard', content: [{ type: 'text', text }] } : { type: 'inlineBoneyard' });
    } else if (child.type.name === 'lineBreak') push('\n', undefined);
    else if (child.isText) push(child.text ?? '', modelMarks(child));
  });
  return out;
}

// The cue's last bracket becomes its extension, unless nothing stands before it yet.
function splitExtension(content: InlineNode[], attrs: BlockAttrs): InlineNode[] {
  const last = content[content.length - 1];
  if (attrs.extension || !last || last.type !== 'text') return content;
  const t = trailingExtension(last.text);
  if (!t) return content;
  const before = content.slice(0, -1).map((n) => (n.type === 'text' ? n.text : '')).join('') + last.text.slice(0, t.at);
  if (!before.trim()) return content;
  attrs.extension = t.extension;
  const out = content.slice(0, -1);
  const kept = last.text.slice(0, t.at);
  if (kept) out.push({ ...last, text: kept });
  if (out.some((n) => n.type === 'note')) {
    for (let i = out.length - 1; i >= 0; i--) {
      const n = out[i];
      if (!n || n.type !== 'text') continue;
      const trimmed = n.text.replace(/\s+$/, '');
      if (trimmed) {
        out[i] = { ...n, text: trimmed } as TextNode;
        break;
      }
      out.splice(i, 1);
    }
  }
  return out;
}

/** One editor block as the play document holds it, comment ranges aside. */
export function blockFromEditor(node: PMNode): BlockNode {
  const type = node.type.name as BlockNode['type'];
  const attrs: BlockAttrs = {};
  let content: InlineNode[];
  if (type === 'boneyard') content = node.textContent ? [{ type: 'text', text: node.textContent }] : [];
  else content = inlineFromEditor(node);
  if (type === 'character') {
    content = splitExtension(content, attrs);
    if (node.attrs.dual) attrs.dual = true;
    if (node.attrs.forced) attrs.forced = true;
  } else if (type === 'scene' && node.attrs.level != null) attrs.level = node.attrs.level;
  else if (type === 'sceneHeading' && node.attrs.sceneNumber != null) attrs.sceneNumber = node.attrs.sceneNumber;
  const out: BlockNode = { type };
  if (Object.keys(attrs).length) out.attrs = orderedAttrs(attrs);
  if (content.length) out.content = content;
  return out;
}

// The reader's order of a cue's attributes, so a round trip compares equal as text too.
function orderedAttrs(a: BlockAttrs): BlockAttrs {
  const out: BlockAttrs = {};
  for (const k of ['level', 'sceneNumber', 'extension', 'dual', 'forced'] as const) if (a[k] !== undefined) (out as Record<string, unknown>)[k] = a[k];
  return out;
}

/** The editor's document as the play document. */
export function fromEditorDoc(node: PMNode): Doc {
  const plain = rangesFromEditor(node);
  const content: BlockNode[] = [];
  plain.forEach((block) => content.push(blockFromEditor(block)));
  return { type: 'doc', content };
}
