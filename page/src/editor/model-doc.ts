// The editor's document as the play document, block by block with a memory: an editor block
// that did not change is the same node after an edit, so its model block is the one made last
// time. The layout engine finds what did not change by identity, and a keystroke in a long play
// converts one block, not all of them.

import { Mark, type Node as PMNode } from 'prosemirror-model';
import { trailingExtension, type BlockNode, type Doc } from '../fountain';
import { blockFromEditor, blockToEditorNode, ensureNonEmpty, fromEditorDoc, toEditorDoc } from '../editor-model/bridge';
import { EMPHASIS_MARKS, playSchema, TEXT_BLOCKS } from '../editor-model/schema';

const blocks = new WeakMap<PMNode, BlockNode>();
const ranged = new WeakMap<PMNode, boolean>();

function holdsRangeMarks(block: PMNode): boolean {
  let found = ranged.get(block);
  if (found !== undefined) return found;
  const { commentRange, commentRangeEnd } = playSchema.marks;
  found = false;
  block.descendants((n) => {
    if (!found && n.marks.some((m) => m.type === commentRange || m.type === commentRangeEnd)) found = true;
    return !found;
  });
  ranged.set(block, found);
  return found;
}

export function modelBlock(block: PMNode): BlockNode {
  let out = blocks.get(block);
  if (!out) {
    out = blockFromEditor(block);
    blocks.set(block, out);
  }
  return out;
}

// Lines whose model block the bridge would make again key for key: no attributes, runs of text
// on one line each, marked only for emphasis. Most of a play's lines are such. A cue is taken
// only when the bridge would find no extension or capitals in it; omitted words never.
function sameAsBridge(block: BlockNode, node: PMNode): boolean {
  if (block.type !== node.type.name || block.type === 'boneyard' || !onlyKeys(block, 'type', 'content')) return false;
  const content = block.content;
  if (!content) return node.childCount === 0;
  if (!content.length || content.length !== node.childCount) return false;
  if (block.type === 'character') {
    const run = content[0]!;
    if (content.length !== 1 || run.type !== 'text' || node.attrs.forced || node.attrs.dual) return false;
    if (trailingExtension(run.text)) return false;
  }
  for (let i = 0; i < content.length; i++) {
    const run = content[i]!;
    const child = node.child(i);
    if (run.type !== 'text' || !onlyKeys(run, 'type', 'text', 'marks') || !child.isText || child.text !== run.text || run.text.includes('\n')) return false;
    const marks = run.marks;
    if (marks ? marks.length !== child.marks.length || !marks.length : child.marks.length) return false;
    for (let k = 0; marks && k < marks.length; k++) if (!onlyKeys(marks[k]!, 'type') || marks[k]!.type !== child.marks[k]!.type.name) return false;
  }
  return true;
}

function onlyKeys(o: object, ...keys: string[]): boolean {
  for (const k in o) if (!keys.includes(k)) return false;
  return true;
}

/**
 * Takes the blocks of the play document a script was read into as the model of the editor blocks
 * made from them, where the bridge would make the same block again: a load then converts back
 * only the lines it must.
 */
export function adoptModelBlocks(editorDoc: PMNode, doc: Doc): void {
  if (editorDoc.childCount !== doc.content.length) return;
  editorDoc.forEach((node, _pos, i) => {
    const block = doc.content[i]!;
    if (!blocks.has(node) && sameAsBridge(block, node)) blocks.set(node, block);
  });
}

const TEXT_TYPES = new Set<string>(TEXT_BLOCKS);
// The editor keeps a text's marks in the schema's order.
const MARK_RANK = new Map<string, number>(Object.keys(playSchema.marks).map((name, i) => [name, i]));
const EMPHASIS = new Set<string>(EMPHASIS_MARKS);

// The mark sets of plain runs, one array per set, so checking a line makes none.
const MARK_SETS = new Map<string, readonly Mark[]>();

/**
 * The marks of each run of a line `sameAsBridge` takes, to make its editor block straight from
 * the read with no JSON between; null for any other line. Runs the editor would join, or marks
 * out of its order, leave it to the bridge.
 */
function plainMarks(block: BlockNode): (readonly Mark[])[] | null {
  if (!TEXT_TYPES.has(block.type) || !onlyKeys(block, 'type', 'content')) return null;
  const content = block.content;
  if (!content) return [];
  if (!content.length) return null;
  if (block.type === 'character') {
    const run = content[0]!;
    if (content.length !== 1 || run.type !== 'text' || run.text.toUpperCase() !== run.text || trailingExtension(run.text)) return null;
  }
  const out: (readonly Mark[])[] = [];
  let before: string | null = null;
  for (const run of content) {
    if (run.type !== 'text' || !onlyKeys(run, 'type', 'text', 'marks') || !run.text || run.text.includes('\n')) return null;
    let key = '';
    if (run.marks) {
      if (!run.marks.length) return null;
      let rank = -1;
      for (const m of run.marks) {
        const r = MARK_RANK.get(m.type);
        if (r === undefined || r <= rank || !EMPHASIS.has(m.type) || !onlyKeys(m, 'type')) return null;
        rank = r;
        key += `${m.type} `;
      }
    }
    if (key === before) return null;
    before = key;
    let marks = MARK_SETS.get(key);
    if (!marks) MARK_SETS.set(key, (marks = key ? run.marks!.map((m) => playSchema.marks[m.type].create()) : Mark.none));
    out.push(marks);
  }
  return out;
}

function plainNode(block: BlockNode, marks: readonly (readonly Mark[])[]): PMNode {
  const type = playSchema.nodes[block.type as keyof typeof playSchema.nodes]!;
  const content = block.content ?? [];
  const node = type.create(
    null,
    marks.map((m, i) => playSchema.text((content[i] as { text: string }).text, m)),
  );
  blocks.set(node, block);
  return node;
}

