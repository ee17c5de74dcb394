// When a writer's own saves leave a version: the first of a session, then one per five-minute
// bucket, and one more when the saves go quiet, so each sitting ends on what was written.
import type { TimerHandle, TimerHost } from './timers';

/** Why a version is asked for; all but "save", "pre-reload", "pre-restore" and "pre-apply" are pinned in the ring. */
export type VersionReason =
  | 'save'
  | 'collision'
  | 'pre-reload'
  | 'pre-reload-at-banner'
  | 'pre-keep'
  | 'pre-restore'
  | 'pre-apply'
  | 'recovery';

export const SAVE_BUCKET_MS = 300_000;
export const SAVE_QUIET_MS = 120_000;

export class SnapshotPolicy {
  private readonly last = new Map<string, number>();

  constructor(
    private readonly bucketMs: number = SAVE_BUCKET_MS,
    private readonly now: () => number = Date.now,
  ) {}

  shouldSnapshot(id: string): boolean {
    const at = this.last.get(id);
    return at === undefined || this.now() - at >= this.bucketMs;
  }
  record(id: string): void {
    this.last.set(id, this.now());
  }
  reset(id: string): void {
    this.last.delete(id);
  }
}

export type TakeVersion = (playId: string, id: string, content: string, ext: string) => Promise<unknown>;

interface Held {
  playId: string;
  content: string;
  ext: string;
  timer: TimerHandle;
}

export class WritingVersions {
  private readonly policy: SnapshotPolicy;
  private readonly held = new Map<string, Held>();
  private readonly lastLanded = new Map<string, string>();

  constructor(
    private readonly take: TakeVersion,
    bucketMs: number,
    private readonly quietMs: number,
    now: () => number,
    private readonly timers: TimerHost,
  ) {
    this.policy = new SnapshotPolicy(bucketMs, now);
  }

  /** A save of `content` landed; `before` is what the file held before it, when known. */
  landed(playId: string, id: string, content: string, ext: string, before?: string | null): Promise<void> {
    const waiting = this.held.get(id);
    if (waiting) {
      this.timers.clear(waiting.timer);
      this.held.delete(id);
    }
    const seen = this.lastLanded.get(id);
    this.lastLanded.set(id, content);
    // The first save since opening or since a change from outside: where the writer's changes start.
    const start = typeof before === 'string' && before !== content && before !== seen ? before : null;
    if (start !== null || this.policy.shouldSnapshot(id)) {
      this.policy.record(id);
      if (start === null) return this.keep(playId, id, content, ext);
      return this.keep(playId, id, start, ext).then(() => this.keep(playId, id, content, ext));
    }
    const timer = this.timers.set(() => void this.keepHeld(id), this.quietMs);
    this.held.set(id, { playId, content, ext, timer });
    return Promise.resolve();
  }

  /** Keeps what is held for `id`, or for every document. */
  flush(id?: string): Promise<void> {
    const ids = id === undefined ? [...this.held.keys()] : [id];
    return Promise.all(ids.map((each) => this.keepHeld(each))).then(() => undefined);
  }

  /** A new session of `id`: what is held is kept, and its next save keeps a version. */
  reset(id: string): Promise<void> {
    const kept = this.keepHeld(id);
    this.policy.reset(id);
    this.lastLanded.delete(id);
    return kept;
  }

  private keepHeld(id: string): Promise<void> {
    const entry = this.held.get(id);
    if (!entry) return Promise.resolve();
    this.timers.clear(entry.timer);
    this.held.delete(id);
    this.policy.record(id);
    return this.keep(entry.playId, id, entry.content, entry.ext);
  }

  // A failed "save" version is ignored; a later bucket or the quiet timer tries with newer words.
  private keep(playId: string, id: string, content: string, ext: string): Promise<void> {
    return Promise.resolve()
      .then(() => this.take(playId, id, content, ext))
      .then(
        () => undefined,
        () => undefined,
      );
  }
}

/** The workspace's call: nothing with no play open. */
export function keepWritingVersion(
  versions: WritingVersions,
  openPlayId: string | null,
  id: string,
  content: string,
  ext: string,
  before?: string | null,
): Promise<void> {
  if (openPlayId === null) return Promise.resolve();
  return versions.landed(openPlayId, id, content, ext, before);
}
