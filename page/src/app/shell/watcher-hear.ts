// What the status bar makes of the watcher's health reports: a folder just opened
// starts silently; anything else that is not "watching" is shown and said once.

export type WatchStatus = 'watching' | 'restarting' | 'unavailable';

export interface Heard {
  /** The folder has been watched at least once since it was opened. */
  readonly watched: boolean;
  /** "Checking" was said and "up to date" is owed. */
  readonly said: boolean;
}

export const FRESH: Heard = { watched: false, said: false };
export const START_GRACE_MS = 2000;
export const WATCHER_POLL_MS = 15000;

export const CHECKING_SAID = 'Checking file changes. Vorlandine is reconnecting to this folder.';
export const UP_TO_DATE_SAID = 'File changes are up to date.';
export const CHIP_TEXT = 'Checking file changes…';
export const CHIP_TOOLTIP = 'Vorlandine is reconnecting to this folder. It also checks open files when you return to the app.';

export interface Hearing {
  readonly heard: Heard;
  /** Whether the report is shown (a start within its grace is not). */
  readonly show: boolean;
  /** Words to say aloud, if any. */
  readonly say: string | null;
  /** Ask the state again after this many milliseconds (the rest of the grace), if set. */
  readonly askAgainInMs: number | null;
}

export function hear(was: Heard, status: WatchStatus | null, ms: number): Hearing {
  if (status === 'restarting' && !was.watched && ms < START_GRACE_MS)
    return { heard: was, show: false, say: null, askAgainInMs: START_GRACE_MS - ms };
  if (status === null || status === 'watching')
    return {
      heard: { watched: was.watched || status === 'watching', said: false },
      show: true,
      say: was.said ? UP_TO_DATE_SAID : null,
      askAgainInMs: null,
    };
  return { heard: { watched: was.watched, said: true }, show: true, say: was.said ? null : CHECKING_SAID, askAgainInMs: null };
}
