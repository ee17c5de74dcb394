// Reading in the background: one worker per document, ended after its answer, after 30 s or on
// cancel, so that no draft is ever parsed on the interface's thread and a hostile one stops even
// in the middle of a decompression.

import { assertDocumentSize } from './limits';
import type { ImportDocument } from './model';
import { partsToInflate } from './read';
import { inflateAhead, type RawInflate } from './zip';

export const READ_TIMEOUT_MS = 30_000;
export const CANNOT_START = 'The document reader could not start. Close Import and try again.';
export const TOO_SLOW = 'Reading took too long. Try exporting a smaller document or a Fountain copy.';
export const UNREADABLE = 'This document could not be read.';
export const CANCELLED = 'Import cancelled';

/** What the reader posts back. */
export type ReaderAnswer = { document: ImportDocument } | { error: string };

/** The little of a worker that a read needs. */
export interface ReaderWorker {
  postMessage(message: { name: string; bytes: Uint8Array }): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface ReaderEnvironment {
  startWorker(): ReaderWorker;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export interface AbortSignalLike {
  readonly aborted: boolean;
  addEventListener(type: 'abort', listener: () => void): void;
  removeEventListener(type: 'abort', listener: () => void): void;
}

export function abortError(): Error {
  const e = new Error(CANCELLED);
  e.name = 'AbortError';
  return e;
}

export const isAbort = (e: unknown) => e instanceof Error && e.name === 'AbortError';

export function analyze(name: string, bytes: Uint8Array, signal: AbortSignalLike | undefined, env: ReaderEnvironment): Promise<ImportDocument> {
  return new Promise((resolve, reject) => {
    assertDocumentSize(bytes.length);
    if (signal?.aborted) {
      reject(abortError());
      return;
    }
    let worker: ReaderWorker | null = null;
    let timer: unknown = null;
    let over = false;
    const end = (settle: () => void) => {
      if (over) return;
      over = true;
      signal?.removeEventListener('abort', onAbort);
      if (timer !== null) env.clearTimer(timer);
      try {
        worker?.terminate();
      } catch {
        // Already gone.
      }
      settle();
    };
    const onAbort = () => end(() => reject(abortError()));
    signal?.addEventListener('abort', onAbort);
    try {
      worker = env.startWorker();
      worker.onmessage = (event) => {
        const data = event.data as Partial<{ document: ImportDocument; error: unknown }> | null;
        if (data && data.document) end(() => resolve(data.document!));
        else if (data && typeof data.error === 'string') end(() => reject(new Error(data.error as string)));
        else end(() => reject(new Error(UNREADABLE)));
      };
      worker.onerror = () => end(() => reject(new Error(CANNOT_START)));
      timer = env.setTimer(() => end(() => reject(new Error(TOO_SLOW))), READ_TIMEOUT_MS);
      // A copy: the caller keeps its bytes as the original.
      worker.postMessage({ name, bytes: bytes.slice() });
    } catch {
      end(() => reject(new Error(CANNOT_START)));
    }
  });
}

/** The worker's side: one document, one answer. */
export function answer(read: (name: string, bytes: Uint8Array) => ImportDocument, data: unknown): ReaderAnswer {
  try {
    const { name, bytes } = data as { name: string; bytes: Uint8Array };
    return { document: read(name, bytes) };
  } catch (e) {
    return { error: e instanceof Error && e.message ? e.message : UNREADABLE };
  }
}

/**
 * The worker's side where the platform has an inflater of its own: the archive's parts are
 * inflated by it first, and whatever it could not do is read as before, with the same words.
 */
export async function answerInflating(
  read: (name: string, bytes: Uint8Array, ahead?: ReadonlyMap<string, Uint8Array>) => ImportDocument,
  data: unknown,
  inflate: RawInflate,
): Promise<ReaderAnswer> {
  let ahead: Map<string, Uint8Array> | undefined;
  try {
    const { name, bytes } = data as { name: string; bytes: Uint8Array };
    const parts = partsToInflate(name);
    if (parts && bytes instanceof Uint8Array) ahead = await inflateAhead(bytes, parts, inflate);
  } catch {
    ahead = undefined;
  }
  return answer((name, bytes) => read(name, bytes, ahead), data);
}

/**
 * Readers started ahead of their document: the next one waits, started, while the writer chooses
 * a file, so its start is off the reading's path. Each still serves one document.
 */
export function withSpare(env: ReaderEnvironment): ReaderEnvironment & { warm(): void; close(): void } {
  let spare: ReaderWorker | null = null;
  return {
    ...env,
    warm() {
      if (spare) return;
      try {
        spare = env.startWorker();
      } catch {
        spare = null;
      }
    },
    startWorker() {
      const w = spare ?? env.startWorker();
      spare = null;
      return w;
    },
    close() {
      spare?.terminate();
      spare = null;
    },
  };
}
