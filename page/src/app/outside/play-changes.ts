// What the workspace offers on top of the open play's ledger of outside changes: what a run of
// changes replaced and left, putting a run back through the ordinary guarded writers, marking
// changes seen, the scene marks and the redline of the newest changes to the open script, the
// joins that group changes into bursts, and the choice between a conflict copy and its file.
import {
  burstTexts,
  changesTo,
  ledgerOrder,
  LEDGER_LIMIT,
  markEntry,
  newestBurst,
  revertReviewedFile,
  touchedScenes,
  type ChangesStore,
  type ChangeTexts,
  type LedgerEntry,
  type LedgerStatus,
} from '../../review/ledger';
import { scriptRedline } from '../../review/script-redline';
import { joinKey } from '../../review/timeline';
import { baseName, pathKey, samePath } from '../../storage/path-key';
import type { WriteOutcome } from '../../storage/records';
import type { SaveProblem } from '../../storage/save-refusal';
import type { DocumentSession } from '../saving/floor';
import type { VersionReason } from '../../storage/writing-versions';
import { conflictOriginal } from '../../workspace/names';

export const NOT_KEPT_NOTHING_REPLACED = "The version there now couldn't be kept in Versions, so nothing was replaced.";
export const CHANGED_SINCE_RECORDED = 'That file changed since this entry was recorded. Review its latest words before putting it back.';
export const CHANGED_AGAIN = 'That file changed again just now \u2014 try once more.';
export const keptThatVersion = (name: string) => `Kept that version of ${name}.`;

/** The open script's session, as far as putting words back needs it. */
export interface ScriptPort {
  readonly documentSession: DocumentSession | null;
  /** The whole-text replacement that keeps the versions, the cards and the conflict floor. */
  applyScriptText(content: string, forSession?: DocumentSession): Promise<boolean>;
}

export interface PlayChangesPort {
  read(rel: string): Promise<{ content: string; hash: string }>;
  write(rel: string, content: string, expected: string): Promise<WriteOutcome>;
  trash(rel: string): Promise<void>;
  generation(): number;
  playId(): string | null;
  scriptPath(): string | null;
  /** The open script as the writer sees it, unsaved words included; none without one. */
  scriptText(): string | null;
  script(): ScriptPort;
  /** The binder row at that path. */
  rowFor(path: string): { id: string; path: string } | null;
  keepVersion(playId: string, rowId: string, reason: VersionReason, content: string, ext: string): Promise<string>;
  preserved(name: string): void;
  /** A sheet or the outline note at that path holds unsaved words. */
  holdsUnsaved?(path: string): boolean;
  /** An open sheet or the outline note takes bytes written under it. */
  adopt?(path: string, content: string, hash: string): void;
  /** Runs a write to that path in order with the saves of the sheet or note open on it. */
  inWriteLine?<T>(path: string, job: () => Promise<T>): Promise<T>;
  scopeLine<T>(job: () => Promise<T>): Promise<T>;
  conflictCopies(): readonly string[];
  setConflictCopies(paths: string[]): void;
  say(message: string | SaveProblem): void;
  notice(text: string): void;
  refusedChange(error: unknown, path: string): string | SaveProblem;
  changed(): void;
}

export interface Tracked {
  ids: string[];
  texts: { before: string; after: string };
}

const EMPTY_SCENES: ReadonlySet<number> = new Set();
const extOf = (path: string) => (/\.fountain$/i.test(path) ? 'fountain' : 'md');
const folderOf = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/') + 1) : '');

function textsOf(store: ChangesStore): ChangeTexts {
  return { before: (id) => store.readBefore(id), after: (id) => store.readAfter(id) };
}

function sameSet(a: ReadonlySet<number>, b: ReadonlySet<number>): boolean {
  return a.size === b.size && [...a].every((x) => b.has(x));
}

function sameTracked(a: Tracked | null, b: Tracked | null): boolean {
  if (a === null || b === null) return a === b;
  return a.ids.join() === b.ids.join() && a.texts.before === b.texts.before && a.texts.after === b.texts.after;
}

export class PlayChanges {
  private store: ChangesStore | null = null;
  private entries: LedgerEntry[] = [];
  private scenes: ReadonlySet<number> = EMPTY_SCENES;
  private trackedNow: Tracked | null = null;
  private shown = false;
  private joins = new Map<string, boolean>();
  private joinsPublished: ReadonlyMap<string, boolean> = new Map();
  private derivedFor: { ledger: LedgerEntry[]; path: string | null; store: ChangesStore | null } | null = null;
  private lastPath: string | null = null;
  private deriving = 0;

