// The contract between an open editor's buffer and the store that owns its document: what the
// store may ask of a buffer, and the lease that hands words from a leaving editor to the next.

export interface ParkedWords {
  /** The whole file as the words would write it (for the outline note, its body). */
  full: string;
  /** The version they are written on; a save still on its way counts as that version. */
  base: string;
}

export interface MaterialBuffer {
  /** Write now, if anything is unsaved. */
  flush(): Promise<unknown> | void;
  /** The whole file as this buffer would write it while it holds unsaved words, else null. */
  unsaved(): string | null;
  words(): ParkedWords | null;
  /** The whole file as the page shows it, unsaved or not. */
  page(): string;
}

export interface BufferLease {
  /** Words an earlier editor of the same file left unsaved, handed to one editor only. */
  take(): ParkedWords | null;
  /** Words this editor still holds unsaved, kept for the next editor. */
  release(words: ParkedWords | null): void;
}

/** Every buffer's unsaved text and every parked one, distinct, never `except`. */
export function unsavedTexts(buffers: Iterable<MaterialBuffer>, parked: readonly ParkedWords[], except: string | null): string[] {
  const out: string[] = [];
  const add = (t: string | null) => {
    if (t !== null && t !== except && !out.includes(t)) out.push(t);
  };
  for (const b of buffers) add(b.unsaved());
  for (const p of parked) add(p.full);
  return out;
}

export const quoted = (text: string) => `\u201C${text}\u201D`;
