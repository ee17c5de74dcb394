// One open material editor's buffer: what it shows, what was typed, what was last saved and the
// version its words are written on. It writes only when the writer changed something, but once
// there is a change it reaches the disk on every way of leaving; and a version arriving from
// elsewhere never replaces unsaved words.
import { reconstruct, split } from '../../materials/header';
import { AutosaveScheduler } from '../../storage/autosave';
import type { TimerHandle, TimerHost } from '../../storage/timers';
import type { BufferLease, MaterialBuffer, ParkedWords } from './buffers';

export const MATERIAL_AUTOSAVE = Object.freeze({ debounceMs: 400, maxWaitMs: 2000 });
export const SAVED_SHOWN_MS = 1600;

export type DraftStatus = 'clean' | 'dirty' | 'saved';

export interface DraftOwner {
  /** Writes the file; resolves to false when nothing was written. */
  onSave(full: string, base: string): Promise<boolean>;
  onDirty?(dirty: boolean): void;
  onRegisterBuffer(buffer: MaterialBuffer): BufferLease;
}

interface Sending {
  full: string;
  base: string;
  done: Promise<boolean>;
}

export interface DraftOptions {
  /** The whole file is the body (the outline note's scratchpad): no header is split off or put back. */
  bodyOnly?: boolean;
}

export class MaterialDraft {
  /** The body shown. */
  body: string;
  /** The body as typed. */
  private latest: string;
  /** As last sent to or received from the disk. */
  private saved: string;
  /** The version of the file these words are written on. */
  private base: string;
  private sending: Sending | null = null;
  private state: DraftStatus = 'clean';
  private statusTimer: TimerHandle | null = null;
  private readonly autosave: AutosaveScheduler;
  private lease: BufferLease | null = null;
  private listeners = new Set<() => void>();
  private content: string;
  private resetSeen: number;

  constructor(
    private readonly owner: DraftOwner,
    content: string,
    reset: number,
    private readonly timers: TimerHost,
    private readonly options: DraftOptions = {},
  ) {
    this.content = content;
    this.resetSeen = reset;
    this.base = content;
    this.body = this.latest = this.saved = this.bodyOf(content);
    this.autosave = new AutosaveScheduler(MATERIAL_AUTOSAVE, () => void this.flush(), timers);
  }

  get status(): DraftStatus {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const l of [...this.listeners]) l();
  }

  private setStatus(status: DraftStatus): void {
    if (this.statusTimer !== null) this.timers.clear(this.statusTimer);
    this.statusTimer = null;
    this.state = status;
    if (status === 'saved') {
      this.statusTimer = this.timers.set(() => {
        this.statusTimer = null;
        if (this.state === 'saved') this.setStatus('clean');
      }, SAVED_SHOWN_MS);
    }
    this.changed();
  }

  private bodyOf(content: string): string {
    return this.options.bodyOnly ? content : split(content).body;
  }

  private full(body: string): string {
    return this.options.bodyOnly ? body : reconstruct(split(this.base).header, body);
  }

  /** Registers with the owner, taking words an earlier editor of this sheet left a moment ago. */
  register(): void {
    const buffer: MaterialBuffer = {
      flush: () => this.flush(),
      unsaved: () => this.words()?.full ?? null,
      words: () => this.words(),
      page: () => this.full(this.latest),
    };
    this.lease = this.owner.onRegisterBuffer(buffer);
    const taken = this.lease.take();
    if (taken) {
      this.body = this.latest = this.bodyOf(taken.full);
      this.saved = this.bodyOf(this.content);
      this.base = taken.base;
      const dirty = this.latest !== this.saved;
      this.setStatus(dirty ? 'dirty' : 'clean');
      this.owner.onDirty?.(dirty);
    }
  }

  words(): ParkedWords | null {
    if (this.latest !== this.saved) return { full: this.full(this.latest), base: this.base };
    if (this.sending) return { full: this.sending.full, base: this.sending.full };
    return null;
  }

  /** A change typed on the page or in the source box. */
  type(body: string): void {
    this.body = this.latest = body;
    this.setStatus('dirty');
    this.owner.onDirty?.(true);
    this.autosave.schedule();
  }

  /** The same function for every way out: the pause, blur, a mode switch, closing, hiding. */
  flush(): Promise<boolean> | undefined {
    this.autosave.cancel();
    if (this.latest === this.saved) return this.sending?.done;
    const full = this.full(this.latest);
    const previous = { saved: this.saved, base: this.base };
    const base = this.base;
    // Claimed before waiting: a second flush arriving during the write writes nothing.
    this.saved = this.latest;
    this.base = full;
    const done = this.owner.onSave(full, base);
    const sending: Sending = { full, base, done };
    this.sending = sending;
    void done.then(
      (ok) => this.settled(sending, ok, previous),
      () => this.settled(sending, false, previous),
    );
    return done;
  }

  private settled(sending: Sending, ok: boolean, previous: { saved: string; base: string }): void {
    if (this.sending === sending) this.sending = null;
    if (ok) {
      // "Saved" once the write has landed, not while it is on its way.
      const dirty = this.latest !== this.saved;
      if (!dirty && this.state === 'dirty') this.setStatus('saved');
      this.owner.onDirty?.(dirty);
      this.changed();
      return;
    }
    // Nothing was written: unless newer saves replaced them, the words are unsaved again.
    if (this.base === sending.full) {
      this.saved = previous.saved;
      this.base = previous.base;
    }
    this.setStatus('dirty');
    this.owner.onDirty?.(true);
  }

  /** A new version of the file arrived from the owner. */
  arrive(content: string, reset: number): void {
    const forced = reset !== this.resetSeen;
    this.resetSeen = reset;
    this.content = content;
    const arriving = this.bodyOf(content);
    const unsaved = this.latest !== this.saved;
    if (!forced && !this.sending && unsaved && arriving === this.latest) {
      // A save an earlier editor of this sheet sent has landed.
      this.saved = this.latest;
      this.base = content;
      this.setStatus('clean');
      this.owner.onDirty?.(false);
      return;
    }
    if (!forced && content === this.base) return;
    if (!forced && (unsaved || this.sending)) {
      // Only the header changed: the words go on top of the new header.
      if (arriving === this.bodyOf(this.base)) this.base = content;
      return;
    }
    this.body = this.latest = this.saved = arriving;
    this.base = content;
    this.setStatus('clean');
    this.owner.onDirty?.(false);
  }

  /** The editor goes away: a last write, and the words still unsaved go to the lease. */
  dispose(): void {
    this.autosave.cancel();
    if (this.statusTimer !== null) this.timers.clear(this.statusTimer);
    void this.flush();
    this.lease?.release(this.words());
    this.listeners.clear();
  }
}
