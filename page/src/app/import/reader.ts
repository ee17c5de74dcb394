// Drafts are read on a worker of their own, never on the page's thread.
import { analyze, withSpare, type ReaderEnvironment, type ReaderWorker } from '../../import/analyze';
import type { ImportDocument } from '../../import/model';

export const workerReader: ReaderEnvironment = {
  startWorker: () => new Worker(new URL('./reader.worker.ts', import.meta.url), { type: 'module' }) as unknown as ReaderWorker,
  setTimer: (fn, ms) => window.setTimeout(fn, ms),
  clearTimer: (h) => window.clearTimeout(h as number),
};

export type ReadDraft = (name: string, bytes: Uint8Array, signal: AbortSignal) => Promise<ImportDocument>;

export interface DraftReader {
  read: ReadDraft;
  /** Starts the reader of the next file while the writer chooses it. */
  warm(): void;
  close(): void;
}

/** One sheet's readers: each file gets a worker of its own, started before it is needed. */
export function sheetReader(): DraftReader {
  const env = withSpare(workerReader);
  return { read: (name, bytes, signal) => analyze(name, bytes, signal, env), warm: () => env.warm(), close: () => env.close() };
}
