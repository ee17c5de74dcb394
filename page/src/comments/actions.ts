// What every comment surface does to the script, as edits of the document: a comment is only
// notes in the script, so saving, deleting, resolving and replying replace stretches of it.
// Each action's edits form one transaction, in order, each one's positions valid when it runs.

import { blockSize, blockStarts, collectPmComments, commentThreads, type CommentThread } from './entries';
import { COMMENT_RANGE_END, isNote, nodeSize, type RecBlock, type RecDoc, type RecInline } from './records';

/** Replace the document from `from` to `to` with `insert` (inline nodes, or none). */
export interface CommentEdit {
  from: number;
  to: number;
  insert: RecInline[];
}

/** A typed draft with every stretch of blank lines made one line break, trimmed: a note holds no blank line. */
export function commentDraft(text: string): string {
  return text.replace(/\n[ \t]*(?:\n[ \t]*)*\n/g, '\n').trim();
}

/** A text as the editor holds it: line break nodes between its lines, empty parts dropped. */
export function commentContent(text: string): RecInline[] {
  const out: RecInline[] = [];
  text.split('\n').forEach((part, i) => {
    if (i > 0) out.push({ type: 'lineBreak' });
    if (part) out.push({ type: 'text', text: part });
  });
  return out;
}

interface NodePlace {
  node: RecInline;
  pos: number;
  block: RecBlock;
  blockPos: number;
  index: number;
}

/** The note standing at a position now, checked: positions go stale. */
export function noteAt(doc: RecDoc, pos: number): NodePlace | null {
  const { starts } = blockStarts(doc);
  for (let b = 0; b < doc.content.length; b++) {
    const block = doc.content[b]!;
    if (pos <= starts[b]! || pos >= starts[b]! + blockSize(block)) continue;
    let at = starts[b]! + 1;
    for (const [index, n] of (block.content ?? []).entries()) {
      if (at === pos && isNote(n)) return { node: n, pos, block, blockPos: starts[b]!, index };
      at += nodeSize(n);
    }
  }
  return null;
}

/** The conversation whose first comment stands at a position now. */
export function threadAt(doc: RecDoc, pos: number): CommentThread | null {
  return commentThreads(collectPmComments(doc).entries).find((t) => t.root.pos === pos) ?? null;
}

/** Takes a stretch out of its block; a block that held only it goes whole, unless it is the only one. */
export function takeCommentOut(doc: RecDoc, from: number, to: number): CommentEdit {
  const { starts } = blockStarts(doc);
  for (let b = 0; b < doc.content.length; b++) {
    const start = starts[b]!;
    const end = start + blockSize(doc.content[b]!);
    if (from > start && to < end) {
      // A line that held only comments never printed, and an empty line left behind would.
      if (from === start + 1 && to === end - 1 && doc.content.length > 1) return { from: start, to: end, insert: [] };
      break;
    }
  }
  return { from, to, insert: [] };
}

/** Replaces a comment's words; none when the comment is gone or the text is empty. */
export function saveCommentText(doc: RecDoc, pos: number, text: string): CommentEdit[] | null {
  const at = noteAt(doc, pos);
  if (!at || !text) return null;
  return [{ from: pos + 1, to: pos + nodeSize(at.node) - 1, insert: commentContent(text) }];
}

/** Takes one comment out; a first comment's first reply inherits what it was about. */
export function deleteComment(doc: RecDoc, pos: number): CommentEdit[] | null {
  const at = noteAt(doc, pos);
  if (!at) return null;
  const edits: CommentEdit[] = [];
  const thread = threadAt(doc, pos);
  const ends = (at.node.marks ?? []).filter((m) => m.type === COMMENT_RANGE_END);
  const reply = thread?.replies[0];
  if (reply && ends.length) {
    const node = noteAt(doc, reply.pos)!.node;
    const marks = [...(node.marks ?? []).filter((m) => m.type !== COMMENT_RANGE_END), ...ends];
    edits.push({ from: reply.pos, to: reply.end, insert: [{ ...node, marks }] });
  }
  edits.push(takeCommentOut(doc, pos, pos + nodeSize(at.node)));
  return edits;
}

