// A re-read of every file on screen, feeding the same decisions as a watcher event.
import { errorText } from './error-text';

export interface RevalidatedChange {
  relPath: string;
  hash: string | null;
  revalidated: true;
}

export type WriteState = (rel: string) => { sent: number; out: boolean };

const MISSING = /ENOENT|no such file|os error 2\)/i;

export async function revalidateFiles(
  paths: readonly string[],
  read: (path: string) => Promise<{ hash: string }>,
  emit: (change: RevalidatedChange) => void,
  current: () => boolean,
  writing: WriteState = () => ({ sent: 0, out: false }),
): Promise<void> {
  for (const relPath of new Set(paths)) {
    if (!current()) return;
    const before = writing(relPath);
    // That write answers with the hash it left; a change meanwhile meets its guarded check.
    if (before.out) continue;
    let hash: string | null;
    try {
      hash = (await read(relPath)).hash;
    } catch (error) {
      // Bytes not downloaded or a read error are "unavailable", never a deletion.
      if (!MISSING.test(errorText(error))) {
        if (!current()) return;
        continue;
      }
      hash = null;
    }
    if (!current()) return;
    const after = writing(relPath);
    // The file may already hold the page's own new bytes before the page knows it wrote them.
    if (after.out || after.sent !== before.sent) continue;
    emit({ relPath, hash, revalidated: true });
  }
}
