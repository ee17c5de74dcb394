// The editor's document schema: the play document's block kinds as flat blocks, notes and line
// breaks inline, the three emphasis marks and the two comment-range marks.

import { Schema, type AttributeSpec, type DOMOutputSpec, type MarkSpec, type NodeSpec, type TagParseRule } from 'prosemirror-model';
import type { BlockType } from '../fountain';

/** Blocks the browser's spelling underline leaves alone: names and headings. */
export const NO_SPELLCHECK: readonly BlockType[] = ['character', 'sceneHeading', 'transition', 'act', 'scene'];

/** The Tab ring, in order. */
export const BODY_ELEMENTS: readonly BlockType[] = ['action', 'character', 'dialogue', 'parenthetical', 'sceneHeading', 'transition'];

/** Text blocks in declaration order; `action` first, so a block nobody named is a stage direction. */
export const TEXT_BLOCKS = [
  'action',
  'act',
  'scene',
  'sceneHeading',
  'character',
  'parenthetical',
  'dialogue',
  'transition',
  'lyric',
  'centered',
  'synopsis',
] as const satisfies readonly BlockType[];

export type TextBlockType = (typeof TEXT_BLOCKS)[number];

interface DataAttr {
  name: string;
  dom: string;
  flag: boolean;
}

const DATA_ATTRS: Partial<Record<BlockType, DataAttr[]>> = {
  scene: [{ name: 'level', dom: 'data-level', flag: false }],
  sceneHeading: [{ name: 'sceneNumber', dom: 'data-scene-number', flag: false }],
  character: [
    { name: 'extension', dom: 'data-extension', flag: false },
    { name: 'dual', dom: 'data-dual', flag: true },
    { name: 'forced', dom: 'data-forced', flag: true },
  ],
};

function attrSpecs(type: BlockType): Record<string, AttributeSpec> {
  const out: Record<string, AttributeSpec> = {};
  for (const a of DATA_ATTRS[type] ?? []) out[a.name] = { default: a.flag ? false : null };
  return out;
}

function domAttrs(type: BlockType, attrs: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = { 'data-pl': type, class: `pl pl-${type}` };
  if (NO_SPELLCHECK.includes(type)) out.spellcheck = 'false';
  for (const a of DATA_ATTRS[type] ?? []) {
    const v = attrs[a.name];
    if (v === null || v === undefined || v === false) continue;
    out[a.dom] = v === true ? '' : String(v);
  }
  return out;
}

// Only what parsing reads of an element, so the schema type-checks where no DOM is (the redline).
interface AttrSource {
  getAttribute(name: string): string | null;
  hasAttribute(name: string): boolean;
}

// A flag is read by presence: a bare attribute is the empty text, and a pasted cue must keep it.
function readAttrs(type: BlockType, el: AttrSource): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const a of DATA_ATTRS[type] ?? []) {
    if (a.flag) out[a.name] = el.hasAttribute(a.dom);
    else {
      const v = el.getAttribute(a.dom);
      out[a.name] = v === null ? null : a.name === 'level' ? levelOf(v) : v;
    }
  }
  return out;
}

function levelOf(v: string): number | null {
  const n = Number(v);
  return Number.isInteger(n) ? n : null;
}

function blockSpec(type: BlockType, extra: Partial<NodeSpec>): NodeSpec {
  const rule: TagParseRule = { tag: `div[data-pl="${type}"]`, getAttrs: (el) => readAttrs(type, el as unknown as AttrSource) };
  return {
    group: 'block',
    attrs: attrSpecs(type),
    parseDOM: [rule],
    toDOM: (node): DOMOutputSpec => ['div', domAttrs(type, node.attrs), 0],
    ...extra,
  };
}

const nodes: Record<string, NodeSpec> = { doc: { content: 'block+' }, text: { group: 'inline' } };
for (const type of TEXT_BLOCKS) nodes[type] = blockSpec(type, { content: 'inline*' });
nodes.pageBreak = {
  group: 'block',
  atom: true,
  selectable: true,
  parseDOM: [{ tag: 'div[data-pl="pageBreak"]' }],
  toDOM: (): DOMOutputSpec => ['div', { 'data-pl': 'pageBreak', class: 'pl pl-pageBreak' }],
};
nodes.boneyard = blockSpec('boneyard', { content: 'text*', marks: '', code: true, whitespace: 'pre' });
nodes.note = {
  group: 'inline',
  inline: true,
  content: 'inline*',
  parseDOM: [{ tag: 'span.pl-note' }],
  toDOM: (): DOMOutputSpec => ['span', { class: 'pl-note' }, 0],
};
// Omitted words among a line's words: kept in the file and shown faint, never printed.
nodes.inlineBoneyard = {
  group: 'inline',
  inline: true,
  content: 'text*',
  marks: '',
  code: true,
  parseDOM: [{ tag: 'span.pl-inlineBoneyard' }],
  toDOM: (): DOMOutputSpec => ['span', { class: 'pl-inlineBoneyard' }, 0],
};
nodes.lineBreak = {
  group: 'inline',
  inline: true,
  selectable: false,
  parseDOM: [{ tag: 'br' }],
  toDOM: (): DOMOutputSpec => ['br'],
};

const marks: Record<string, MarkSpec> = {
  strong: { parseDOM: [{ tag: 'strong' }, { tag: 'b' }], toDOM: () => ['strong', 0] },
  em: { parseDOM: [{ tag: 'em' }, { tag: 'i' }], toDOM: () => ['em', 0] },
  underline: { parseDOM: [{ tag: 'u' }], toDOM: () => ['u', 0] },
  // A word may lie in two stretches at once, so neither range mark excludes anything.
  commentRange: {
    attrs: { id: {} },
    inclusive: true,
    excludes: '',
    parseDOM: [{ tag: 'span[data-comment-range]', getAttrs: (el) => ({ id: (el as unknown as AttrSource).getAttribute('data-comment-range') }) }],
    toDOM: (m) => ['span', { 'data-comment-range': String(m.attrs.id) }, 0],
  },
  commentRangeEnd: {
    attrs: { id: {} },
    inclusive: false,
    excludes: '',
    parseDOM: [{ tag: 'span[data-comment-range-end]', getAttrs: (el) => ({ id: (el as unknown as AttrSource).getAttribute('data-comment-range-end') }) }],
    toDOM: (m) => ['span', { 'data-comment-range-end': String(m.attrs.id) }, 0],
  },
};

export type PlayNodeName = TextBlockType | 'doc' | 'text' | 'pageBreak' | 'boneyard' | 'note' | 'inlineBoneyard' | 'lineBreak';
export type PlayMarkName = 'strong' | 'em' | 'underline' | 'commentRange' | 'commentRangeEnd';

export const playSchema = new Schema<PlayNodeName, PlayMarkName>({
  nodes: nodes as Record<PlayNodeName, NodeSpec>,
  marks: marks as Record<PlayMarkName, MarkSpec>,
});

/** The emphasis marks the play document holds, in its order. */
export const EMPHASIS_MARKS = ['strong', 'em', 'underline'] as const;
