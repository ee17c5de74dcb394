// Files the system shell opened with the program, routed one at a time in the order they came, so
// two files opened together never race for the open Plays folder. Nothing opened is moved or changed.
import { baseName } from '../../storage/path-key';
import type { OpenedFacts } from '../../storage/records';
import { classifyOpened, inPlaysFolder, type PlayLocation } from '../../workspace/routes';

export interface OpenRequest {
  kind: 'adopt-folder';
  playTitle: string;
  playsFolder: string;
  hasPlaysFolder: boolean;
}

export interface OpenedToast {
  kind: 'error' | 'plain';
  title: string;
  detail: string;
  code?: string;
}

export interface FinderPort {
  take(): Promise<string[]>;
  facts(path: string): Promise<OpenedFacts>;
  /** The open Plays folder's path, read afresh at each step. */
  playsFolder(): string | null;
  openPlayByDir(dirName: string, script: string | null, playsFolder: string): Promise<boolean>;
  adoptPlaysFolder(path: string): Promise<boolean>;
  /** Begins the import review of the path into a new play; settles when its sheet closes. */
  reviewImport(path: string): Promise<void>;
  notify(toast: OpenedToast): void;
  /** Shows the question until the writer answers it. */
  ask(request: OpenRequest): Promise<boolean>;
}

export const IMPORT_HINT = 'Use Import a Draft for Word, RTF, OpenDocument, text and script exports.';
export const GONE = 'It isn\u2019t there any more.';

const couldNotOpen = (name: string, detail: string): OpenedToast => ({
  kind: 'error',
  title: `Vorlandine couldn\u2019t open \u201c${name}\u201d.`,
  detail,
  code: 'E-FINDER-OPEN',
});

const failureText = (e: unknown): string => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

/** Paths routed between two turns of the page: a hand-over of thousands never holds it. */
export const OPENED_BATCH = 32;

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export class FinderOpens {
  private readonly queue: string[] = [];
  private readonly waiting: string[] = [];
  // Every path in the queue or waiting, so a repeat is known at once, however many came.
  private readonly held = new Set<string>();
  private busy = false;

  constructor(private readonly port: FinderPort) {}

  /** Takes what the host holds; a failed take is dropped quietly. */
  async drain(): Promise<void> {
    let paths: string[];
    try {
      paths = await this.port.take();
    } catch {
      return;
    }
    for (const p of paths) this.enqueue(this.queue, p);
    await this.run();
  }

  private enqueue(into: string[], path: string): void {
    if (this.held.has(path)) return;
    this.held.add(path);
    into.push(path);
  }

  /** A Plays folder is open now: what waited for one goes on. */
  async playsFolderOpened(): Promise<void> {
    if (this.waiting.length === 0) return;
    for (const p of this.waiting.splice(0)) {
      this.held.delete(p);
      this.enqueue(this.queue, p);
    }
    await this.run();
  }

  private async run(): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      let routed = 0;
      while (this.queue.length > 0) {
        if (++routed % OPENED_BATCH === 0) await nextTurn();
        const path = this.queue[0]!;
        let outcome: 'done' | 'wait';
        try {
          outcome = await this.route(path);
        } catch (e) {
          this.port.notify(couldNotOpen(baseName(path), failureText(e)));
          outcome = 'done';
        }
        this.queue.shift();
        this.held.delete(path);
        if (outcome === 'wait') this.enqueue(this.port.playsFolder() !== null ? this.queue : this.waiting, path);
      }
    } finally {
      this.busy = false;
    }
  }

  private async route(path: string): Promise<'done' | 'wait'> {
    const name = baseName(path);
    let facts: OpenedFacts;
    try {
      facts = await this.port.facts(path);
    } catch (e) {
      this.port.notify(couldNotOpen(name, failureText(e)));
      return 'done';
    }
    const route = classifyOpened(facts);
    switch (route.kind) {
      case 'play':
        await this.openPlay(route, null);
        return 'done';
      case 'script-in-play':
        await this.openPlay(route, route.script);
        return 'done';
      case 'final-draft':
      case 'document-import':
        // The copy a play keeps of its original would become a second play.
        if (route.inPlay) {
          await this.openPlay(route.inPlay, null);
          return 'done';
        }
        return this.importNew(path, name);
      case 'loose-script':
        return this.importNew(path, name);
      case 'unknown':
        this.port.notify(couldNotOpen(name, facts.exists ? IMPORT_HINT : GONE));
        return 'done';
    }
  }

  private async importNew(path: string, name: string): Promise<'done' | 'wait'> {
    if (this.port.playsFolder() === null) {
      this.port.notify({ kind: 'plain', title: 'Choose where your plays live first', detail: `\u201c${name}\u201d becomes a play there as soon as you do.` });
      return 'wait';
    }
    await this.port.reviewImport(path);
    return 'done';
  }

  private async openPlay(play: PlayLocation, script: string | null): Promise<void> {
    const open = this.port.playsFolder();
    if (inPlaysFolder(play, open)) {
      await this.port.openPlayByDir(play.dirName, script, play.playsFolder);
      return;
    }
    const yes = await this.port.ask({ kind: 'adopt-folder', playTitle: play.dirName, playsFolder: play.playsFolder, hasPlaysFolder: open !== null });
    if (!yes) return;
    if (await this.port.adoptPlaysFolder(play.playsFolder)) await this.port.openPlayByDir(play.dirName, script, play.playsFolder);
  }
}
