// Strict text decoding, and the drafts that are text: Fountain, plain text and Markdown.

import { parse, parseInline } from '../fountain';
import { assertDocumentSize, assertDocumentText, BAD_ENCODING, fail } from './limits';
import type { ImportDocument, Paragraph } from './model';
import { plain } from './model';

/** UTF-16 by its byte-order mark, else UTF-8; the mark is not part of the text. */
export function decode(bytes: Uint8Array): string {
  assertDocumentSize(bytes.length);
  let label = 'utf-8';
  if (bytes[0] === 0xff && bytes[1] === 0xfe) label = 'utf-16le';
  else if (bytes[0] === 0xfe && bytes[1] === 0xff) label = 'utf-16be';
  let text: string;
  try {
    // The decoder drops the mark of its own encoding.
    text = new TextDecoder(label, { fatal: true }).decode(bytes);
  } catch {
    return fail(BAD_ENCODING);
  }
  try {
    assertDocumentText(text);
  } catch {
    fail(BAD_ENCODING);
  }
  return text;
}

export function fountainDocument(name: string, text: string): ImportDocument {
  const script = parse(text);
  const paragraphs: Paragraph[] = script.doc.content.map((b) => ({
    content: b.content ?? [],
    style: b.type,
    kind: b.type,
    ...(b.attrs ? { attrs: b.attrs } : {}),
  }));
  return { name, format: 'Fountain', paragraphs, frontMatter: script.frontMatter, notices: [], fountain: text };
}

export const INFERRED_NOTICE = 'Paragraph types are inferred from the text. Review character cues and stage directions before importing.';

/**
 * A typed draft, one paragraph a line. A blank line is kept as an empty paragraph: it ends a
 * speech for detection and is dropped with the other empty paragraphs afterwards.
 */
export function linesDocument(name: string, text: string, markdown: boolean): ImportDocument {
  const paragraphs: Paragraph[] = text.split('\n').map((line) => ({
    content: line.trim() === '' ? [] : markdown ? parseInline(line) : plain(line),
    style: 'Unstyled',
  }));
  return { name, format: markdown ? 'Markdown' : 'Plain Text', paragraphs, frontMatter: {}, notices: [INFERRED_NOTICE] };
}
