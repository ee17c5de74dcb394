// Practice mode: the tutorials' practice play opened as if its folder were the Plays folder, with
// the same workspace, scopes and guarded writers as real work. Where the writer was is kept, so
// stopping puts them back; a copy of the practice becomes a new play in their own Plays folder
// and never consumes the practice.
import { errorText } from '../../storage/error-text';
import { samePath } from '../../storage/path-key';
import { ulid } from '../../storage/ulid';
import { capture, install, type PracticeSource } from '../../tutorial/copy-practice';
import { discoverPlays, scaffoldPlayAt } from '../../workspace/discovery';
import type { WorkspaceController } from './controller';

export type { PracticeSource };

export const PRACTICE_DIR = 'Practice Play';
export const PRACTICE_FORMAT = 'stage-us-modern';

export interface PracticeReturn {
  base: string | null;
  dir: string | null;
  script: string | null;
}

export interface PracticeCells {
  practicing: boolean;
  practiceRoot: string | null;
  practiceSession: string | null;
  practiceSource: PracticeSource | null;
  practiceReturn: PracticeReturn | null;
  returning: boolean;
}

export const NO_PRACTICE: PracticeCells = {
  practicing: false,
  practiceRoot: null,
  practiceSession: null,
  practiceSource: null,
  practiceReturn: null,
  returning: false,
};

export interface StartedPractice {
  id: string;
  dir: string;
  session?: string;
}

export const PRACTICE_NOT_OPENED = 'The practice folder could not be opened.';
export const PRACTICE_PLAY_MISSING = 'This practice could not be opened. Earlier files have not been changed; check Saved Practice.';
export const KEEP_NEEDS_PRACTICE = 'Open a practice and choose a Plays folder before keeping a copy.';
export const KEEP_NEEDS_SAVE = 'Save or resolve the pending edits before keeping a copy. Your practice stays here.';
export const COPY_IS_THERE = 'The copy is in your Plays folder.';
export const ORIGINAL_NOT_REOPENED = 'The original practice could not be reopened. It remains in Saved Practice.';
export const COPY_NOT_COMPLETED = 'The copy was not completed. The original practice is kept.';
export const PREVIOUS_PLAY_GONE = 'Your previous play is no longer available. Choose a play from the list.';

const practiceOf = (c: WorkspaceController): PracticeCells => ({
  practicing: c.st.practicing,
  practiceRoot: c.st.practiceRoot,
  practiceSession: c.st.practiceSession,
  practiceSource: c.st.practiceSource,
  practiceReturn: c.st.practiceReturn,
  returning: c.st.returning,
});

/** Called by every opening of a Plays folder: another folder than the practice's ends practice. */
export function folderOpened(c: WorkspaceController, root: string): void {
  if (!c.st.practicing || c.st.returning) return;
  if (c.st.practiceRoot !== null && samePath(root, c.st.practiceRoot)) return;
  c.set({ practicing: false, practiceReturn: null, practiceSource: null, practiceRoot: null, practiceSession: null });
}

/** Whether an opened folder may be remembered as the last Plays folder. */
export function remembersFolder(c: WorkspaceController): boolean {
  return !c.st.practicing || c.st.returning;
}

/** The practice root (a session's folder, or the older tutorials folder) opened as the Plays folder. */
export async function openPracticeRoot(c: WorkspaceController, session: string | null, create: boolean): Promise<boolean> {
  const root = session !== null ? await c.client.tutorials.session(session, create) : await c.client.tutorials.root();
  const prior = practiceOf(c);
  const base: Partial<PracticeCells> = prior.practicing
    ? {}
    : { practiceReturn: { base: c.st.vaultRoot, dir: c.st.mode === 'workspace' ? (c.st.open?.dir ?? null) : null, script: c.session.openPath } };
  c.set({ ...base, practiceRoot: root, practiceSession: session, practicing: true });
  let opened = false;
  try {
    if (!(await c.openAny(root))) {
      c.set(prior);
      return false;
    }
    opened = true;
    if (c.st.vaultRoot === null || !samePath(c.st.vaultRoot, root)) throw PRACTICE_NOT_OPENED;
    c.set({ practiceSource: null });
    return true;
  } catch (e) {
    if (!opened) c.set(prior);
    throw e;
  }
}

/** Starts a new practice play, or resumes the one in `resumeDir`; none when the writing in front would not let go. */
export async function startPracticeNow(
  c: WorkspaceController,
  title: string,
  script: string,
  resumeDir?: string,
  session?: string | null,
): Promise<StartedPractice | null> {
  const resuming = resumeDir !== undefined;
  const id = resuming ? (session ?? null) : ulid(c.now());
  if (!(await openPracticeRoot(c, id, !resuming))) return null;
  const dir = resumeDir ?? PRACTICE_DIR;
  if (!resuming) await scaffoldPlayAt(c.vault, dir, title, new Date(c.now()).toISOString(), script, PRACTICE_FORMAT, undefined);
  const plays = await discoverPlays(c.vault);
  c.set({ plays, mode: 'picker' });
  const play = plays.find((p) => p.dir === dir);
  if (!play) throw PRACTICE_PLAY_MISSING;
  await c.enterPlayNow(play);
  const open = c.st.open;
  if (c.st.mode !== 'workspace' || open === null || open.dir !== dir) return null;
  const source: PracticeSource = id !== null ? { session: id, dir } : { dir };
  c.set({ practiceSource: source });
  return { id: open.id, dir, ...(id !== null ? { session: id } : {}) };
}

