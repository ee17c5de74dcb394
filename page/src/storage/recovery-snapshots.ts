// Unsaved words put into the play's app data every five seconds, and taken away once they reach the disk.
import { setBackground, type TimerHandle, type TimerHost } from './timers';
import { ulid } from './ulid';
import { encodeSnapshot } from './recovery-envelope';

export { decodeSnapshot, encodeSnapshot, type RecoverySnapshot } from './recovery-envelope';

export const RECOVERY_INTERVAL_MS = 5000;

export interface RecoveryTarget {
  playId: string;
  scriptId: string;
  path: string;
}

export interface RecoveryIO {
  write(playId: string, scriptId: string, content: string, owner: string): Promise<unknown>;
  remove(playId: string, scriptId: string, owner: string): Promise<unknown>;
  release?(playId: string, scriptId: string, owner: string): Promise<unknown>;
}

/** One operation at a time, in order; a failure costs that operation, never the ones behind it. */
class Queue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(op: () => Promise<T>): Promise<T> {
    const next = this.tail.then(op, op);
    this.tail = next.catch(() => undefined);
    return next;
  }
  settle(): Promise<void> {
    return this.tail.then(() => undefined);
  }
}

const docKey = (playId: string, scriptId: string) => `${playId}/${scriptId}`;

export class RecoverySnapshots {
  private target: RecoveryTarget | null = null;
  private owner: string | null = null;
  private readonly owners = new Map<string, string>();
  private capture: () => string | null = () => null;
  private timer: TimerHandle | null = null;
  private written: string | null = null;
  private onDisk = false;
  private readonly queue = new Queue();

  constructor(
    private readonly io: RecoveryIO,
    private readonly timers: TimerHost,
    private readonly intervalMs = RECOVERY_INTERVAL_MS,
  ) {}

  /** Follows a document that just opened; nothing is written until it is dirty. */
  attach(target: RecoveryTarget, capture: () => string | null): void {
    this.detach();
    this.target = { ...target };
    this.owner = ulid(this.timers.now());
    this.owners.set(docKey(target.playId, target.scriptId), this.owner);
    this.capture = capture;
  }

  moved(path: string): void {
    if (this.target) this.target = { ...this.target, path };
  }

  /** The snapshot on disk now is the only home of words being replaced; later typing gets a new file. */
  keepAndContinue(): void {
    if (this.target) this.attach(this.target, this.capture);
  }

  /** Stops following; a snapshot on disk stays, which is its purpose. */
  detach(): void {
    const { target, owner } = this;
    const release = this.io.release?.bind(this.io);
    if (target && owner && release) void this.queue.run(() => release(target.playId, target.scriptId, owner)).catch(() => undefined);
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    this.target = null;
    this.owner = null;
    this.capture = () => null;
    this.written = null;
    this.onDisk = false;
  }

  /** An edit made the buffer dirty: the cadence runs until it is clean again. */
  dirty(): void {
    if (this.target && this.timer === null) this.timer = setBackground(this.timers, () => this.tick(), this.intervalMs);
  }

  /** The words of `script` (the followed one when omitted) are safe elsewhere. */
  saved(script?: { playId: string; scriptId: string }): Promise<void> {
    const whose = script ?? this.target;
    if (!whose) return this.queue.settle();
    const owner = this.owners.get(docKey(whose.playId, whose.scriptId));
    if (!owner) return this.queue.settle();
    const followed = this.target && this.target.playId === whose.playId && this.target.scriptId === whose.scriptId;
    if (followed) {
      if (!this.onDisk) return this.queue.settle();
      this.written = null;
      this.onDisk = false;
    }
    const { playId, scriptId } = whose;
    // A refused delete (the owner was released) leaves the snapshot for the review at the next open.
    return this.queue.run(() => this.io.remove(playId, scriptId, owner)).then(
      () => undefined,
      () => undefined,
    );
  }

  /** True when the words it took are in this owner's snapshot. */
  async writeNow(): Promise<boolean> {
    const { target, owner } = this;
    if (!target) return false;
    const text = this.capture();
    this.write(target, text);
    await this.queue.settle();
    return text !== null && this.owner === owner && this.written === text;
  }

