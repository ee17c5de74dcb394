// The shell's queue of import requests: each waits its turn for the one review sheet, and the
// caller of `begin` hears back only when its own sheet has closed.

/** A file the page was given, or the absolute path of a file opened from outside. */
export type ImportSource = File | string;

export interface ImportRequest {
  id: number;
  sources: ImportSource[];
  /** The open play's title when the import goes into it; absent makes new plays. */
  play?: string;
  parentId: string | null;
  /** The title of the binder folder `parentId`, shown in the sheet. */
  folder?: string;
}

export interface ImportRefusal {
  title: string;
  detail: string;
}

export const MAX_IMPORT_FILES = 20;

export const NO_PLAYS_FOLDER: ImportRefusal = {
  title: 'Choose where your plays live first',
  detail: 'Then use Import a Draft to bring your writing here.',
};
export const TOO_MANY_FILES: ImportRefusal = {
  title: `Choose up to ${MAX_IMPORT_FILES} files at a time`,
  detail: 'Each file is reviewed before it becomes a separate play.',
};

export function sourceName(source: ImportSource): string {
  if (typeof source !== 'string') return source.name;
  const cut = Math.max(source.lastIndexOf('/'), source.lastIndexOf('\\'));
  return source.slice(cut + 1);
}

interface Waiting {
  request: ImportRequest;
  done: () => void;
}

export class ImportQueue {
  private waiting: Waiting[] = [];
  private nextId = 1;
  private listeners = new Set<() => void>();

  constructor(private readonly refuse: (why: ImportRefusal) => void) {}

  /** The request shown in the review sheet, or none. */
  head(): ImportRequest | null {
    return this.waiting[0]?.request ?? null;
  }

  /** Requests behind the one shown. */
  behind(): number {
    return Math.max(0, this.waiting.length - 1);
  }

  /**
   * Queues an import; settles when its sheet closes, or at once when it is refused (said once,
   * through `refuse`). `hasPlaysFolder` is read at the call: an import needs somewhere to land.
   */
  begin(sources: readonly ImportSource[], where: { hasPlaysFolder: boolean; play?: string; parentId?: string | null; folder?: string }): Promise<void> {
    if (!where.hasPlaysFolder) {
      this.refuse(NO_PLAYS_FOLDER);
      return Promise.resolve();
    }
    if (sources.length > MAX_IMPORT_FILES) {
      this.refuse(TOO_MANY_FILES);
      return Promise.resolve();
    }
    const request: ImportRequest = {
      id: this.nextId++,
      sources: [...sources],
      parentId: where.parentId ?? null,
      ...(where.play !== undefined ? { play: where.play } : {}),
      ...(where.folder !== undefined ? { folder: where.folder } : {}),
    };
    return new Promise((done) => {
      this.waiting.push({ request, done });
      this.changed();
    });
  }

  /** The sheet of request `id` closed: it completes, and the next one is shown. A stale id does nothing. */
  close(id: number): void {
    const at = this.waiting.findIndex((w) => w.request.id === id);
    if (at < 0) return;
    const [gone] = this.waiting.splice(at, 1);
    this.changed();
    gone!.done();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const l of [...this.listeners]) l();
  }
}
