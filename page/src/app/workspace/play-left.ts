// Where the play last entered lives, kept in the window's storage so a launch that walks back into
// it can open its folder as soon as the Plays folder is granted again, before the folder's plays
// are listed and read. Only a hint: which play to go back to is the settings' `lastPlay`, and the
// play file read there must be that play.
import { samePath } from '../../storage/path-key';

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
}

const text = (v: unknown): v is string => typeof v === 'string' && v !== '';
// A folder one step inside the Plays folder, as the Plays screen finds plays.
const oneStep = (v: unknown): v is string => text(v) && !/[/\\]/.test(v) && v !== '.' && v !== '..';

export function readPlayLeft(storage: Storage | null): PlayLeft | null {
  try {
    const raw = storage?.getItem(PLAY_LEFT_KEY);
    if (!raw) return null;
    const o = JSON.parse(raw) as Record<string, unknown>;
    if (!text(o.vault) || !text(o.id) || !oneStep(o.dir) || !oneStep(o.file)) return null;
    const script = text(o.script) ? o.script : null;
    return { vault: o.vault, id: o.id, dir: o.dir, file: o.file, script };
  } catch {
    return null;
  }
}

export function writePlayLeft(storage: Storage | null, left: PlayLeft): void {
  try {
    const was = readPlayLeft(storage);
    if (was && samePath(was.vault, left.vault) && was.id === left.id && was.dir === left.dir && was.file === left.file && was.script === left.script) return;
    storage?.setItem(PLAY_LEFT_KEY, JSON.stringify(left));
  } catch {
    // Without it the launch takes the longer road.
  }
}
