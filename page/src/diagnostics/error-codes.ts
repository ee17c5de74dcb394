// The error codes as the page's diagnostics name them, and the code of a workspace sentence.
import { ERROR_CODES, errorCodeOf, type ErrorCode } from '../storage/error-codes';

export { ERROR_CODES, errorCodeOf, type ErrorCode };

// The workspace raises its errors as sentences from many places; its toasts find their code here.
// The first row that matches decides.
const WORKSPACE_PHRASES: readonly (readonly [(s: string) => boolean, ErrorCode])[] = [
  [(s) => /^(PDF export failed:|Printing failed:)[\s\S]*\bfont\b/i.test(s), 'E-EXPORT-FONT'],
  [(s) => /^PDF export failed/i.test(s) || /script open to export/i.test(s), 'E-EXPORT-PDF'],
  [(s) => /^Printing failed/i.test(s) || /script open to print/i.test(s), 'E-PRINT'],
  [(s) => /^(\.docx|\.odt) export failed/i.test(s), 'E-OTHER'],
  [
    (s) =>
      [
        'Choose the folder that holds your plays',
        "Choose a folder that isn't inside a play",
        'Choose a folder only one of them keeps',
        'Choose the Plays folder itself',
      ].some((p) => s.includes(p)),
    'E-FOLDER-REFUSED',
  ],
  [(s) => s.includes("iCloud Drive isn't available"), 'E-ICLOUD'],
  [(s) => /changed on disk|changed again|changed since this entry|two versions of this sheet/i.test(s), 'E-CHANGED-ON-DISK'],
  [(s) => s.includes("couldn't be kept in Versions") || s.includes("can't be read here"), 'E-VERSIONS'],
  [(s) => s.includes("couldn't be saved") || s.includes('was still changing') || /typed in .* couldn't be kept/.test(s), 'E-SAVE'],
  [(s) => ['binder operation failed', 'file move needs recovery', 'file move needs to finish'].some((p) => s.includes(p)), 'E-BINDER'],
  [
    (s) =>
      /opened before .* so nothing was/.test(s) ||
      s.includes("in a play that isn't open any more") ||
      s.includes('changed while that change was being saved'),
    'E-ACTION-STALE',
  ],
  [(s) => ['could not be opened', 'has no script yet', "play's details changed and could not be read"].some((p) => s.includes(p)), 'E-PLAY-OPEN'],
  [
    (s) => ["isn't in your Plays folder any more", "isn't your Plays folder now", "isn't showing on the Plays screen"].some((p) => s.includes(p)),
    'E-PLAY-MISSING',
  ],
  [(s) => s.includes('is already there'), 'E-PLAY-CREATE'],
  [(s) => s.includes('was not chosen or opened'), 'E-FOLDER-OPEN'],
  [(s) => s.includes("couldn't watch the folder"), 'E-WATCH'],
  [(s) => /permission denied|operation not permitted|os error (1|13)(?![A-Za-z0-9_])/i.test(s), 'E-VAULT-PERMISSION'],
  [(s) => /no such file|not found|ENOENT|not where it was|os error 2(?![A-Za-z0-9_])/i.test(s), 'E-VAULT-READ'],
];

export function workspaceErrorCode(message: string): ErrorCode {
  for (const [matches, code] of WORKSPACE_PHRASES) if (matches(message)) return code;
  return 'E-WORKSPACE';
}
