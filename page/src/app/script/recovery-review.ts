// What to do with the words an earlier session left in recovery when a script opens: already in
// the file (delete them), newer than the file (keep in Versions and offer), or older (keep, say
// nothing). Nothing here ever throws a snapshot away before its words are kept somewhere else.
import { decodeSnapshot } from '../../storage/recovery-envelope';
import type { RecoveryFile } from '../../storage/records';

export interface RecoveryFacts {
  snapshotAtMs: number;
  /** None when the platform will not say (a file whose bytes are still in the cloud). */
  fileModifiedMs: number | null;
  sameContent: boolean;
}

export type RecoveryDecision = 'offer' | 'ignore' | 'delete';

export interface RecoveredWords {
  owner: string;
  words: string;
  savedAt: string;
  /** The pinned version holding the words; none when it could not be written. */
  versionName: string | null;
}

export interface RecoveryOffer extends RecoveredWords {
  playId: string;
  scriptId: string;
  title: string;
}

export interface ReviewIO {
  fileModifiedMs: number | null;
  sameContent(text: string): boolean;
  keep(text: string): Promise<string>;
  remove(owner: string): Promise<unknown>;
}

export function decideRecovery(facts: RecoveryFacts): RecoveryDecision {
  if (facts.sameContent) return 'delete';
  // A writer can say no to an offer, never yes to one not made.
  if (facts.fileModifiedMs === null) return 'offer';
  // Something wrote the script after the snapshot: it is not the latest word.
  return facts.snapshotAtMs > facts.fileModifiedMs ? 'offer' : 'ignore';
}

/** Nothing is offered over white space the app's own writing would change. */
export function sameScriptText(snapshot: string, file: string, canonical: (text: string) => string): boolean {
  if (snapshot === file) return true;
  try {
    return snapshot === canonical(file);
  } catch {
    return false;
  }
}

export async function reviewRecoveryFiles(files: readonly RecoveryFile[], io: ReviewIO): Promise<RecoveredWords[]> {
  const offers: RecoveredWords[] = [];
  for (const file of files) {
    const snapshot = decodeSnapshot(file.content);
    // Not one of this app's snapshots: left where it is.
    if (!snapshot) continue;
    const decision = decideRecovery({ snapshotAtMs: snapshot.savedAtMs, fileModifiedMs: io.fileModifiedMs, sameContent: io.sameContent(snapshot.content) });
    if (decision === 'delete') {
      await io.remove(file.owner).catch(() => undefined);
      continue;
    }
    let versionName: string | null;
    try {
      versionName = await io.keep(snapshot.content);
    } catch {
      versionName = null;
    }
    // A failed pin never authorises deleting its source.
    if (versionName !== null) await io.remove(file.owner).catch(() => undefined);
    if (decision === 'offer') {
      offers.push({ owner: file.owner, words: snapshot.content, savedAt: new Date(snapshot.savedAtMs).toISOString(), versionName });
    }
  }
  return offers.sort((a, b) => (a.savedAt < b.savedAt ? 1 : a.savedAt > b.savedAt ? -1 : 0));
}
