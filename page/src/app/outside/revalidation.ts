// A watcher can fail or drop events, so the files on screen are read again whenever the window
// comes back and whenever the watcher reports its health; the judge hears what the reads found.
import { revalidateFiles, type RevalidatedChange, type WriteState } from '../../storage/revalidate';

export interface RevalidationPort {
  read(rel: string): Promise<{ hash: string }>;
  generation(): number;
  /** The open script, the play file, the outline note and every open sheet. */
  paths(): readonly string[];
  writing?: WriteState;
  judge(change: RevalidatedChange): void;
  /** Walks the folder into the binder. */
  walk(): Promise<void>;
}

export class Revalidation {
  private running: Promise<void> | null = null;
  private again = false;
  private stopped = false;

  constructor(private readonly port: RevalidationPort) {}

  /** One pass at a time; asked for while one runs, that one runs once more when it ends. */
  run(): Promise<void> {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    const run = (async () => {
      do {
        this.again = false;
        await this.pass();
      } while (this.again && !this.stopped);
    })().finally(() => {
      this.running = null;
    });
    this.running = run;
    return run;
  }

  /** Mounted again: passes may run. */
  resume(): void {
    this.stopped = false;
  }

  stop(): void {
    this.stopped = true;
    this.again = false;
  }

  private async pass(): Promise<void> {
    const p = this.port;
    const generation = p.generation();
    const current = () => !this.stopped && p.generation() === generation;
    try {
      await revalidateFiles(p.paths(), (rel) => p.read(rel), (change) => p.judge(change), current, p.writing);
      if (current()) await p.walk();
    } catch {
      // The next return to the window tries again.
    }
  }
}
