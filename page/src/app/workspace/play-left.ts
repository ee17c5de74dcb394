// Where the play last entered lives, kept in the window's storage so a launch that walks back into
// it can open its folder as soon as the Plays folder is granted again, before the folder's plays
// are listed and read. Only a hint: which play to go back to is the settings' `lastPlay`, and the
// play file read there must be that play.
import type { KeyValueStorage } from '../../storage/settings';
import type { VaultPlay } from '../../workspace/discovery';

export const PLAY_LEFT_KEY = 'vorlandine.playLeft';

export interface PlayLeft {
  /** The Plays folder. */
  vault: string;
  id: string;
  /** The play's folder, inside the Plays folder. */
  dir: string;
  /** Its play file and the script it opens on, inside the play's folder. */
  file: string;
  script: string | null;
  /**
   * The Plays folder's plays as last listed, this one among them: the workspace counts and names
   * them (the formats in use, a format's plays before it goes to the Recycle Bin) while the
   * play's own folder is the one open and the Plays folder cannot be listed.
   */
  plays: VaultPlay[];
}

const text = (v: unknown): v is string => typeof v === 'string' && v !== '';
// A folder one step inside the Plays folder, as the Plays screen finds plays.
const oneStep = (v: unknown): v is string => text(v) && !/[/\\]/.test(v) && v !== '.' && v !== '..';

export function readPlayLeft(storage: KeyValueStorage | null): PlayLeft | null {
  try {
    const raw = storage?.getItem(PLAY_LEFT_KEY);
    if (!raw) return null;
    const o = JSON.parse(raw) as Record<string, unknown>;
    if (!text(o.vault) || !text(o.id) || !oneStep(o.dir) || !oneStep(o.file)) return null;
    const script = text(o.script) ? o.script : null;
    const plays = Array.isArray(o.plays) ? o.plays.filter(isRow) : [];
    return { vault: o.vault, id: o.id, dir: o.dir, file: o.file, script, plays };
  } catch {
    return null;
  }
}

function isRow(v: unknown): v is VaultPlay {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Record<string, unknown>;
  return oneStep(r.dir) && text(r.title) && text(r.id) && text(r.file);
}

/** The plays last listed with the row just read in place of its old one (or added). */
export function playsWith(plays: readonly VaultPlay[], row: VaultPlay): VaultPlay[] {
  const others = plays.filter((p) => p.dir !== row.dir && p.id !== row.id);
  const at = plays.findIndex((p) => p.dir === row.dir || p.id === row.id);
  if (at < 0) return [...others, row];
  return [...others.slice(0, at), row, ...others.slice(at)];
}

export function writePlayLeft(storage: KeyValueStorage | null, left: PlayLeft): void {
  try {
    const raw = JSON.stringify(left);
    if (storage?.getItem(PLAY_LEFT_KEY) === raw) return;
    storage?.setItem(PLAY_LEFT_KEY, raw);
  } catch {
    // Without it the launch takes the longer road.
  }
}