  constructor(private readonly port: PlayChangesPort) {}

  get changes(): ChangesStore | null {
    return this.store;
  }
  get ledger(): readonly LedgerEntry[] {
    return this.entries;
  }

  /** A play loaded: its store, and its ledger once read. */
  async open(store: ChangesStore): Promise<void> {
    this.store = store;
    this.entries = [];
    this.joins = new Map();
    this.joinsPublished = new Map();
    this.shown = false;
    this.port.changed();
    const ledger = await store.readLedger().catch(() => [] as LedgerEntry[]);
    if (this.store !== store) return;
    // Entries recorded while the ledger was being read come after it.
    const heard = this.entries.filter((e) => !ledger.some((l) => l.id === e.id));
    this.entries = [...ledger, ...heard].slice(-LEDGER_LIMIT);
    this.port.changed();
  }

  close(): void {
    this.store = null;
    this.entries = [];
    this.scenes = EMPTY_SCENES;
    this.trackedNow = null;
    this.shown = false;
    this.joins = new Map();
    this.joinsPublished = new Map();
    this.port.changed();
  }

  /** An entry the judge recorded for this play. */
  recorded(entry: LedgerEntry): void {
    if (this.store === null) return;
    this.entries = [...this.entries, entry].slice(-LEDGER_LIMIT);
    this.port.changed();
  }

  /** The members of the workspace record. */
  members() {
    return {
      ledger: this.entries as LedgerEntry[],
      changedScenes: this.scenes,
      showTracked: this.shown,
      trackedRedline: this.shown && this.trackedNow ? this.trackedNow.texts : null,
      trackedIds: this.trackedNow?.ids ?? [],
      hasTrackedChanges: this.shown || (this.trackedNow?.ids.some((id) => this.entries.find((e) => e.id === id)?.status === 'pending') ?? false),
      ledgerJoins: this.joinsPublished,
      changeDiff: this.changeDiff,
      canRevert: this.canRevert,
      revertChange: this.revertChange,
      markSeen: this.markSeen,
      setShowTracked: this.setShowTracked,
      loadOther: this.loadOther,
      keepOther: this.keepOther,
      trashOther: this.trashOther,
    };
  }

  /** The entries of a run, in ledger order; ids not in the ledger are skipped. */
  private run(ids: readonly string[]): LedgerEntry[] {
    const wanted = new Set(ids);
    return this.entries.filter((e) => wanted.has(e.id)).sort(ledgerOrder);
  }

  changeDiff = async (ids: readonly string[]): Promise<{ before: string; after: string } | null> => {
    const run = this.run(ids);
    const last = run[run.length - 1];
    const store = this.store;
    if (!last || !store) return null;
    const generation = this.port.generation();
    const ofFile = this.entries.filter((e) => samePath(e.path, last.path)).sort(ledgerOrder);
    const next = ofFile[ofFile.indexOf(last) + 1] ?? null;
    const texts = await burstTexts(run, textsOf(store), next, () => this.currentText(last.path));
    return this.port.generation() === generation && this.store === store ? texts : null;
  };

  canRevert = async (ids: readonly string[]): Promise<boolean> => {
    const run = this.run(ids);
    const last = run[run.length - 1];
    if (!last || run.some((e) => !e.revertable || e.status === 'reverted')) return false;
    try {
      return (await this.port.read(last.path)).hash === last.afterHash;
    } catch {
      return false;
    }
  };

