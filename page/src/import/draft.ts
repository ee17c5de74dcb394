// What the import takes, and the reading of the drafts that are text: Fountain, plain text and
// Markdown. Every refusal is one sentence that says what to do next.

export const DIRECT_EXTENSIONS = ['docx', 'pages', 'odt', 'rtf', 'txt', 'md', 'fountain', 'spmd', 'fdx'] as const;
export const GUIDED_EXTENSIONS = ['doc', 'gdoc', 'scriv', 'scrivx', 'wdz', 'wdx', 'pdf', 'zip'] as const;
export const IMPORT_ACCEPT = [...DIRECT_EXTENSIONS, ...GUIDED_EXTENSIONS].map((e) => `.${e}`).join(',');
export const MAX_DOCUMENT_BYTES = 16 * 1024 * 1024;

const TEXT_EXTENSIONS = new Set(['txt', 'md', 'fountain', 'spmd']);

export function extension(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

export function isPagesName(name: string): boolean {
  return /\.pages(\.zip)?$/i.test(name);
}

const WORD = 'Save a copy as Word Document (.docx). Older .doc files need Save As first.';
const GOOGLE = 'Choose File › Download › Microsoft Word (.docx). A .gdoc file is only a link to the online document.';
const DUET = 'Choose File › Export › Final Draft (.fdx), or Fountain. Include the documents you want, in script order. A .wdz project needs this export first.';
const SCRIVENER =
  'Use File › Compile for the whole draft, in Binder order. Choose Final Draft or Fountain for a script, or Word (.docx) or RTF for other drafts. To bring one document, use File › Export › Files. A .scriv project needs this export first.';

const GUIDANCE: Record<string, string> = {
  gdoc: GOOGLE,
  doc: WORD,
  scriv: SCRIVENER,
  scrivx: SCRIVENER,
  wdz: DUET,
  wdx: DUET,
  pdf: 'This is a reading copy. For editable script elements, export Word (.docx), Final Draft (.fdx), RTF or Fountain from the app that made it. PDF extraction and scanned pages are not supported yet.',
  zip: 'Unzip this archive first. For a Scrivener project, use File › Compile in Scrivener and choose Word, RTF, Final Draft or Fountain.',
};

/** How to export a file first, for the kinds the import only explains; a Pages name never gets any. */
export function guidance(name: string): string | null {
  if (isPagesName(name)) return null;
  return GUIDANCE[extension(name)] ?? null;
}

export const TOO_LARGE = "This file is larger than Vorlandine's 16 MiB document limit. Its original has not been changed.";
export const NOT_YET_READ = 'Vorlandine cannot read this kind of draft yet. Export it as Fountain (.fountain) or plain text from its app, and import that.';
const UNKNOWN = 'Choose a .docx, .pages, .odt, .rtf, .txt, .md, .fountain or .fdx file. The source-app guide below explains how to export one.';
const BAD_ENCODING = 'The text encoding could not be read. Save a UTF-8 text file, or export as Word (.docx).';
const BINARY = 'This appears to be a binary file. Choose a Word, Pages, RTF, OpenDocument or script export.';
const EMPTY = 'No editable text was found. This may be an empty document or an image-only file.';

export interface TextDraft {
  name: string;
  format: 'Fountain' | 'Markdown' | 'Plain Text';
  /** The text as decoded; a Fountain source keeps its own line ends. */
  text: string;
  /** Non-blank lines: the summary's count, and what a script made from prose is built of. */
  paragraphs: string[];
  title: string;
}

function decode(bytes: Uint8Array): string {
  let label = 'utf-8';
  let start = 0;
  if (bytes[0] === 0xff && bytes[1] === 0xfe) [label, start] = ['utf-16le', 2];
  else if (bytes[0] === 0xfe && bytes[1] === 0xff) [label, start] = ['utf-16be', 2];
  else if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) start = 3;
  try {
    return new TextDecoder(label, { fatal: true }).decode(bytes.subarray(start));
  } catch {
    throw new Error(BAD_ENCODING);
  }
}

/** The name without a final ".pages.zip" or else its last extension. */
export function titleFromName(name: string): string {
  const bare = name.replace(/\.pages\.zip$/i, '');
  if (bare !== name) return bare;
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function fountainTitle(text: string): string | null {
  // A title page is the block of "Key: value" lines before the first blank line.
  for (const line of text.split(/\r\n|\r|\n/)) {
    if (line.trim() === '') return null;
    const m = /^title:\s*(.*)$/i.exec(line);
    if (m) return m[1]!.trim() || null;
  }
  return null;
}

/** Reads a text draft, or fails with the words the review shows. */
export function readTextDraft(name: string, bytes: Uint8Array): TextDraft {
  if (bytes.length > MAX_DOCUMENT_BYTES) throw new Error(TOO_LARGE);
  const guide = guidance(name);
  if (guide) throw new Error(guide);
  const ext = extension(name);
  if (!TEXT_EXTENSIONS.has(ext)) throw new Error((DIRECT_EXTENSIONS as readonly string[]).includes(ext) ? NOT_YET_READ : UNKNOWN);
  const raw = decode(bytes);
  const text = raw.replace(/\r\n?/g, '\n');
  if (text.includes('\u0000')) throw new Error(BINARY);
  const paragraphs = text.split('\n').filter((l) => l.trim() !== '');
  if (paragraphs.length === 0) throw new Error(EMPTY);
  const fountain = ext === 'fountain' || ext === 'spmd';
  return {
    name,
    format: fountain ? 'Fountain' : ext === 'md' ? 'Markdown' : 'Plain Text',
    text: fountain ? raw : text,
    paragraphs,
    title: (fountain ? fountainTitle(raw) : null) ?? titleFromName(name),
  };
}

/** The script a draft becomes: Fountain unchanged, prose one paragraph a line. */
export function draftScript(draft: TextDraft): string {
  return draft.format === 'Fountain' ? draft.text : draft.paragraphs.join('\n\n') + '\n';
}

/** Whether a draft reads as a script rather than as notes. */
export function looksLikeScript(draft: TextDraft): boolean {
  return draft.format === 'Fountain';
}
