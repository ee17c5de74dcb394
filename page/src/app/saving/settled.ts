// What the engines, the sessions and the record agree on about saving and settling: a file's save
// status, what a settle of the script or a quit leaves, who takes an outside change to its own file,
// and the play's Changes store as far as a scope holds it. Below them all, so none looks up.
import type { SaveProblem } from '../../storage/save-refusal';

export type SaveStatus = 'idle' | 'dirty' | 'saving' | 'saved' | 'conflict' | 'unsaved';

export type ScriptSettlement =
  | { safe: true; message: string | SaveProblem | null }
  | { safe: false; title: string; why: 'not-kept' | 'still-changing'; recovered: boolean };

export interface QuitSettled {
  /** Names of the scripts and documents whose words could be kept nowhere. */
  lost: string[];
  problem: SaveProblem | null;
  /** Leaves word of what went into Versions; never rejects. */
  leave: () => Promise<void>;
}

/** A sheet's or the outline note's session: takes a change to its own file, with its own checks. */
export interface OutsideTaker {
  /** True when the path was its file; it applies its own dirty-buffer and hash checks. */
  onExternal?(path: string, hash: string | null, revalidated?: boolean): boolean | Promise<boolean>;
  /** The paths of its files on screen, read again when the window comes back. */
  paths?(): readonly string[];
}

/** The Changes store of a play, as far as the workspace holds it. */
export interface ChangesStoreLike {
  readonly playId: string;
}