  revertChange = (ids: readonly string[]): Promise<boolean> => {
    const run = this.run(ids);
    const first = run[0];
    const last = run[run.length - 1];
    const store = this.store;
    if (!first || !last || !store) return Promise.resolve(false);
    const generation = this.port.generation();
    return this.port.scopeLine(async () => {
      const p = this.port;
      const row = p.rowFor(last.path);
      const playId = p.playId();
      if (p.generation() !== generation || this.store !== store || row === null || playId === null) return false;
      const before = await store.readBefore(first.id);
      if (before === null) return false;
      const scriptPath = p.scriptPath();
      const session = scriptPath !== null && samePath(row.path, scriptPath) ? p.script().documentSession : null;
      const stillReviewed = () =>
        p.generation() === generation &&
        (session ? p.script().documentSession === session && !session.dirty : !(p.holdsUnsaved?.(row.path) ?? false));
      const inLine = <T>(job: () => Promise<T>) => (session || !p.inWriteLine ? job() : p.inWriteLine(row.path, job));
      let outcome;
      try {
        outcome = await inLine(() => revertReviewedFile({
          afterHash: last.afterHash,
          before,
          read: async () => {
            const r = await p.read(row.path);
            return { text: r.content, hash: r.hash };
          },
          pin: async (text) => {
            p.preserved(await p.keepVersion(playId, row.id, 'pre-keep', text, extOf(row.path)));
            return true;
          },
          stillReviewed,
          write: async (content, expected) => {
            if (session) return session.expectedForWrite === expected && (await p.script().applyScriptText(content, session));
            const answer = await p.write(row.path, content, expected);
            if (answer.status !== 'ok') return false;
            p.adopt?.(row.path, content, answer.hash);
            return true;
          },
        }));
      } catch (error) {
        p.say(p.refusedChange(error, last.path));
        return false;
      }
      if (outcome !== 'saved') {
        p.say(outcome === 'unpreserved' ? NOT_KEPT_NOTHING_REPLACED : CHANGED_SINCE_RECORDED);
        return false;
      }
      // The revert's own write is not a change from outside.
      await store.writeBaseline(row.path, before);
      const reverted = run.map((e) => e.id);
      void store.markEntries(reverted, 'reverted');
      if (p.generation() === generation && this.store === store) this.mark(reverted, 'reverted');
      return true;
    });
  };

  markSeen = (ids: readonly string[]): void => {
    const pending = this.run(ids).filter((e) => e.status === 'pending');
    this.markChanges(pending.map((e) => e.id), 'kept');
  };

  /** Marked at once in the list, and in the store without waiting. */
  markChanges(ids: readonly string[], status: LedgerStatus): void {
    const store = this.store;
    if (!store || ids.length === 0) return;
    this.mark(ids, status);
    void store.markEntries(ids, status);
  }

  private mark(ids: readonly string[], status: LedgerStatus): void {
    const wanted = new Set(ids);
    let moved = false;
    const next = this.entries.map((e) => {
      if (!wanted.has(e.id)) return e;
      const m = markEntry(e, status);
      if (m !== e) moved = true;
      return m;
    });
    if (!moved) return;
    this.entries = next;
    this.port.changed();
  }

  setShowTracked = (on: boolean): void => {
    if (this.shown === on) return;
    this.shown = on;
    // Drawn is seen.
    if (on && this.trackedNow) this.markChanges(this.trackedNow.ids, 'kept');
    this.port.changed();
  };

  /** Called whenever the workspace moved; recomputes what is drawn when its inputs moved. */
  inputsMoved(): void {
    const path = this.port.scriptPath();
    if (path !== this.lastPath) {
      this.lastPath = path;
      if (this.shown) {
        // Another script came to the front.
        this.shown = false;
        queueMicrotask(() => this.port.changed());
      }
    }
    const d = this.derivedFor;
    if (d && d.ledger === this.entries && d.path === path && d.store === this.store) return;
    this.derivedFor = { ledger: this.entries, path, store: this.store };
    void this.derive(this.entries, path, this.store);
    void this.walkJoins(this.entries, this.store);
  }

  private async derive(ledger: LedgerEntry[], path: string | null, store: ChangesStore | null): Promise<void> {
    const seq = ++this.deriving;
    let scenes: ReadonlySet<number> = EMPTY_SCENES;
    let tracked: Tracked | null = null;
    if (path !== null && store !== null) {
      try {
        const texts = textsOf(store);
        const standing = changesTo(ledger, path, samePath);
        const firstPending = standing.find((e) => e.status === 'pending');
        if (firstPending) {
          const before = await texts.before(firstPending.id);
          const now = this.port.scriptText() ?? (await this.currentText(path));
          if (before !== null && now !== null) scenes = touchedScenes(before, now);
        }
        const burst = await newestBurst(standing, texts);
        if (burst.length > 0) {
          const between = await burstTexts(burst, texts, null, () => this.currentText(path));
          if (between && scriptRedline(between.before, between.after).changes > 0) tracked = { ids: burst.map((e) => e.id), texts: between };
        }
      } catch {
        scenes = EMPTY_SCENES;
        tracked = null;
      }
    }
    if (seq !== this.deriving || this.entries !== ledger || this.store !== store || this.port.scriptPath() !== path) return;
    let moved = false;
    if (!sameSet(scenes, this.scenes)) {
      this.scenes = scenes;
      moved = true;
    }
    if (!sameTracked(tracked, this.trackedNow)) {
      this.trackedNow = tracked;
      moved = true;
    }
    if (this.shown && this.trackedNow === null) {
      this.shown = false;
      moved = true;
    }
    if (moved) this.port.changed();
    // A change that joins the drawn burst is drawn, and so seen.
    if (this.shown && this.trackedNow) {
      const pending = this.run(this.trackedNow.ids).filter((e) => e.status === 'pending');
      if (pending.length) this.markChanges(pending.map((e) => e.id), 'kept');
    }
  }

