// What outlives an error the writer saw: its code, never its sentence. The host holds the
// same list in the same order and refuses any other text.
export const ERROR_CODES = [
  'E-BOOT', 'E-FOLDER-OPEN', 'E-FOLDER-REFUSED', 'E-FOLDER-ACCESS', 'E-ICLOUD',
  'E-PLAY-OPEN', 'E-PLAY-MISSING', 'E-PLAY-CREATE', 'E-SAVE', 'E-SAVE-LOCKED',
  'E-SAVE-PERMISSION', 'E-SAVE-NOT-ALLOWED', 'E-SAVE-DISK-FULL', 'E-SAVE-READ-ONLY', 'E-SAVE-FOLDER-GONE',
  'E-SAVE-UNREACHABLE', 'E-CHANGED-ON-DISK', 'E-VERSIONS', 'E-BINDER', 'E-ACTION-STALE',
  'E-VAULT-READ', 'E-VAULT-PERMISSION', 'E-EXPORT-PDF', 'E-EXPORT-FONT', 'E-PRINT',
  'E-FORMAT-READ', 'E-FORMAT-IMPORT', 'E-FORMAT-EXPORT', 'E-FORMAT-SAVE', 'E-FORMAT-TRASH',
  'E-FORMATS-FOLDER', 'E-REVEAL', 'E-FINDER-OPEN', 'E-UPDATE-RESTART', 'E-WATCH',
  'E-WORKSPACE', 'E-OTHER',
] as const;

export type ErrorCode = (typeof ERROR_CODES)[number];

const isCode = (s: string): s is ErrorCode => (ERROR_CODES as readonly string[]).includes(s);
export const errorCodeOf = (s: string): ErrorCode | null => (isCode(s) ? s : null);