/** Takes out a conversation whole: its comment, every reply, the white space between them. */
export function resolveThread(doc: RecDoc, pos: number): CommentEdit[] | null {
  const thread = threadAt(doc, pos);
  if (!thread) return null;
  return [takeCommentOut(doc, thread.root.pos, thread.end)];
}

/** A reply goes directly after the conversation's last comment; answers where it went. */
export function addReply(doc: RecDoc, pos: number, text: string): { edits: CommentEdit[]; pos: number } | null {
  const thread = threadAt(doc, pos);
  if (!thread || !text) return null;
  const note: RecInline = { type: 'note' };
  const content = commentContent(text);
  if (content.length) note.content = content;
  return { edits: [{ from: thread.end, to: thread.end, insert: [note] }], pos: thread.end };
}

function sliceInline(nodes: readonly RecInline[], from: number, to: number): { before: RecInline[]; after: RecInline[] } {
  const before: RecInline[] = [];
  const after: RecInline[] = [];
  let at = 0;
  for (const n of nodes) {
    const size = nodeSize(n);
    const end = at + size;
    if (end <= from) before.push(n);
    else if (at >= to) after.push(n);
    else if (n.type === 'text') {
      if (at < from) before.push({ ...n, text: n.text!.slice(0, from - at) });
      if (end > to) after.push({ ...n, text: n.text!.slice(to - at) });
    } else if (at < from || end > to) {
      throw new Error('An edit cannot cut into a note.');
    }
    at = end;
  }
  return { before, after };
}

/** An edit applied to the document records: the same change the editor makes of it. */
export function applyCommentEdit(doc: RecDoc, edit: CommentEdit): RecDoc {
  const { starts } = blockStarts(doc);
  const content: RecBlock[] = [];
  doc.content.forEach((b, i) => {
    const start = starts[i]!;
    const end = start + blockSize(b);
    if (edit.from <= start && edit.to >= end && edit.to > edit.from) return;
    if (edit.from > start && edit.to < end) {
      const inner = noteContentAt(b.content ?? [], edit.from - start - 1, edit.to - start - 1);
      if (inner >= 0) {
        const kids = [...b.content!];
        const note: RecInline = { ...kids[inner]! };
        if (edit.insert.length) note.content = edit.insert;
        else delete note.content;
        kids[inner] = note;
        content.push({ ...b, content: kids });
        return;
      }
      const { before, after } = sliceInline(b.content ?? [], edit.from - start - 1, edit.to - start - 1);
      const kids = [...before, ...edit.insert, ...after];
      const out: RecBlock = { ...b };
      if (kids.length) out.content = join(kids);
      else delete out.content;
      content.push(out);
      return;
    }
    content.push(b);
  });
  return { ...doc, content };
}

/** The index of the note whose whole content runs from `from` to `to`, or -1. */
function noteContentAt(nodes: readonly RecInline[], from: number, to: number): number {
  let at = 0;
  for (let i = 0; i < nodes.length; i++) {
    const size = nodeSize(nodes[i]!);
    if (isNote(nodes[i]!) && from === at + 1 && to === at + size - 1) return i;
    at += size;
  }
  return -1;
}

function join(nodes: RecInline[]): RecInline[] {
  const out: RecInline[] = [];
  for (const n of nodes) {
    const last = out[out.length - 1];
    if (last && last.type === 'text' && n.type === 'text' && JSON.stringify(last.marks ?? []) === JSON.stringify(n.marks ?? []))
      out[out.length - 1] = { ...last, text: last.text! + n.text! };
    else out.push(n);
  }
  return out;
}

/** An action's edits applied in order. */
export function applyCommentEdits(doc: RecDoc, edits: readonly CommentEdit[]): RecDoc {
  return edits.reduce(applyCommentEdit, doc);
}
