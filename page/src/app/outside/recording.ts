// The review floor: every outside change to a reviewable file of the play is recorded in the
// Changes ledger with the text the writer last saw, before anything decides what to do with it.
// Never gates anything; a failure records nothing.
import type { ChangesStore, LedgerEntry } from '../../review/ledger';
import { pathKey } from '../../storage/path-key';
import { recordOutsideChange } from './changes-store';
import { isReviewable } from './classify';

interface Recording {
  /** What this change left once its read answered: the file's text, or none. */
  left: Promise<string | null>;
  /** Settles when this change's entry has been written, or failed to be. */
  done: Promise<void>;
}

// For the window's life; each entry removes itself. Keyed by play and path key, so a change heard
// while the one before it is still being recorded begins from what that one left.
const recordings = new Map<string, Recording>();

/** Changes of files still being recorded; for tests. */
export const recordingsOut = () => recordings.size;

export interface FloorPort {
  read(rel: string): Promise<{ content: string; hash: string }>;
  now(): number;
  generation(): number;
  /** An entry that came back, for the open ledger; dropped when the workspace moved on. */
  recorded(entry: LedgerEntry): void;
}

/** Starts recording; answers when it is done, for callers that care (the judge does not wait). */
export function recordArrival(port: FloorPort, store: ChangesStore | null, path: string, hash: string | null): Promise<void> {
  if (store === null || hash === null || !isReviewable(path)) return Promise.resolve();
  const heard = new Date(port.now()).toISOString();
  const generation = port.generation();
  // Read now, before the reload this change may cause writes the new text as the baseline.
  const baseline = store.readBaseline(path);
  baseline.catch(() => undefined);
  const key = `${store.playId}\n${pathKey(path)}`;
  const prior = recordings.get(key);
  let leave!: (text: string | null) => void;
  const left = new Promise<string | null>((resolve) => (leave = resolve));
  const mine: Recording = { left, done: Promise.resolve() };
  recordings.set(key, mine);
  mine.done = (async () => {
    try {
      const began = prior ? ((await prior.left) ?? (await baseline)) : await baseline;
      let read: { content: string; hash: string } | null = null;
      try {
        read = await port.read(path);
      } catch {
        read = null;
      }
      // Only the bytes this event was about count; what replaced them has an event of its own.
      const content = read !== null && read.hash === hash ? read.content : null;
      leave(content);
      if (content === null) return;
      // The one before must have written its baseline first, so the last word is this one's.
      if (prior) await prior.done;
      const entry = await recordOutsideChange(store, { path, after: content, afterHash: hash, nowIso: heard, before: Promise.resolve(began) });
      if (entry !== null && port.generation() === generation) port.recorded(entry);
    } catch {
      // Nothing recorded, nothing gated.
    } finally {
      leave(null);
      if (recordings.get(key) === mine) recordings.delete(key);
    }
  })();
  return mine.done;
}
