// The play schema of a redline page: the play's blocks with the redline's state and skip rules,
// and the two marks on cut and added words. Only read-only editors load it, and nothing in
// them is ever serialized, so no mark of it can reach a script.

import { Schema, type DOMOutputSpec, type MarkSpec, type Node as PMNode, type NodeSpec } from 'prosemirror-model';
import { REDLINE_ADD, REDLINE_DEL, skipRuleLabel, type RedlineSkip } from '../review';
import { playSchema, TEXT_BLOCKS } from '../editor-model/schema';

/** The script blocks that carry the redline's state. */
export const REDLINE_BLOCKS = [...TEXT_BLOCKS, 'pageBreak', 'boneyard'] as const;

/** The rule beside a block that stands for the unchanged elements left out; its words are text nodes. */
export function skipRuleSpec(skip: RedlineSkip): DOMOutputSpec {
  const shown = skip.label ? `\u22ef ${skip.label}` : '\u22ef';
  return ['div', { class: 'redline-skip', role: 'separator', contenteditable: 'false', 'aria-label': skipRuleLabel(skip) }, shown];
}

function isSkip(v: unknown): v is RedlineSkip {
  return !!v && typeof v === 'object' && typeof (v as RedlineSkip).count === 'number';
}

function withRedline(name: string, spec: NodeSpec): NodeSpec {
  const inner = spec.toDOM!;
  return {
    ...spec,
    attrs: { ...(spec.attrs ?? {}), redline: { default: null }, redlineSkipBefore: { default: null }, redlineSkipAfter: { default: null } },
    toDOM(node: PMNode): DOMOutputSpec {
      const base = inner(node) as [string, Record<string, string>, ...unknown[]];
      const [tag, attrs, ...rest] = base;
      const state = node.attrs.redline as string | null;
      const block = [tag, state ? { ...attrs, 'data-redline': state } : attrs, ...rest] as unknown as DOMOutputSpec;
      const before = node.attrs.redlineSkipBefore as unknown;
      const after = node.attrs.redlineSkipAfter as unknown;
      if (!isSkip(before) && !isSkip(after)) return block;
      const parts: DOMOutputSpec[] = [];
      if (isSkip(before)) parts.push(skipRuleSpec(before));
      parts.push(block);
      if (isSkip(after)) parts.push(skipRuleSpec(after));
      return ['div', { class: `redline-stack redline-stack-${name}` }, ...parts] as unknown as DOMOutputSpec;
    },
  };
}

function redlineNodes() {
  let nodes = playSchema.spec.nodes;
  for (const name of REDLINE_BLOCKS) nodes = nodes.update(name, withRedline(name, nodes.get(name)!));
  return nodes;
}

const redlineMarks: Record<string, MarkSpec> = {
  [REDLINE_ADD]: { toDOM: () => ['ins', { class: 'redline-add' }, 0] },
  [REDLINE_DEL]: { toDOM: () => ['del', { class: 'redline-del' }, 0] },
};

export const redlineSchema = new Schema({
  nodes: redlineNodes(),
  marks: playSchema.spec.marks.append(redlineMarks),
});