  private async walkJoins(ledger: LedgerEntry[], store: ChangesStore | null): Promise<void> {
    if (store === null) return;
    const known = this.joins;
    const lastOf = new Map<string, LedgerEntry>();
    let learned = false;
    for (const e of [...ledger].sort(ledgerOrder)) {
      const key = pathKey(e.path);
      const prev = lastOf.get(key);
      lastOf.set(key, e);
      if (!prev) continue;
      const k = joinKey(prev.id, e.id);
      if (known.has(k)) continue;
      const [left, began] = await Promise.all([store.readAfter(prev.id), store.readBefore(e.id)]);
      if (left !== null && began !== null) {
        known.set(k, left === began);
        learned = true;
      }
    }
    if (!learned || this.store !== store || this.joins !== known) return;
    this.joinsPublished = new Map(known);
    this.port.changed();
  }

  private async currentText(path: string): Promise<string | null> {
    try {
      return (await this.port.read(path)).content;
    } catch {
      return null;
    }
  }

  // --- conflict copies ----------------------------------------------------------------------

  private copiedPath(copy: string): string | null {
    const original = conflictOriginal(baseName(copy));
    return original === null ? null : folderOf(copy) + original;
  }

  loadOther = async (path: string): Promise<{ theirs: string; ours: string } | null> => {
    const copied = this.copiedPath(path);
    if (copied === null) return null;
    try {
      const [theirs, ours] = await Promise.all([this.port.read(path), this.port.read(copied)]);
      return { theirs: theirs.content, ours: ours.content };
    } catch {
      return null;
    }
  };

  keepOther = async (path: string): Promise<boolean> => {
    const p = this.port;
    const copied = this.copiedPath(path);
    if (copied === null) return false;
    try {
      const theirs = await p.read(path);
      const scriptPath = p.scriptPath();
      if (scriptPath !== null && samePath(copied, scriptPath)) {
        // Through the script's own restore, never a raw write under its buffer.
        if (!(await p.script().applyScriptText(theirs.content))) return false;
      } else {
        const written = await (p.inWriteLine ?? ((_path: string, job: () => Promise<boolean>) => job()))(copied, async () => {
          const ours = await p.read(copied);
          const row = p.rowFor(copied);
          const playId = p.playId();
          let pinned: string | null = null;
          if (row !== null && playId !== null) {
            pinned = await p.keepVersion(playId, row.id, 'pre-keep', ours.content, extOf(copied)).catch(() => null);
          }
          if (pinned === null) {
            p.say(NOT_KEPT_NOTHING_REPLACED);
            return false;
          }
          p.preserved(pinned);
          const answer = await p.write(copied, theirs.content, ours.hash);
          if (answer.status !== 'ok') {
            p.say(CHANGED_AGAIN);
            return false;
          }
          p.adopt?.(copied, theirs.content, answer.hash);
          return true;
        });
        if (!written) return false;
      }
      await p.trash(path);
      this.dropCopy(path);
      p.notice(keptThatVersion(baseName(copied)));
      return true;
    } catch (error) {
      p.say(p.refusedChange(error, copied));
      return false;
    }
  };

  trashOther = async (path: string): Promise<boolean> => {
    try {
      await this.port.trash(path);
    } catch (error) {
      this.port.say(this.port.refusedChange(error, path));
      return false;
    }
    this.dropCopy(path);
    return true;
  };

  private dropCopy(path: string): void {
    this.port.setConflictCopies(this.port.conflictCopies().filter((c) => c !== path));
  }
}
