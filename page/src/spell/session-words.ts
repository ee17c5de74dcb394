// The words ignored with "Ignore Spelling": kept until the program restarts, shared by every
// script, never written anywhere.

let words: readonly string[] = [];
const listeners = new Set<() => void>();

export const ignoredWords = {
  get: (): readonly string[] => words,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  add(word: string): void {
    const w = word.trim();
    if (!w || words.some((x) => x.toLowerCase() === w.toLowerCase())) return;
    words = [...words, w];
    for (const l of [...listeners]) l();
  },
};
