// The launch's decisions: whether to walk back into the play the writer left, and when the
// launch has arrived. Pure, so each rule is tested alone; the hook beside it runs them.
import { joinPath, samePath } from '../../storage/path-key';

/** How long a launch whose plays are listed may go without deciding before the Plays screen shows. */
export const LAUNCH_PATIENCE_MS = 8000;
/** How long a walk into a play waits for the play to be in place before showing it as it is. */
export const IN_PLACE_PATIENCE_MS = 10000;

export interface LaunchPlay {
  id: string;
  dir: string;
  title: string;
}

export type LaunchChoice = 'plays' | 'lastPlay';


/** The play whose folder is open, or null on the Plays folder itself or with a folder unknown. */
export function openPlay<P extends LaunchPlay>(root: string | null, vaultRoot: string | null, plays: readonly P[]): P | null {
  if (root === null || vaultRoot === null || samePath(root, vaultRoot)) return null;
  return plays.find((p) => samePath(joinPath(vaultRoot, p.dir), root)) ?? null;
}

/**
 * Keeps `lastPlay` on the play the writer is in; leaving for the Plays screen clears it only once
 * that screen has arrived, since the folder reopens for a few renders first.
 */
export function leftOff(open: string | null, left: string | null, mode: 'picker' | 'workspace', lastPlay: string | null): { left: string | null; lastPlay?: string | null } {
  if (open !== null) return lastPlay === open ? { left: open } : { left: open, lastPlay: open };
  if (left !== null && mode === 'picker') return lastPlay === null ? { left: null } : { left: null, lastPlay: null };
  return { left };
}

/** The play to walk into, when the writer asked for it and the folder reopened is the one it was in. */
export function launchPlay<P extends LaunchPlay>(
  openAtLaunch: LaunchChoice,
  lastPlay: string | null,
  vaultRoot: string | null,
  launchVault: string | null | undefined,
  plays: readonly P[],
): P | null {
  if (openAtLaunch !== 'lastPlay' || !lastPlay || !vaultRoot || !launchVault || !samePath(vaultRoot, launchVault)) return null;
  return plays.find((p) => p.id === lastPlay) ?? null;
}

export type LaunchStep = 'waiting' | 'decide' | 'arrived';

export function launchStep(s: {
  booted: boolean;
  practicing: boolean;
  playOpen: boolean;
  root: string | null;
  mode: 'picker' | 'workspace';
  vaultRoot: string | null;
  settingsLoaded: boolean;
  /** Undefined until `get_last_vault` has answered. */
  launchVault: string | null | undefined;
}): LaunchStep {
  if (s.practicing || s.playOpen) return 'arrived';
  if (!s.booted) return 'waiting';
  if (s.root === null) return 'arrived';
  if (s.mode === 'picker' && s.vaultRoot !== null && s.settingsLoaded && s.launchVault !== undefined) return 'decide';
  return 'waiting';
}
