// The one place that judges that a file changed under the program. It records what arrived,
// takes a changed play file up whole, offers a sheet's or the outline note's change to its
// session, hands the open script's change to the script session (reload, choice, or wait), and
// asks for the binder to be walked again when what it should hold may have changed.
import type { ChangesStore, LedgerEntry } from '../../review/ledger';
import { matchingPath, samePath } from '../../storage/path-key';
import type { TimerHandle, TimerHost } from '../../storage/timers';
import type { OutsideTaker } from '../saving/settled';
import { affectsBinder, isPlayArriving } from './classify';
import { recordArrival } from './recording';

/** From the watcher, or from the page's own re-read of the files on screen. */
export interface OutsideChange {
  root?: string | null;
  relPath: string;
  hash: string | null;
  revalidated?: boolean;
}

/** How long a new play's files may keep arriving before it is taken up whole. */
export const PLAYS_SETTLE_MS = 400;
/** How long changes to the binder's files gather before it is walked again. */
export const RECONCILE_DEBOUNCE_MS = 1200;

export interface ConflictCopyChange {
  root?: string | null;
  relPath: string;
}


export interface JudgePort {
  read(rel: string): Promise<{ content: string; hash: string }>;
  timers: TimerHost;
  /** The vault root open now (the Plays folder or a play's folder). */
  root(): string | null;
  /** The Plays screen is showing, no play open. */
  onPlaysScreen(): boolean;
  generation(): number;
  changes(): ChangesStore | null;
  playFilePath(): string | null;
  scriptPath(): string | null;
  /** The outline note's, the open sheets' and every binder item's paths. */
  otherPaths(): readonly string[];
  recorded(entry: LedgerEntry): void;
  takePlayFromDisk(playPath: string): Promise<void>;
  sheets(): OutsideTaker | null;
  outline(): OutsideTaker | null;
  /** The open script's session decides: reload, raise the choice, or wait for its own write. */
  script(hash: string | null, revalidated: boolean): Promise<void>;
  walkBinder(): void;
  materialsMoved(): void;
  /** Lists the Plays folder again, when still on the Plays screen of that folder. */
  listPlays(root: string): Promise<void>;
  addConflictCopy(relPath: string): void;
}

export class OutsideJudge {
  private walkTimer: TimerHandle | null = null;
  private playsTimer: TimerHandle | null = null;

  constructor(private readonly port: JudgePort) {}

  handleExternalChange = async (event: OutsideChange): Promise<void> => {
    const p = this.port;
    const root = p.root();
    if (event.root != null && (root === null || !samePath(event.root, root))) return;
    if (p.onPlaysScreen() && isPlayArriving(event.relPath)) this.lookForPlaysSoon();

    const playFile = p.playFilePath();
    const script = p.scriptPath();
    const known = [playFile, script, ...p.otherPaths()].filter((k): k is string => k !== null);
    const path = matchingPath(event.relPath, known) ?? event.relPath;
    // A rename that changed only letter case or composition: every open buffer follows the disk.
    if (path !== event.relPath && affectsBinder(event.relPath)) this.walkSoon();

    void recordArrival({ read: p.read, now: () => p.timers.now(), generation: p.generation, recorded: p.recorded }, p.changes(), path, event.hash);

    if (playFile !== null && path === playFile) {
      await p.takePlayFromDisk(playFile);
      return;
    }
    for (const taker of [p.sheets(), p.outline()]) if (taker?.onExternal && (await taker.onExternal(path, event.hash, event.revalidated === true))) return;

    if (script === null || path !== script) {
      // On the Plays screen there is no binder to walk.
      if (affectsBinder(path) && !p.onPlaysScreen()) {
        this.walkSoon();
        p.materialsMoved();
      }
      return;
    }
    if (event.hash === null) {
      // Nothing is reloaded and the buffer keeps every word; the walk says what happened.
      await p.script(null, event.revalidated === true);
      this.walkSoon();
      return;
    }
    await p.script(event.hash, event.revalidated === true);
  };

  handleConflictCopy = (event: ConflictCopyChange): void => {
    const root = this.port.root();
    if (event.root != null && event.root !== root) return;
    this.port.addConflictCopy(event.relPath);
  };

  /** The binder walk, once a burst of changes has settled. */
  walkSoon(): void {
    const t = this.port.timers;
    if (this.walkTimer !== null) t.clear(this.walkTimer);
    this.walkTimer = t.set(() => {
      this.walkTimer = null;
      this.port.walkBinder();
    }, RECONCILE_DEBOUNCE_MS);
  }

  /** Lists the Plays folder again once a burst of arriving plays has settled. */
  lookForPlaysSoon(): void {
    const t = this.port.timers;
    const root = this.port.root();
    if (this.playsTimer !== null) t.clear(this.playsTimer);
    this.playsTimer = t.set(() => {
      this.playsTimer = null;
      const now = this.port.root();
      if (!this.port.onPlaysScreen() || root === null || now === null || !samePath(root, now)) return;
      // A listing that fails is left for the next change or the next look.
      this.port.listPlays(root).catch(() => undefined);
    }, PLAYS_SETTLE_MS);
  }

  /** The workspace unmounts, or a play closes: no walk is left to run. */
  cancel(): void {
    const t = this.port.timers;
    if (this.walkTimer !== null) t.clear(this.walkTimer);
    if (this.playsTimer !== null) t.clear(this.playsTimer);
    this.walkTimer = null;
    this.playsTimer = null;
  }

  /** The teardown of a play clears the binder walk timer. */
  clearWalk(): void {
    if (this.walkTimer !== null) this.port.timers.clear(this.walkTimer);
    this.walkTimer = null;
  }
}
