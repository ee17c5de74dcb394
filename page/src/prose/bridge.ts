// Markdown in and out of the editor's document, through the dialect's own reader and writer.
import { Node as PMNode } from 'prosemirror-model';
import { toDoc, toMarkdown, type Node } from '../markdown';
import { proseSchema } from './schema';

export function markdownToNode(markdown: string): PMNode {
  return PMNode.fromJSON(proseSchema, toDoc(markdown));
}

/** Attributes the dialect does not write (spans and widths of cells) stay out of what it reads. */
export function nodeToMarkdown(doc: PMNode): string {
  return toMarkdown(doc.toJSON() as Node);
}

/** The editor's own reading of a text: what it would write back with nothing typed. */
export function normalised(markdown: string): string {
  return nodeToMarkdown(markdownToNode(markdown));
}
