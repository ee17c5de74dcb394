// The guide's own edits of the practice script, each a function of the editor state alone. Every
// one adds or converts; none removes a word the writer typed. The controller dispatches them only
// into the open practice play, through the view, so they take the path typing takes.
import type { Node as PMNode, NodeType } from 'prosemirror-model';
import { TextSelection, type EditorState, type Transaction } from 'prosemirror-state';
import { pageBreakTr } from '../editor/element-entry';
import { playSchema } from '../editor-model/schema';
import { nameLike } from './coach';
import { EXAMPLE } from './lessons';

const nodes = playSchema.nodes;
const blank = (t: string) => !/\S/u.test(t);

/** The position before top-level block `index`, or null past either end. */
export function blockPos(state: EditorState, index: number): number | null {
  const doc = state.doc;
  if (index < 0 || index >= doc.childCount) return null;
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

const endOf = (pos: number, node: PMNode) => pos + 1 + node.content.size;
const isEmptyText = (n: PMNode | null | undefined) => !!n && n.isTextblock && n.content.size === 0;
const textBlock = (type: NodeType, text = '') => type.create(null, text ? playSchema.text(text) : null);
const caretAt = (tr: Transaction, pos: number) => tr.setSelection(TextSelection.create(tr.doc, pos));

// A block's words as the writer sees them, a line break kept as one.
const wordsText = (n: PMNode) => n.textBetween(0, n.content.size, '\n', '\n');
// Only a line of plain text is rewritten whole; anything else keeps its pieces and changes type.
const plainLine = (n: PMNode) => {
  let plain = n.isTextblock;
  n.forEach((c) => (plain &&= c.isText));
  return plain;
};

function lastIndex(doc: PMNode, test: (n: PMNode) => boolean): number {
  for (let i = doc.childCount - 1; i >= 0; i--) if (test(doc.child(i))) return i;
  return -1;
}
const newestCue = (doc: PMNode) => lastIndex(doc, (n) => n.type === nodes.character && !blank(n.textContent));
function firstSpeech(doc: PMNode): number {
  for (let i = 0; i < doc.childCount; i++) if (doc.child(i).type === nodes.dialogue && !blank(doc.child(i).textContent)) return i;
  return -1;
}
function posOf(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

/** An empty line at the end of the script, of `type`, with the caret in it. */
export function endLineTr(state: EditorState, type = 'action'): Transaction {
  const tr = state.tr;
  const doc = state.doc;
  const last = doc.lastChild!;
  const lastPos = doc.content.size - last.nodeSize;
  const want = nodes[type]!;
  if (isEmptyText(last) && (last.type === want || last.type === nodes.action)) {
    if (last.type !== want) tr.setNodeMarkup(lastPos, want);
    return caretAt(tr, lastPos + 1);
  }
  tr.insert(doc.content.size, want.create());
  return caretAt(tr, doc.content.size + 1);
}

// The speech under the cue at `cue`, made when missing; the position of the speech in `tr`.
function prepareSpeech(tr: Transaction, cue: number): number {
  const doc = tr.doc;
  const cuePos = posOf(doc, cue);
  const after = cuePos + doc.child(cue).nodeSize;
  const next = cue + 1 < doc.childCount ? doc.child(cue + 1) : null;
  if (next && next.type === nodes.dialogue) return after;
  if (isEmptyText(next)) {
    tr.setNodeMarkup(after, nodes.dialogue);
    return after;
  }
  tr.insert(after, nodes.dialogue.create());
  return after;
}

/** The newest cue's speech, with the caret at its end. */
export function speechTr(state: EditorState): Transaction | null {
  const cue = newestCue(state.doc);
  if (cue < 0) return null;
  const tr = state.tr;
  const at = prepareSpeech(tr, cue);
  return caretAt(tr, endOf(at, tr.doc.nodeAt(at)!));
}

/** A speaker at the end of the script, an empty speech under it and the caret in the speech. */
export function nameTr(state: EditorState, name: string): Transaction {
  const tr = state.tr;
  const doc = state.doc;
  const last = doc.lastChild!;
  const lastPos = doc.content.size - last.nodeSize;
  let cuePos: number;
  const text = wordsText(last).trim();
  if (plainLine(last) && (last.type === nodes.action || last.type === nodes.character) && (text === '' || nameLike(text))) {
    // The words of the line stay; only their case and the line's type change.
    tr.replaceWith(lastPos, lastPos + last.nodeSize, textBlock(nodes.character, (text || name).toUpperCase()));
    cuePos = lastPos;
  } else {
    cuePos = doc.content.size;
    tr.insert(cuePos, textBlock(nodes.character, name));
  }
  const after = cuePos + tr.doc.nodeAt(cuePos)!.nodeSize;
  tr.insert(after, nodes.dialogue.create());
  return caretAt(tr, after + 1);
}

/** Words for the newest speech, only into an empty one; `finish` moves on as Return does. */
export function speakTr(state: EditorState, text: string, finish: boolean): Transaction | null {
  const cue = newestCue(state.doc);
  if (cue < 0) return null;
  const tr = state.tr;
  const at = prepareSpeech(tr, cue);
  if (tr.doc.nodeAt(at)!.content.size === 0) tr.insertText(text, at + 1);
  const speech = tr.doc.nodeAt(at)!;
  const end = endOf(at, speech);
  if (!finish) return caretAt(tr, end);
  const afterPos = at + speech.nodeSize;
  const next = tr.doc.nodeAt(afterPos);
  if (!isEmptyText(next)) tr.insert(afterPos, nodes.action.create());
  return caretAt(tr, afterPos + 1);
}

/** The built-in exchange after everything else, in place of an empty last line. */
export function exchangeTr(state: EditorState): Transaction {
  const tr = state.tr;
  const doc = state.doc;
  const blocks = [
    textBlock(nodes.character, EXAMPLE.first),
    textBlock(nodes.dialogue, EXAMPLE.line),
    textBlock(nodes.character, EXAMPLE.second),
    textBlock(nodes.dialogue, EXAMPLE.reply),
  ];
  const last = doc.lastChild!;
  if (isEmptyText(last)) tr.replaceWith(doc.content.size - last.nodeSize, doc.content.size, blocks);
  else tr.insert(doc.content.size, blocks);
  return caretAt(tr, tr.doc.content.size - 1);
}

/** Show Me for emphasis: the first word of the first speech in bold. */
export function emphasisTr(state: EditorState): Transaction | null {
  const index = firstSpeech(state.doc);
  if (index < 0) return null;
  const at = posOf(state.doc, index);
  const block = state.doc.child(index);
  let pos = at + 1;
  let end = -1;
  let inWord = false;
  let stop = false;
  block.forEach((child) => {
    if (stop) return;
    if (child.isText) {
      for (const ch of child.text!) {
        if (/\S/u.test(ch)) {
          inWord = true;
          end = pos + ch.length;
        } else if (inWord) {
          stop = true;
          return;
        }
        pos += ch.length;
      }
    } else if (inWord) stop = true;
    else pos += child.nodeSize;
  });
  if (end < 0) return null;
  const tr = state.tr.addMark(at + 1, end, playSchema.marks.strong.create());
  return caretAt(tr, end);
}

/** Show Me for Line Break: a line break and the words after it at the end of the first speech. */
export function lineBreakTr(state: EditorState): Transaction | null {
  const index = firstSpeech(state.doc);
  if (index < 0) return null;
  const at = posOf(state.doc, index);
  const end = endOf(at, state.doc.child(index));
  const tr = state.tr.insert(end, [nodes.lineBreak.create(), playSchema.text(EXAMPLE.more)]);
  return caretAt(tr, end + 1 + EXAMPLE.more.length);
}

/** Show Me for Page Break: one after the last line, as one transaction from the given state. */
export function pageBreakAtEndTr(state: EditorState): Transaction | null {
  const doc = state.doc;
  const last = doc.lastChild!;
  const lastPos = doc.content.size - last.nodeSize;
  const moved = state.tr;
  if (last.isTextblock) moved.setSelection(TextSelection.create(doc, endOf(lastPos, last)));
  const inserted = pageBreakTr(state.apply(moved));
  if (!inserted) return null;
  for (const step of inserted.steps) moved.step(step);
  return caretAt(moved, inserted.selection.from).scrollIntoView();
}

/** Fix "cue": the line a name was typed on becomes the cue it was meant to be. */
export function cueFixTr(state: EditorState, index: number): Transaction | null {
  const at = blockPos(state, index);
  if (at === null) return null;
  const block = state.doc.child(index);
  if (!block.isTextblock) return null;
  const tr = state.tr;
  if (plainLine(block)) tr.replaceWith(at, at + block.nodeSize, textBlock(nodes.character, block.textContent.trim().toUpperCase()));
  else tr.setNodeMarkup(at, nodes.character);
  const speech = prepareSpeech(tr, index);
  return caretAt(tr, endOf(speech, tr.doc.nodeAt(speech)!));
}

/** A fix of a line's type, the caret at its end. */
export function retypeTr(state: EditorState, index: number, type: string): Transaction | null {
  const at = blockPos(state, index);
  if (at === null) return null;
  const block = state.doc.child(index);
  const want = nodes[type];
  if (!block.isTextblock || !want) return null;
  const tr = state.tr.setNodeMarkup(at, want);
  return caretAt(tr, endOf(at, tr.doc.nodeAt(at)!));
}
