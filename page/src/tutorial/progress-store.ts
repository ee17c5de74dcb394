// The tutorial progress kept in step with its file: read once, then every change written whole,
// one after another, each under the hash the one before produced. A refused write stops writing
// until the writer reloads or resets, so no window silently replaces what another wrote.
import { decodeProgress, emptyState, encodeProgress, resetProgress, type TutorialState } from './model';

export interface ProgressHost {
  read(): Promise<{ content: string | null; hash: string }>;
  write(content: string, expected: string, preserve?: boolean): Promise<string>;
}

export const KEPT_APART = ' Your practice files are kept separately.';

const textOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class ProgressStore {
  state: TutorialState = emptyState();
  /** The hash last read or written; while null nothing is written. */
  hash: string | null = null;
  ready = false;
  progressError: string | null = null;
  private queue: Promise<void> = Promise.resolve();

  constructor(
    private readonly host: ProgressHost,
    private readonly changed: () => void = () => undefined,
  ) {}

  /** The first read; a failure leaves the empty state, writing nothing. */
  async load(): Promise<void> {
    try {
      const read = await this.host.read();
      this.state = decodeProgress(read.content);
      this.hash = read.hash;
    } catch (e) {
      this.progressError = textOf(e);
    }
    this.ready = true;
    this.changed();
  }

  /** Applies the edit to the newest state at once and queues its write. */
  checkpoint(edit: (s: TutorialState) => TutorialState): TutorialState {
    this.state = edit(this.state);
    const text = encodeProgress(this.state);
    this.changed();
    this.queue = this.queue.then(async () => {
      if (this.hash === null) return;
      try {
        this.hash = await this.host.write(text, this.hash);
      } catch (e) {
        this.hash = null;
        this.progressError = textOf(e) + KEPT_APART;
        this.changed();
      }
    });
    return this.state;
  }

  /** Resolves once every queued write has ended. */
  settled(): Promise<void> {
    return this.queue;
  }

  /** Reads the file again and writes from it on; a text that cannot be read throws its sentence. */
  async reload(): Promise<void> {
    await this.settled();
    const read = await this.host.read();
    this.state = decodeProgress(read.content);
    this.hash = read.hash;
    this.progressError = null;
    this.changed();
  }

  /** Clears the marks, keeping a copy of the file as it was; an unreadable file is reset from the state on screen. */
  async reset(): Promise<void> {
    await this.settled();
    const read = await this.host.read();
    let base: TutorialState;
    try {
      base = decodeProgress(read.content);
    } catch {
      base = this.state;
    }
    const next = resetProgress(base);
    this.hash = await this.host.write(encodeProgress(next), read.hash, true);
    this.state = next;
    this.progressError = null;
    this.changed();
  }
}
