// The recovery offer of the open script: found when it opens, shown one at a time, and put back
// only through the guarded replacement a restore uses. An offer belongs to the script it was made for.
import { parse, serialize } from '../../fountain';
import { matchingPath } from '../../storage/path-key';
import type { RecoveryFile, VaultEntry } from '../../storage/records';
import { reviewRecoveryFiles, sameScriptText, type RecoveryOffer } from './recovery-review';

export const RECOVERED_NOTICE = 'The unsaved changes are back in the script.';
export const DISCARDED_NOTICE = 'Discarded \u2014 the changes are kept in Versions if you want them back.';
export const DISCARD_NOT_KEPT = "Those changes couldn't be kept in Versions, so they're still being offered.";

export interface RecoveryOffersDeps {
  recovery: {
    list(playId: string, scriptId: string): Promise<RecoveryFile[]>;
    remove(playId: string, scriptId: string, owner: string): Promise<unknown>;
  };
  list(relDir: string): Promise<VaultEntry[]>;
  keepRecovery(playId: string, scriptId: string, content: string): Promise<string>;
  /** The open script's key facts now: a check or an answer for another script is dropped. */
  open(): { playId: string | null; scriptId: string | null; generation: number };
  applyScriptText(content: string): Promise<boolean>;
  notice(text: string): void;
  say(text: string): void;
  changed(): void;
}

const canonical = (text: string) => serialize(parse(text));

/** The script's time as its folder lists it; none when unlisted or the listing fails. */
export async function modifiedMsOf(list: (relDir: string) => Promise<VaultEntry[]>, path: string): Promise<number | null> {
  const slash = path.lastIndexOf('/');
  const dir = slash < 0 ? '' : path.slice(0, slash);
  const name = path.slice(slash + 1);
  try {
    const files = (await list(dir)).filter((e) => !e.isDir);
    const match = matchingPath(name.normalize('NFC'), files.map((e) => e.name.normalize('NFC')));
    const entry = match === undefined ? undefined : files.find((e) => e.name.normalize('NFC') === match);
    return entry?.modifiedMs ?? null;
  } catch {
    return null;
  }
}

export class RecoveryOffers {
  private current: RecoveryOffer | null = null;
  private queue: RecoveryOffer[] = [];
  private checks = 0;
  private lastCheck: Promise<void> = Promise.resolve();

  constructor(private readonly deps: RecoveryOffersDeps) {}

  get offer(): RecoveryOffer | null {
    return this.current;
  }

  /** Another script opened: its offer no longer belongs on screen. */
  withdrawExcept(playId: string, scriptId: string): void {
    if (this.current && (this.current.playId !== playId || this.current.scriptId !== scriptId)) {
      this.current = null;
      this.queue = [];
      this.deps.changed();
    }
  }

  clear(): void {
    this.current = null;
    this.queue = [];
    this.checks++;
    this.deps.changed();
  }

  /** The latest check has ended, with or without an offer. */
  whenChecked(): Promise<void> {
    return this.lastCheck;
  }

  checkRecovery(playId: string, item: { id: string; path: string; title: string }, fileText: string): Promise<void> {
    this.lastCheck = this.check(playId, item, fileText);
    return this.lastCheck;
  }

  private async check(playId: string, item: { id: string; path: string; title: string }, fileText: string): Promise<void> {
    if (!item.path) return;
    const check = ++this.checks;
    const { generation } = this.deps.open();
    try {
      const files = await this.deps.recovery.list(playId, item.id);
      if (files.length === 0) return;
      const fileModifiedMs = await modifiedMsOf(this.deps.list, item.path);
      const found = await reviewRecoveryFiles(files, {
        fileModifiedMs,
        sameContent: (text) => sameScriptText(text, fileText, canonical),
        keep: (text) => this.deps.keepRecovery(playId, item.id, text),
        remove: (owner) => this.deps.recovery.remove(playId, item.id, owner),
      });
      const now = this.deps.open();
      if (now.playId !== playId || now.scriptId !== item.id || now.generation !== generation || check !== this.checks) return;
      const offers = found.map((w) => ({ ...w, playId, scriptId: item.id, title: item.title }));
      this.current = offers[0] ?? null;
      this.queue = offers.slice(1);
      this.deps.changed();
    } catch {
      // Every old owner stays intact; new typing has its own recovery file.
    }
  }

  async recoverOffer(): Promise<boolean> {
    const offer = this.current;
    const open = this.deps.open();
    if (!offer || offer.playId !== open.playId || offer.scriptId !== open.scriptId) return false;
    if (!(await this.deps.applyScriptText(offer.words))) return false;
    // The snapshot was the words' only home, and they are in the script now.
    if (offer.versionName === null) await this.deps.recovery.remove(offer.playId, offer.scriptId, offer.owner).catch(() => undefined);
    if (this.current !== offer) return true;
    this.next();
    this.deps.notice(RECOVERED_NOTICE);
    return true;
  }

  async discardOffer(): Promise<void> {
    const offer = this.current;
    if (!offer) return;
    if (offer.versionName === null) {
      try {
        const name = await this.deps.keepRecovery(offer.playId, offer.scriptId, offer.words);
        await this.deps.recovery.remove(offer.playId, offer.scriptId, offer.owner);
        offer.versionName = name;
      } catch {
        this.deps.say(DISCARD_NOT_KEPT);
        return;
      }
    }
    if (this.current !== offer) return;
    this.next();
    this.deps.notice(DISCARDED_NOTICE);
  }

  private next(): void {
    this.current = this.queue.shift() ?? null;
    this.deps.changed();
  }
}
