// The one engine under every open text file (the script, each sheet, the outline note): the hash a
// write asserts, every write of the file one after another, the conflict floor that hears outside
// changes (held while a write is out, so the page's own echo is never taken for somebody else's
// edit), and the choice raised instead of ever replacing words that are not on disk; the words a
// collision could not write pinned in Versions, the version each answer of the choice replaces kept
// there first, and the recovery copy that follows words not yet on disk. Adapters say how their
// words are serialized, where they are kept and what to redraw; nothing here knows an editor.
import type { VersionReason } from '../../storage/writing-versions';
import { oneAtATime, type Line } from './line';
import { DocumentSession, type ExternalChangeDecision, type SessionStatus, type WriteOutcome } from './floor';

export type { ExternalChangeDecision, SessionStatus, WriteOutcome };

export interface FileIo {
  read(path: string): Promise<{ content: string; hash: string }>;
  write(path: string, content: string, expected: string | null): Promise<{ status: string; hash: string }>;
}

/** Another version on disk, waiting on the writer's choice; nothing is written meanwhile. */
export interface Choice {
  hash: string | null;
  /** Its words, once read. */
  theirs: string | null;
}

export interface Written {
  outcome: WriteOutcome;
  /** The bytes sent. */
  content: string;
  /** What the disk held before, as far as the page knew. */
  before: string | null;
  /** The edit count the bytes carry. */
  carried: number;
  /** Edits arrived while the write was out: the buffer is still dirty. */
  typedSince: boolean;
  /** On a collision, the versions the words that could not be written were pinned in; null when they could not be. */
  pinned: string[] | null;
}

/** The recovery copy of a file's words not yet on disk, in the play's app data. */
export interface RecoveryCopy {
  /** Words not on disk: the copy follows them on its cadence. */
  follow(): void;
  /** The copy written now; true once it holds the words. */
  now(): Promise<boolean>;
  /** The words are on disk: the copy goes. */
  drop(): void;
}

/** Where an open file's words are kept besides the file. */
export interface FileKeeper {
  /** Keeps words of the file in Versions under a reason; answers the version's name, throws when it cannot. */
  version(reason: VersionReason, content: string): Promise<string>;
  /** A version kept for the writer to find: pinned words, a version set aside at the choice. */
  preserved?(name: string): void;
  recovery?: RecoveryCopy;
}

/** The bytes of a write, with the edit count they carry when they were made before the write's turn. */
export type Bytes = string | { content: string; carried: number };

export interface OpenFileOptions {
  /** The line the file's writes share (the sheets share one); its own when left out. */
  line?: Line;
  /** Words the owner holds outside the edit count (an editor's buffer, parked words). */
  holds?: () => boolean;
  /** The page's words the disk does not hold, serialized as the file would hold them: one text per buffer. */
  unsaved?: () => readonly string[];
  keeper?: FileKeeper;
}

export class OpenFile {
  private where: string;
  private disk: string | null;
  /** The hash `disk` was read or written with. */
  private diskHash: string | null;
  private floor: DocumentSession;
  private choice: Choice | null = null;
  /** Texts kept in Versions since the words last reached the disk: each is kept once. */
  private readonly keptTexts = new Set<string>();
  private readonly line: Line;
  private readonly holds: () => boolean;
  private readonly unsaved: () => readonly string[];
  private readonly keeper: FileKeeper | null;

  constructor(
    private readonly io: FileIo,
    path: string,
    read: { content: string; hash: string } | null,
    options: OpenFileOptions = {},
  ) {
    this.where = path;
    this.disk = read?.content ?? null;
    this.diskHash = read?.hash ?? null;
    this.line = options.line ?? oneAtATime();
    this.holds = options.holds ?? (() => false);
    this.unsaved = options.unsaved ?? (() => []);
    this.keeper = options.keeper ?? null;
    this.floor = new DocumentSession(path, read?.hash ?? null, this.holds);
  }

  /** The file's path now: a rename or a move keeps the file open, words and hash alike. */
  get path(): string {
    return this.where;
  }
  get hash(): string | null {
    return this.floor.lastKnownHash;
  }
  /** What the disk holds as far as this window knows. */
  get onDisk(): string | null {
    return this.disk;
  }
  get dirty(): boolean {
    return this.floor.dirty;
  }
  get status(): SessionStatus {
    return this.floor.status;
  }
  get editCount(): number {
    return this.floor.editCount;
  }
  get writing(): boolean {
    return this.floor.writeInFlight;
  }
  /** Autosave never writes behind an open choice. */
  get canSave(): boolean {
    return this.floor.canAutosave;
  }
  get gate(): Choice | null {
    return this.choice;
  }
  /** The conflict floor itself, for callers that judge against it (a revert of an outside change). */
  get session(): DocumentSession {
    return this.floor;
  }

  follow(path: string): void {
    this.where = path;
  }

  /** One mutation of the buffer: the recovery copy follows. */
  edited(): void {
    this.floor.markDirty();
    this.keeper?.recovery?.follow();
  }

  /** Anything queued behind the file's writes runs after them. */
  inLine<T>(job: () => Promise<T> | T): Promise<T> {
    return this.line(job);
  }

  /**
   * A guarded write in the file's line. `take` gives the bytes when the write's turn comes (a write
   * ahead may have changed the page), or none to write nothing; a keystroke after that moment is not
   * in them, and the file stays dirty for it. `expected` overrides the hash the
   * write asserts (keeping one's words over another version). `inTurn` runs before the next write's
   * turn. A thrown write is balanced and thrown on.
   */
  write(take: () => Bytes | null, expected?: string | null, inTurn?: (written: Written) => void): Promise<Written | null> {
    return this.line(() => this.writeNow(take, expected, inTurn));
  }

