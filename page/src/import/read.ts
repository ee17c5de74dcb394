// One file to one `ImportDocument`: the size first, then the guidance, then the reader its kind
// names; what is left is bounded again before anyone reviews it.

import { DOCX_PARTS, readDocx } from './docx';
import { readFdx } from './fdx';
import { extension, guidance, isPagesName } from './files';
import { assertDocumentSize, assertDocumentText, fail, MAX_PARAGRAPHS } from './limits';
import type { ImportDocument, Paragraph } from './model';
import { ODT_PARTS, readOdt } from './odt';
import { readPages } from './pages';
import { readRtf } from './rtf';
import { withTitleBlock } from './title-block';
import { decode, fountainDocument, linesDocument } from './text';

const BINARY = 'This appears to be a binary file. Choose a Word, Pages, RTF, OpenDocument or script export.';
const UNKNOWN = 'Choose a .docx, .pages, .odt, .rtf, .txt, .md, .fountain or .fdx file. The source-app guide below explains how to export one.';
export const NO_TEXT = 'No editable text was found. This may be an empty document or an image-only file.';
export const TOO_MANY_PARAGRAPHS = 'This draft has more than 20,000 paragraphs. Export and import a smaller section at a time.';

/** The archive entries a file's reader will inflate, where another inflater may do it ahead. */
export function partsToInflate(name: string): ReadonlySet<string> | null {
  const ext = extension(name);
  return ext === 'docx' ? DOCX_PARTS : ext === 'odt' ? ODT_PARTS : null;
}

function dispatch(name: string, bytes: Uint8Array, ahead?: ReadonlyMap<string, Uint8Array>): ImportDocument {
  const ext = extension(name);
  if (ext === 'docx') return readDocx(name, bytes, ahead);
  if (ext === 'odt') return readOdt(name, bytes, ahead);
  if (isPagesName(name)) return readPages(name, bytes);
  if (ext === 'rtf') return readRtf(name, new TextDecoder('windows-1252').decode(bytes));
  const raw = decode(bytes);
  const text = raw.indexOf('\r') < 0 ? raw : raw.replace(/\r\n?/g, '\n');
  assertDocumentText(text);
  if (text.includes('\u0000')) fail(BINARY);
  if (ext === 'fdx') return readFdx(name, text);
  if (ext === 'fountain' || ext === 'spmd') return fountainDocument(name, raw);
  if (ext === 'txt' || ext === 'md') return linesDocument(name, text, ext === 'md');
  return fail(UNKNOWN);
}

/**
 * Reads a file for import, or fails with the sentence the review shows. `ahead` holds archive
 * entries already inflated (`inflateAhead` over `partsToInflate`).
 */
export function readDocument(name: string, bytes: Uint8Array, ahead?: ReadonlyMap<string, Uint8Array>): ImportDocument {
  assertDocumentSize(bytes.length);
  const guide = guidance(name);
  if (guide) fail(guide);
  const doc = dispatch(name, bytes, ahead);
  // Empty paragraphs go, each leaving its mark on the one after it: a blank line ends a speech.
  const kept: Paragraph[] = [];
  let blank = false;
  for (const p of doc.paragraphs) {
    if (p.kind !== 'pageBreak' && p.content.length === 0) {
      blank = true;
      continue;
    }
    if (blank && kept.length) p.afterBlank = true;
    else delete p.afterBlank;
    blank = false;
    if (kept.length === MAX_PARAGRAPHS) fail(TOO_MANY_PARAGRAPHS);
    kept.push(p);
  }
  if (kept.length === 0) fail(NO_TEXT);
  return withTitleBlock({ ...doc, paragraphs: kept });
}
