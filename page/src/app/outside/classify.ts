// What a changed path is to the workspace, by its name alone: worth recording for review, able to
// change what the binder holds, or a play arriving on the Plays screen.
import { baseName } from '../../storage/path-key';
import { isPlayFileName } from '../../workspace/play-file';
import { ignoredFile } from '../../workspace/reconcile';

const REVIEWABLE = /\.(fountain|md|markdown|txt)$/i;
const PLAY_ARRIVING = /^[^/]+\/[^/]+\.vorlandine$/i;

const nameOf = (path: string) => baseName(path);

/** The program's own file and its bookkeeping are never listed for review. */
export function isReviewable(path: string): boolean {
  const name = nameOf(path);
  return !isPlayFileName(name) && !ignoredFile(name) && REVIEWABLE.test(name);
}

/** Anything else cannot change the binder, and walking the tree for it costs a folder scan. */
export function affectsBinder(path: string): boolean {
  const name = nameOf(path);
  return !isPlayFileName(name) && !ignoredFile(name);
}

/** A play file directly inside a play folder of the Plays folder. */
export function isPlayArriving(path: string): boolean {
  return PLAY_ARRIVING.test(path);
}