  /** The same write for a caller already in the file's line (a sheet's save runs in its turn). */
  async writeNow(take: () => Bytes | null, expected?: string | null, inTurn?: (written: Written) => void): Promise<Written | null> {
    const bytes = take();
    if (bytes === null) return null;
    const content = typeof bytes === 'string' ? bytes : bytes.content;
    const before = this.disk;
    const counted = this.floor.beginWrite();
    // Bytes made before their turn (a change from elsewhere) carry only the edits made by then.
    const carried = typeof bytes === 'string' ? counted : bytes.carried;
    let outcome: WriteOutcome;
    const asserted = expected === undefined ? this.floor.expectedForWrite : expected;
    try {
      // The file already holds these bytes: a file changes only for words that differ from it.
      const answer =
        content === this.disk && !!asserted && asserted === this.diskHash
          ? { status: 'ok', hash: asserted }
          : await this.io.write(this.where, content, asserted);
      // Anything but a landing wrote nothing: the file holds other words than the ones asserted.
      outcome = { status: answer.status === 'ok' ? 'ok' : answer.status === 'stale' ? 'stale' : 'collision', hash: answer.hash };
    } catch (error) {
      this.floor.abortWrite();
      throw error;
    }
    if (expected !== undefined && outcome.status === 'ok') {
      this.floor.onSaved({ status: 'ok', hash: outcome.hash }, carried);
      this.floor.confirmPromoted(outcome.hash, carried);
      this.choice = null;
    } else this.floor.onSaved(outcome, carried);
    let pinned: string[] | null = [];
    if (outcome.status === 'ok') {
      this.disk = content;
      this.diskHash = outcome.hash;
      this.keptTexts.clear();
      // Every word is on disk: the recovery copy has done its work.
      if (!this.floor.dirty) this.keeper?.recovery?.drop();
    } else {
      // Nothing was written: the words are pinned before anything else can replace them, and the
      // choice stays up until the writer answers it.
      pinned = await this.pin([content]);
      await this.keeper?.recovery?.now();
      this.raise({ hash: outcome.hash, theirs: null });
    }
    const written = { outcome, content, before, carried, typedSince: this.floor.editCount !== carried, pinned };
    // Still in the file's turn: what the owner redraws here, no write queued behind goes out without.
    inTurn?.(written);
    return written;
  }

  /**
   * A change heard from outside (the watcher, or the page's own re-read). While a write is out it is
   * held and decided once the write answers (`drain`).
   */
  hear(hash: string | null, revalidated = false): ExternalChangeDecision {
    const decision = this.floor.onExternalChange(hash, { revalidated });
    if (decision.kind === 'dirty-gate') this.raise({ hash, theirs: null });
    return decision;
  }

  /** The first actionable change among those heard while writes were out, once none is. */
  drain(): ExternalChangeDecision | null {
    const decision = this.floor.drainDeferred();
    if (decision?.kind === 'dirty-gate') this.raise({ hash: this.floor.pendingTheirsHash, theirs: null });
    return decision;
  }

  /** Puts up the choice; status "external-pending" until the writer answers. */
  raise(choice: Choice): void {
    this.choice = choice;
    this.floor.holdChoice(choice.hash);
  }

  /** The buffer now holds what the disk holds (a safe reload, or the writer took the other version). */
  took(content: string | null, hash: string | null): void {
    this.disk = content;
    this.diskHash = hash;
    this.keptTexts.clear();
    this.floor.confirmReloaded(hash);
    this.choice = null;
  }

  /** The page's own write that landed outside this line (a workspace write the file adopts). */
  adopted(content: string, hash: string): void {
    this.disk = content;
    this.diskHash = hash;
    this.floor.confirmPromoted(hash, this.floor.editCount);
  }

  /**
   * Keeps the page's words not on disk in Versions (`texts` when the page holds none), each once and
   * none the disk already holds. The names, or null when one could not be kept.
   */
  async keep(reason: VersionReason, texts: readonly string[] = []): Promise<string[] | null> {
    const own = this.unsaved();
    const words = (own.length > 0 ? own : texts).filter((t, i, all) => t !== this.disk && !this.keptTexts.has(t) && all.indexOf(t) === i);
    if (words.length === 0) return [];
    if (!this.keeper) return null;
    const names: string[] = [];
    for (const text of words) {
      try {
        names.push(await this.keeper.version(reason, text));
      } catch {
        return null;
      }
      this.keptTexts.add(text);
    }
    return names;
  }

  /** The words a write could not land, pinned in Versions and named to the writer. */
  async pin(texts: readonly string[] = []): Promise<string[] | null> {
    const names = await this.keep('collision', texts);
    for (const name of names ?? []) this.keeper?.preserved?.(name);
    return names;
  }

  /** Before keeping one's own words over the other version: that version goes into Versions. False when it cannot. */
  async setTheirsAside(theirs: string): Promise<boolean> {
    if (!this.keeper) return false;
    try {
      const name = await this.keeper.version('pre-keep', theirs);
      this.keeper.preserved?.(name);
      return true;
    } catch {
      return false;
    }
  }

  /** Before taking the other version: the page's words go into Versions. False when one could not be kept. */
  async setMineAside(reason: VersionReason = 'pre-reload-at-banner'): Promise<boolean> {
    const names = await this.keep(reason);
    for (const name of names ?? []) this.keeper?.preserved?.(name);
    return names !== null;
  }

  /** The recovery copy written now; true once it holds the words (none to hold counts as not). */
  recoverNow(): Promise<boolean> {
    return this.keeper?.recovery?.now() ?? Promise.resolve(false);
  }

  /** Reads the file now; the engine's own record is not touched. */
  read(): Promise<{ content: string; hash: string }> {
    return this.io.read(this.where);
  }
}
