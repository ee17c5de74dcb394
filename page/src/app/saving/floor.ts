// The conflict floor of one open file: a save lands only against the hash it was written on, and a
// change from outside never replaces unsaved words.

export type WriteStatus = 'ok' | 'collision' | 'stale';

export interface WriteOutcome {
  status: WriteStatus;
  hash: string;
}

export type SessionStatus = 'clean' | 'dirty' | 'external-pending';

export type ExternalChangeDecision =
  | { kind: 'ignore'; reason: 'unchanged' | 'write-in-flight' }
  | { kind: 'reload' }
  | { kind: 'dirty-gate' };

const UNCHANGED: ExternalChangeDecision = Object.freeze({ kind: 'ignore', reason: 'unchanged' });
const DEFERRED: ExternalChangeDecision = Object.freeze({ kind: 'ignore', reason: 'write-in-flight' });

/** The pure decision: `newHash` null means the file is gone. */
export function decideExternalChange(
  state: { lastKnownHash: string | null; dirty: boolean },
  newHash: string | null,
): ExternalChangeDecision {
  if (newHash !== null && newHash === state.lastKnownHash) return UNCHANGED;
  return state.dirty ? { kind: 'dirty-gate' } : { kind: 'reload' };
}

export class DocumentSession {
  private known: string | null;
  private isDirty = false;
  private state: SessionStatus = 'clean';
  private theirs: string | null = null;
  private inFlight = 0;
  private deferred: (string | null)[] = [];
  private edits = 0;

  /**
   * `holds`: words the owner keeps outside this count (an editor's buffer, words parked by a pane
   * that closed) that are not on disk either; an outside change never replaces them.
   */
  constructor(
    readonly relPath: string,
    initialHash: string | null,
    private readonly holds: () => boolean = () => false,
  ) {
    this.known = initialHash;
  }

  get dirty(): boolean {
    return this.isDirty || this.holds();
  }
  get status(): SessionStatus {
    return this.state;
  }
  get lastKnownHash(): string | null {
    return this.known;
  }
  get expectedForWrite(): string | null {
    return this.known;
  }
  get pendingTheirsHash(): string | null {
    return this.theirs;
  }
  get writeInFlight(): boolean {
    return this.inFlight > 0;
  }
  get editCount(): number {
    return this.edits;
  }
  /** Autosave never writes behind an open choice. */
  get canAutosave(): boolean {
    return this.dirty && this.state !== 'external-pending';
  }

  markDirty(): void {
    this.edits += 1;
    this.isDirty = true;
    if (this.state === 'clean') this.state = 'dirty';
  }

  /** Call where the bytes are taken from the buffer; returns the edit count they carry. */
  beginWrite(): number {
    this.inFlight += 1;
    return this.edits;
  }

  /** The write threw; without this every outside change would stay deferred for good. */
  abortWrite(): void {
    this.inFlight = Math.max(0, this.inFlight - 1);
  }

  onSaved(outcome: WriteOutcome, editsWritten?: number): void {
    this.inFlight = Math.max(0, this.inFlight - 1);
    if (outcome.status === 'ok') {
      this.known = outcome.hash;
      this.settleDirty(editsWritten);
      return;
    }
    // Nothing was written: keep the expectation and the words, and stop autosave until a choice.
    this.state = 'external-pending';
  }

  /** The first actionable decision among changes heard during the writes, once none is out. */
  drainDeferred(): ExternalChangeDecision | null {
    if (this.inFlight > 0) return null;
    const heard = this.deferred;
    this.deferred = [];
    for (const hash of heard) {
      const decision = this.onExternalChange(hash);
      // A file gone is never reloaded to nothing: the buffer keeps its words and the binder walk
      // says what happened.
      if (decision.kind === 'reload' && hash === null) continue;
      if (decision.kind !== 'ignore') return decision;
    }
    return null;
  }

  onExternalChange(newHash: string | null, opts: { revalidated?: boolean } = {}): ExternalChangeDecision {
    // The page's own re-read of the bytes it knows is never a change, even with a retry out.
    if (opts.revalidated && newHash === this.known) return UNCHANGED;
    if (this.inFlight > 0) {
      this.deferred.push(newHash);
      return DEFERRED;
    }
    const decision = decideExternalChange({ lastKnownHash: this.known, dirty: this.dirty }, newHash);
    if (decision.kind === 'dirty-gate') {
      this.state = 'external-pending';
      this.theirs = newHash;
    }
    return decision;
  }

  /** A choice about another version is up (raised by the owner): autosave stops until it is answered. */
  holdChoice(theirs: string | null): void {
    this.state = 'external-pending';
    this.theirs = theirs;
  }

  /** The buffer was replaced by the file. */
  confirmReloaded(diskHash: string | null): void {
    this.known = diskHash;
    this.isDirty = false;
    this.state = 'clean';
    this.theirs = null;
    this.deferred = [];
  }

  /** The writer kept their own words at the choice and they have landed over the other version. */
  confirmPromoted(myHash: string, editsWritten?: number): void {
    this.known = myHash;
    this.theirs = null;
    this.deferred = [];
    this.settleDirty(editsWritten);
  }

  private settleDirty(editsWritten: number | undefined): void {
    // A keystroke that arrived while the write was out is not in the bytes.
    this.isDirty = editsWritten !== undefined && editsWritten !== this.edits;
    this.state = this.dirty ? 'dirty' : 'clean';
  }
}
