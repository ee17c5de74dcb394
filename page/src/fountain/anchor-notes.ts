// The notes that anchor a scene's identity in the script: "id:" and a ULID. Comments and scenes
// both pass over them, so they belong to the play document itself.

// ULID alphabet: digits and capitals without I, L, O and U, matched in any case.
const ANCHOR_NOTE = /^\s*id:([0-9A-HJKMNP-TV-Z]{26})\s*$/i;

/** Whether a note is an embedded scene anchor: "id:" and a ULID, white space around allowed. */
export function isAnchorNoteText(text: string): boolean {
  return ANCHOR_NOTE.test(text);
}

/** The ULID of an anchor note in capitals, or null when the note is none. */
export function anchorNoteId(text: string): string | null {
  const m = ANCHOR_NOTE.exec(text);
  return m ? m[1]!.toUpperCase() : null;
}