const textLength = (block: BlockNode) => (block.content ?? []).reduce((n, run) => n + (run as { text: string }).text.length, 0);

/**
 * A play's blocks as the editor will hold them, made only when asked: a long play's rest waits
 * in its read form while the page view lays out its model blocks. A line the bridge must make
 * is made at once; a play holding a comment's stretch is made whole, since the stretches and
 * their ids are the whole play's to decide.
 */
export class EditorBlocks {
  private constructor(
    private readonly read: readonly BlockNode[] | null,
    private readonly made: (PMNode | undefined)[],
    private readonly marks: readonly ((readonly Mark[])[] | null)[] | null,
    private readonly start: number,
  ) {}

  static of(nodes: readonly PMNode[]): EditorBlocks {
    return new EditorBlocks(null, nodes.slice(), null, 0);
  }

  /** The editor blocks of `doc`, with the read's blocks as the models of those the bridge would give back key for key. */
  static load(doc: Doc | null | undefined, rangeIds?: readonly string[]): EditorBlocks {
    const model = ensureNonEmpty(doc);
    const made: (PMNode | undefined)[] = [];
    const marks: ((readonly Mark[])[] | null)[] = [];
    for (const block of model.content) {
      const plain = plainMarks(block);
      marks.push(plain);
      if (plain) {
        made.push(undefined);
        continue;
      }
      const node = blockToEditorNode(block);
      if (!node) {
        const whole = toEditorDoc(model, rangeIds);
        adoptModelBlocks(whole, model);
        return EditorBlocks.of(whole.content.content);
      }
      if (sameAsBridge(block, node)) blocks.set(node, block);
      made.push(node);
    }
    return new EditorBlocks(model.content, made, marks, 0);
  }

  get count(): number {
    return this.made.length - this.start;
  }

  /** Whether some blocks wait in their read form: then none holds a comment's stretch. */
  get lazy(): boolean {
    return this.read !== null;
  }

  node(k: number): PMNode {
    const i = this.start + k;
    return (this.made[i] ??= plainNode(this.read![i]!, this.marks![i]!));
  }

  nodes(from = 0, to = this.count): PMNode[] {
    const out: PMNode[] = [];
    for (let k = from; k < to; k++) out.push(this.node(k));
    return out;
  }

  /** Block `k`'s model, as the page view lays it out. */
  model(k: number): BlockNode {
    const i = this.start + k;
    const made = this.made[i];
    return made ? modelBlock(made) : this.read![i]!;
  }

  /** Block `k`'s size in the editor's positions. */
  size(k: number): number {
    const i = this.start + k;
    const made = this.made[i];
    return made ? made.nodeSize : 2 + textLength(this.read![i]!);
  }

  /** The length of block `k`'s text. */
  chars(k: number): number {
    const i = this.start + k;
    const made = this.made[i];
    return made ? made.textContent.length : textLength(this.read![i]!);
  }

  /** The blocks from `k` on. */
  after(k: number): EditorBlocks {
    return new EditorBlocks(this.read, this.made, this.marks, this.start + k);
  }
}

/** The last plain document converted: the next one is most often it with one block changed. */
let last: { blocks: readonly PMNode[]; content: readonly BlockNode[] } | null = null;

// The document's own list of blocks, not a copy: it never changes.
function blocksOf(doc: PMNode): readonly PMNode[] {
  return doc.content.content;
}

/**
 * The model blocks of `doc` when none holds a comment's stretch, else null. The blocks both ends
 * share with the last document converted are taken from it by identity: a look-up per block in
 * the memory cost a long play more than the rest of a keystroke's conversion.
 */
function plainContent(next: readonly PMNode[]): BlockNode[] | null {
  const prev = last?.blocks ?? [];
  const shorter = Math.min(prev.length, next.length);
  let head = 0;
  while (head < shorter && prev[head] === next[head]) head++;
  let tail = 0;
  while (tail < shorter - head && prev[prev.length - 1 - tail] === next[next.length - 1 - tail]) tail++;
  const middle: BlockNode[] = [];
  for (let i = head; i < next.length - tail; i++) {
    if (holdsRangeMarks(next[i]!)) return null;
    middle.push(modelBlock(next[i]!));
  }
  const kept = last?.content ?? [];
  return [...kept.slice(0, head), ...middle, ...kept.slice(kept.length - tail)];
}

/** `fromEditorDoc`, sharing the model blocks of unchanged editor blocks. Nobody may change them in place. */
export function modelDoc(doc: PMNode): Doc {
  const blocks = blocksOf(doc);
  const content = plainContent(blocks);
  last = content ? { blocks, content } : null;
  // A comment's stretch is written as marker notes, which the whole document decides.
  return content ? { type: 'doc', content } : fromEditorDoc(doc);
}

/** Each top-level block's document position. */
export function blockPositions(doc: PMNode): number[] {
  const out: number[] = [];
  doc.forEach((_b, pos) => out.push(pos));
  return out;
}

/**
 * The document position of an offset into a block's model text: the text runs and line breaks
 * count, comments and omitted words do not (the layout engine's offsets).
 */
export function positionOfTextOffset(block: PMNode, blockPos: number, offset: number): number {
  let left = offset;
  let at = blockPos + 1;
  let last = at;
  let done = false;
  block.forEach((child, childOffset) => {
    if (done) return;
    const pos = blockPos + 1 + childOffset;
    const counts = child.isText ? child.text!.length : child.type === playSchema.nodes.lineBreak ? 1 : 0;
    if (counts > 0 && left < counts) {
      at = pos + left;
      done = true;
      return;
    }
    left -= counts;
    last = pos + child.nodeSize;
  });
  return done ? at : last;
}
