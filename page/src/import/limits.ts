// The bounds every reader keeps, and the words of the refusals they share.

export { MAX_DOCUMENT_BYTES, DOCUMENT_SIZE_MESSAGE, assertDocumentSize } from '../storage/read-limit';
import { assertDocumentText as assertFullText, MAX_DOCUMENT_BYTES } from '../storage/read-limit';

/** A text within the document limit, in UTF-16 units and in UTF-8 bytes; a short one is not counted. */
export function assertDocumentText(text: string): void {
  // UTF-8 takes at most three bytes for each UTF-16 unit.
  if (text.length * 3 > MAX_DOCUMENT_BYTES) assertFullText(text);
}

export const MAX_PARAGRAPHS = 20_000;
/** Declared or decompressed bytes of one document, all parts together. */
export const MAX_EXPANDED_BYTES = 4 * MAX_DOCUMENT_BYTES;
export const MAX_XML_NODES = 250_000;
export const MAX_XML_DEPTH = 100;
export const MAX_ZIP_ENTRIES = 4_096;
/** How many styles one style may stand on, itself included; real documents use a handful. */
export const MAX_STYLE_CHAIN = 100;
export const STYLES_TOO_DEEP = 'This document’s styles are built on one another too many levels deep to import. Try exporting it as RTF or Fountain.';

/** A refusal the writer reads as it stands. */
export class ImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ImportError';
  }
}

export const fail = (message: string): never => {
  throw new ImportError(message);
};

export const BAD_ENCODING = 'The text encoding could not be read. Save a UTF-8 text file, or export as Word (.docx).';
