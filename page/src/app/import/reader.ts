// Drafts are read on a worker of their own, never on the page's thread.
import { analyze, type ReaderEnvironment, type ReaderWorker } from '../../import/analyze';
import type { ImportDocument } from '../../import/model';

export const workerReader: ReaderEnvironment = {
  startWorker: () => new Worker(new URL('./reader.worker.ts', import.meta.url), { type: 'module' }) as unknown as ReaderWorker,
  setTimer: (fn, ms) => window.setTimeout(fn, ms),
  clearTimer: (h) => window.clearTimeout(h as number),
};

export type ReadDraft = (name: string, bytes: Uint8Array, signal: AbortSignal) => Promise<ImportDocument>;

export const readInWorker: ReadDraft = (name, bytes, signal) => analyze(name, bytes, signal, workerReader);
