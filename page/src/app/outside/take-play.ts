// A play file changed on disk: it has other writers (another tool setting card fields, a sync,
// another device), so it is taken up whole at once, which keeps the board live and the expected
// hash of the next play-file write honest.
import { readPlayFile, type Loaded, type PlayFile } from '../../workspace/play-file';

export const PLAY_UNREADABLE = "This play's details changed and could not be read. Reopen the play to review the original file.";
/** Reads while a write of the page's own keeps overtaking the read; only the disk can say which is newer. */
const MAX_READS = 5;

export interface PlayTakePort {
  read(rel: string): Promise<{ content: string; hash: string }>;
  /** The play held now, and its file's play-relative path. */
  held(): Loaded<PlayFile> | null;
  path(): string | null;
  /** Hold the play read from disk: its binder, the open script's cards and rows follow it. */
  hold(loaded: Loaded<PlayFile>, readOnly: boolean): void | Promise<void>;
  /** The play file cannot be read any more: the play becomes read-only and says so. */
  unreadable(): void;
}

export async function takePlayFromDisk(port: PlayTakePort, playPath: string): Promise<void> {
  for (let reads = 0; reads < MAX_READS; reads++) {
    const held = port.held();
    const read = await readPlayFile(port, playPath);
    if (port.path() !== playPath) return;
    if (port.held() !== held) continue;
    if (read.status !== 'valid' && read.status !== 'unsupported') {
      // The play file on disk is never rewritten from here.
      port.unreadable();
      return;
    }
    if (held !== null && read.hash === held.hash) return;
    await port.hold({ data: read.data, hash: read.hash }, read.status === 'unsupported');
    return;
  }
}
