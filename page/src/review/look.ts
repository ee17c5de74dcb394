// Which look of a comparison the writer chose, and which comparison a file gets.

export type ChangesLook = 'page' | 'lines';

export const LOOK_KEY = 'vorlandine.changes.look';

/** The few calls of the page's local storage a look needs; given, so this stays pure. */
export interface LookStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** "lines" means Line by Line; anything else, or storage that cannot be read, On the Page. */
export function readLook(store: LookStore | null | undefined): ChangesLook {
  try {
    return store?.getItem(LOOK_KEY) === 'lines' ? 'lines' : 'page';
  } catch {
    return 'page';
  }
}

/** A chrome preference: a failed store is ignored. */
export function writeLook(store: LookStore | null | undefined, look: ChangesLook): void {
  try {
    store?.setItem(LOOK_KEY, look);
  } catch {
    // The look is only a preference.
  }
}

export function isScriptPath(path: string): boolean {
  return /\.fountain$/i.test(path);
}

export function isDocumentPath(path: string): boolean {
  return /\.(md|markdown)$/i.test(path);
}

export type ComparisonView = 'lines' | 'script' | 'document' | 'text';

/**
 * What a comparison draws: Line by Line when chosen; else a script's or a document's own page
 * when the shell hands in a drawer for it; else the plain text redline.
 */
export function comparisonView(look: ChangesLook, has: { script: boolean; scriptPage: boolean; document: boolean; documentPage: boolean }): ComparisonView {
  if (look === 'lines') return 'lines';
  if (has.script && has.scriptPage) return 'script';
  if (has.document && has.documentPage) return 'document';
  return 'text';
}