/** A play entered from the practice root's own Plays screen (an older practice opened by browsing). */
export function enteredFromPracticeRoot(c: WorkspaceController, dir: string): void {
  if (!c.st.practicing || c.st.practiceRoot === null || c.st.vaultRoot === null || !samePath(c.st.vaultRoot, c.st.practiceRoot)) return;
  const session = c.st.practiceSession;
  c.set({ practiceSource: session === null || dir === PRACTICE_DIR ? { ...(session !== null ? { session } : {}), dir } : null });
}

/**
 * Back where the writer was when practice began: their play and script, their Plays screen, or the
 * Welcome screen. `intoPlay` false stops at their Plays folder, for a caller that opens another play.
 */
export async function stopPracticeNow(c: WorkspaceController, intoPlay = true): Promise<boolean> {
  if (!c.st.practicing) return true;
  const back = c.st.practiceReturn;
  if (back?.base) {
    c.set({ returning: true });
    try {
      if (!(await c.openAny(back.base))) return false;
      if (back.dir !== null && intoPlay) {
        const play = (await c.listPlays()).find((p) => p.dir === back.dir);
        if (play) await c.enterPlayNow(play, back.script);
        else c.set({ notice: PREVIOUS_PLAY_GONE });
      }
    } finally {
      c.set({ returning: false });
    }
  } else {
    if (!(await c.teardownWorkspace())) return false;
    c.set({ root: null, vaultRoot: null, plays: [], mode: 'picker', below: null });
  }
  c.set({ ...NO_PRACTICE });
  return true;
}

/** A copy of the open practice as a new play in the writer's Plays folder; the practice stays open. */
export async function keepPracticeNow(c: WorkspaceController, title: string): Promise<{ dir: string; base: string }> {
  const source = c.st.practiceSource;
  const base = c.st.practiceReturn?.base ?? null;
  const open = c.st.open;
  if (!c.st.practicing || source === null || base === null || open === null || c.st.readOnly || c.st.mode !== 'workspace') throw KEEP_NEEDS_PRACTICE;
  if (!(await c.teardownWorkspace(true))) throw KEEP_NEEDS_SAVE;
  let failure: string | null = null;
  let made: string | null = null;
  try {
    const captured = await capture(c.vault, open.file, () => ulid(c.now()));
    await c.vault.open(base, null);
    made = await install(c.vault, c.client.tutorials, source, title, captured);
  } catch (e) {
    failure = errorText(e);
  }
  let restartFailure: string | null = null;
  try {
    const restarted = await startPracticeNow(c, 'Practice Play', '', source.dir, source.session ?? null);
    if (restarted === null) restartFailure = ORIGINAL_NOT_REOPENED;
  } catch (e) {
    restartFailure = errorText(e);
  }
  if (restartFailure !== null) throw [failure, made !== null ? COPY_IS_THERE : null, restartFailure].filter((s) => s !== null).join(' ');
  if (failure !== null) throw failure;
  if (made === null) throw COPY_NOT_COMPLETED;
  return { dir: made, base };
}

/** Leaves practice and opens the kept copy from the Plays folder it was kept in. */
export async function openPracticeCopyNow(c: WorkspaceController, copy: { dir: string; base: string }): Promise<boolean> {
  if (!(await stopPracticeNow(c, false))) return false;
  try {
    // The plays are listed from the Plays folder itself, never from inside a play left open there.
    if (c.st.open !== null || c.st.vaultRoot === null || !samePath(c.st.vaultRoot, copy.base)) {
      if (!(await c.openAny(copy.base))) return false;
    }
    const play = (await c.listPlays()).find((p) => p.dir === copy.dir);
    if (!play) return false;
    await c.enterPlayNow(play);
    return c.st.open !== null && c.st.open.dir === copy.dir;
  } catch (e) {
    c.say(errorText(e));
    return false;
  }
}

export function canKeepPractice(c: WorkspaceController): boolean {
  return c.st.practicing && c.st.practiceSource !== null && (c.st.practiceReturn?.base ?? null) !== null;
}

export function isPractice(c: WorkspaceController, playId: string | null): boolean {
  return (
    playId !== null &&
    c.st.practicing &&
    c.st.mode === 'workspace' &&
    c.st.open?.id === playId &&
    c.st.practiceRoot !== null &&
    c.st.vaultRoot !== null &&
    samePath(c.st.vaultRoot, c.st.practiceRoot)
  );
}
