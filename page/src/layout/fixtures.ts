// Small builders for layout tests.
import type { BlockAttrs, BlockNode, BlockType, Doc, InlineNode } from '../fountain/document';
import { builtinFormats } from '../format/builtins';
import type { FormatSpec } from '../format/types';

export const format = (id: string): FormatSpec => builtinFormats().find((f) => f.id === id)!;

export function block(type: BlockType, text?: string | InlineNode[], attrs?: BlockAttrs): BlockNode {
  const node: BlockNode = { type };
  if (attrs) node.attrs = attrs;
  if (typeof text === 'string') {
    if (text !== '') node.content = [{ type: 'text', text }];
  } else if (text) node.content = text;
  return node;
}

export const doc = (...content: BlockNode[]): Doc => ({ type: 'doc', content });

/** n short lines, one a paragraph, so each takes exactly one row. */
export const rowsOf = (n: number, word = 'line') => Array.from({ length: n }, (_, i) => `${word} ${i + 1}`).join('\n');
