// The document size limit, applied before anything is imported or parsed.
// The host applies the same limit to the documents it reads.

export const MAX_DOCUMENT_BYTES = 16 * 1024 * 1024;
export const DOCUMENT_SIZE_MESSAGE =
  "This file is larger than Vorlandine's 16 MiB document limit. Its original has not been changed.";

export class DocumentSizeError extends Error {
  constructor() {
    super(DOCUMENT_SIZE_MESSAGE);
    this.name = 'DocumentSizeError';
  }
}

export function assertDocumentSize(bytes: number): void {
  if (bytes > MAX_DOCUMENT_BYTES) throw new DocumentSizeError();
}

/** UTF-8 length of a string, stopping early once it passes `limit`. */
function utf8Length(text: string, limit: number): number {
  let n = 0;
  for (let i = 0; i < text.length && n <= limit; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        n += 4;
        i++;
      } else n += 3;
    } else n += 3; // a lone surrogate encodes as U+FFFD
  }
  return n;
}

export function assertDocumentText(text: string): void {
  // UTF-8 never takes fewer bytes than UTF-16 units, so the cheap check goes first.
  assertDocumentSize(text.length);
  assertDocumentSize(utf8Length(text, MAX_DOCUMENT_BYTES));
}

/** What the import reads of a file: its stated size and its text. */
export interface ImportFile {
  readonly size: number;
  text(): Promise<string>;
}

/** Refuses an oversized file by its stated size before reading anything, then checks the text. */
export async function readImportFile(file: ImportFile): Promise<string> {
  assertDocumentSize(file.size);
  const text = await file.text();
  assertDocumentText(text);
  return text;
}