  settle(): Promise<void> {
    return this.queue.settle();
  }

  private tick(): void {
    this.timer = null;
    if (!this.target) return;
    const text = this.capture();
    // Clean: the cadence stops until the next edit.
    if (text === null) return;
    this.timer = setBackground(this.timers, () => this.tick(), this.intervalMs);
    this.write(this.target, text);
  }

  private write(target: RecoveryTarget, text: string | null): void {
    const owner = this.owner;
    if (!owner || text === null || text === this.written) return;
    this.written = text;
    this.onDisk = true;
    const envelope = encodeSnapshot({ path: target.path, savedAtMs: this.timers.now(), content: text });
    void this.queue.run(() => this.io.write(target.playId, target.scriptId, envelope, owner)).catch(() => {
      // Not safe after all: the next tick tries again.
      if (this.owner === owner && this.written === text) this.written = null;
    });
  }
}

export interface RecoveryBuffer extends RecoveryTarget {
  key: string;
  content: string;
}

interface BufferEntry {
  snapshot: RecoverySnapshots;
  target: RecoveryTarget;
  content: string;
}

/** The recovery copies of every unsaved sheet and outline buffer, each under an owner of its own. */
export class BufferRecovery {
  private readonly entries = new Map<string, BufferEntry>();
  private timer: TimerHandle | null = null;
  private readonly queue = new Queue();

  constructor(
    private readonly io: RecoveryIO,
    private readonly capture: () => RecoveryBuffer[],
    private readonly clock: TimerHost,
  ) {}

  start(): void {
    if (this.timer !== null) return;
    this.timer = setBackground(this.clock, () => {
      this.timer = null;
      void this.captureNow().catch(() => undefined);
      this.start();
    }, RECOVERY_INTERVAL_MS);
  }

  /** True when every unsaved buffer's snapshot is written. */
  captureNow(): Promise<boolean> {
    const buffers = this.capture();
    return this.queue.run(() => this.captureAll(buffers));
  }

  detach(): Promise<void> {
    return this.queue.run(async () => {
      for (const entry of this.entries.values()) entry.snapshot.detach();
      await Promise.all([...this.entries.values()].map((e) => e.snapshot.settle()));
      this.entries.clear();
    });
  }

  stop(): Promise<void> {
    if (this.timer !== null) this.clock.clear(this.timer);
    this.timer = null;
    return this.detach();
  }

  settle(): Promise<void> {
    return this.queue.settle();
  }

  private async captureAll(buffers: RecoveryBuffer[]): Promise<boolean> {
    const seen = new Set<string>();
    for (const b of buffers) {
      if (seen.has(b.key)) throw new Error('duplicate recovery buffer key');
      seen.add(b.key);
    }
    const writes: Promise<boolean>[] = [];
    for (const b of buffers) {
      let entry = this.entries.get(b.key);
      if (entry && (entry.target.playId !== b.playId || entry.target.scriptId !== b.scriptId)) {
        entry.snapshot.detach();
        await entry.snapshot.settle();
        this.entries.delete(b.key);
        entry = undefined;
      }
      if (!entry) {
        const made: BufferEntry = {
          snapshot: new RecoverySnapshots(this.io, this.clock),
          target: { playId: b.playId, scriptId: b.scriptId, path: b.path },
          content: b.content,
        };
        made.snapshot.attach(made.target, () => made.content);
        this.entries.set(b.key, made);
        entry = made;
      }
      entry.content = b.content;
      entry.snapshot.moved(b.path);
      writes.push(entry.snapshot.writeNow());
    }
    const safe = (await Promise.all(writes)).every(Boolean);
    // Every replacement is captured before any obsolete snapshot goes.
    if (safe) {
      for (const [key, entry] of [...this.entries]) {
        if (seen.has(key)) continue;
        void entry.snapshot.saved();
        entry.snapshot.detach();
        await entry.snapshot.settle();
        this.entries.delete(key);
      }
    }
    return safe;
  }
}
