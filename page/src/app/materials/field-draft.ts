// A field over a value the store owns (a scene's synopsis, a card's board note): it follows the
// store until the writer types in it, then keeps the typed text; clicking in and out writes nothing.
import { useCallback, useRef, useState } from 'react';

/** The text to write on leaving: the draft when it was edited and differs from the store's value. */
export function draftToCommit(draft: string, edited: boolean, stored: string): string | null {
  return edited && draft !== stored ? draft : null;
}

export interface FieldDraft {
  draft: string;
  change(text: string): void;
  /** On leaving the field: the text to write, or null when the writer typed nothing new. */
  take(): string | null;
}

export function useFieldDraft(stored: string): FieldDraft {
  const [typed, setTyped] = useState<string | null>(null);
  const edited = useRef<string | null>(null);
  const change = useCallback((text: string) => {
    edited.current = text;
    setTyped(text);
  }, []);
  const take = useCallback(() => {
    const text = edited.current;
    const out = draftToCommit(text ?? stored, text !== null, stored);
    edited.current = null;
    // With nothing to write the field goes back to the store's value; with a write it shows the
    // typed text until the store catches up.
    if (out === null) setTyped(null);
    return out;
  }, [stored]);
  const draft = typed ?? stored;
  return { draft, change, take };
}
