// The play's one outline note, before its file exists and throughout its life: read on every
// binder change, made on the writer's first real keystroke (looking at the Outline never puts a
// file in the play), written back under the front matter it was read with, and guarded like a sheet.
import { errorText } from '../../storage/error-text';
import type { VersionEntry } from '../../storage/records';
import type { RecoveryBuffer } from '../../storage/recovery-snapshots';
import { OUTLINE_KEY } from '../../storage/refused-saves';
import { subjectOf } from '../../storage/save-refusal';
import { VaultWriteError } from '../../storage/vault-write-error';
import { reconstruct, split } from '../../materials/header';
import { findOutlineNote, hasContent, OUTLINE_NOTE_HOME } from '../../materials/outline-note';
import { buildsOn, rememberFailed, type FailedSaves } from '../../materials/save-chain';
import type { BinderItem } from '../../workspace/binder-tree';
import type { OutlineSettlement, OutlineSettler } from '../saving/scope';
import { oneAtATime } from '../saving/line';
import { OpenFile, type ExternalChangeDecision } from '../saving/open-file';
import { unsavedTexts, type BufferLease, type MaterialBuffer, type ParkedWords } from './buffers';
import type { DocumentHost, VersionsTarget } from './material-sessions';

export const OUTLINE_CLOSED = 'This outline belongs to a play that has closed.';
const UNSAVED_ID = 'outline-unsaved';

export interface OutlineHost extends DocumentHost {
  /**
   * Makes the note as a new material of kind "outline" titled "Outline": queued in the workspace's
   * line, or at once from inside it. Answers the new row, or null when nothing was made.
   */
  makeNote(atOnce: boolean): Promise<BinderItem | null>;
}

interface Note {
  id: string;
  path: string;
  hash: string;
  header: string | null;
  body: string;
}

export class OutlineSession implements OutlineSettler {
  private note: Note | null = null;
  /** The note's file under the one engine, made when the note is held. */
  private file: OpenFile | null = null;
  private shown = '';
  private making = false;
  private dirty = false;
  private loading = false;
  private resetCount = 0;
  private gate: { theirs: string; hash: string } | null = null;
  private readonly buffers = new Set<MaterialBuffer>();
  private parked: ParkedWords[] = [];
  private readonly failed: FailedSaves = new Map();
  private keepMine = false;
  private readonly line = oneAtATime();
  private binderSeen: readonly BinderItem[] | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly host: OutlineHost) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private changed(): void {
    this.host.changed();
    for (const l of [...this.listeners]) l();
  }

  private beacon(): void {
    this.host.beacon();
    this.changed();
  }

  get outlineBody(): string {
    return this.shown;
  }
  get outlineNotePath(): string | null {
    return this.note?.path ?? null;
  }
  get outlineLoading(): boolean {
    return this.loading;
  }
  get outlineReset(): number {
    return this.resetCount;
  }
  get outlineGate(): { theirs: string } | null {
    return this.gate ? { theirs: this.gate.theirs } : null;
  }
  get isDirty(): boolean {
    return this.dirty;
  }
  outlineNotePathOrHome(): string {
    return this.note?.path ?? OUTLINE_NOTE_HOME;
  }
  record(): Note | null {
    return this.note;
  }
  path(): string | null {
    return this.note?.path ?? null;
  }
  hasUnsaved(): boolean {
    return this.parked.length > 0 || [...this.buffers].some((b) => b.unsaved() !== null);
  }
  unsafe(): boolean {
    return this.gate !== null || this.hasUnsaved();
  }

  private full(body: string): string {
    return this.note ? reconstruct(this.note.header, body) : body;
  }

  private status(s: Parameters<DocumentHost['status']>[0]): void {
    this.host.status(s);
  }

  // --- reading -------------------------------------------------------------------------------

  /** Each time the binder changes. */
  async binderChanged(binder: readonly BinderItem[]): Promise<void> {
    this.binderSeen = binder;
    const found = findOutlineNote(binder);
    if (!found?.path) {
      if (this.note) {
        this.note = null;
        this.file = null;
        this.shown = '';
      }
      this.loading = false;
      this.changed();
      return;
    }
    if (this.note?.id === found.id) {
      // Renamed or moved, here or elsewhere: the buffer is never replaced mid-sentence.
      if (this.note.path !== found.path) {
        this.note = { ...this.note, path: found.path };
        this.file?.follow(found.path);
        this.changed();
      }
      return;
    }
    // Reading the new, empty note back would wipe the words it is being made from.
    if (this.making) return;
    const scope = this.host.scope();
    this.loading = true;
    this.changed();
    try {
      const read = await scope.io.read(found.path);
      if (this.binderSeen !== binder || !scope.isCurrent()) return;
      this.hold(found.id, found.path, read.content, read.hash, scope);
      this.failed.clear();
      this.keepMine = false;
      this.resetCount++;
    } catch (e) {
      if (scope.isCurrent()) this.host.say(errorText(e));
    } finally {
      if (this.binderSeen === binder) this.loading = false;
      this.changed();
    }
  }

  private hold(id: string, path: string, content: string, hash: string, scope?: ReturnType<OutlineHost['scope']>): void {
    const { header, body } = split(content);
    // The same note taken up again keeps its file; a note read anew gets one.
    if (this.note?.id === id && this.file) this.file.took(content, hash);
    else this.file = this.openFile(path, content, hash, scope ?? this.host.scope());
    this.note = { id, path, hash, header, body };
    this.shown = body;
  }

  /** The note's file under the engine: its words are every buffer's body under the note's front matter, kept in the note's Versions. */
  private openFile(path: string, content: string, hash: string, scope: ReturnType<OutlineHost['scope']>): OpenFile {
    return new OpenFile(scope.io, path, { content, hash }, {
      line: this.line,
      holds: () => this.hasUnsaved(),
      unsaved: () => this.unsavedBodies().map((body) => this.full(body)),
      keeper: {
        version: (reason, text) => this.host.keepVersion(this.versionId(), reason, text),
        preserved: (name) => this.host.preserve(name),
        recovery: {
          follow: () => undefined,
          now: async () => {
            this.host.captureRecovery();
            return false;
          },
          drop: () => this.host.captureRecovery(),
        },
      },
    });
  }

  // --- writing -------------------------------------------------------------------------------

  saveOutlineNote(body: string, base?: string, atOnce = false): Promise<boolean> {
    return this.save(body, base, atOnce);
  }

  private refuse(body: string, base: string | undefined): false {
    if (base !== undefined) rememberFailed(this.failed, body, base);
    this.host.captureRecovery();
    return false;
  }

  private async save(body: string, base: string | undefined, atOnce: boolean): Promise<boolean> {
    const scope = this.host.scope();
    if (!scope.isCurrent()) return false;
    if (this.loading || this.gate) return this.refuse(body, base);
    let madeNow = false;
    if (!this.note) {
      if (!hasContent(body) || this.making) return this.refuse(body, base);
      this.making = true;
      try {
        const row = await this.host.makeNote(atOnce);
        if (!row?.path) return this.refuse(body, base);
        const read = await scope.io.read(row.path);
        this.hold(row.id, row.path, read.content, read.hash, scope);
        madeNow = true;
      } catch (e) {
        if (e instanceof VaultWriteError) this.host.refused.saveRefused(OUTLINE_KEY, e, subjectOf('outline', OUTLINE_NOTE_HOME, this.host.playFolder()));
        else this.host.say(errorText(e));
        return this.refuse(body, base);
      } finally {
        this.making = false;
        this.changed();
      }
    }
    const askedOf = this.note?.id ?? null;
    return this.line(() => this.writeInLine(body, base, scope, askedOf, madeNow));
  }

  private async writeInLine(body: string, base: string | undefined, scope: ReturnType<OutlineHost['scope']>, askedOf: string | null, madeNow: boolean): Promise<boolean> {
    if (!scope.isCurrent()) return false;
    const note = this.note;
    // Another note by this turn, or a choice up: nothing is written.
    if (!note || note.id !== askedOf || this.gate) return this.refuse(body, base);
    const madeId = madeNow ? note.id : null;
    if (madeId !== note.id && base !== undefined && !this.keepMine && !buildsOn(base, note.body, this.failed)) {
      // Written on notes since replaced by another pane's or another device's save.
      this.gate = { theirs: this.full(note.body), hash: note.hash };
      this.status('conflict');
      this.changed();
      return this.refuse(body, base);
    }
    this.status('saving');
    const before = this.full(note.body);
    const content = reconstruct(note.header, body);
    const file = this.file!;
    let answer: { status: string; hash: string };
    try {
      // Already in the note's line: the write goes out now, under the engine's guard.
      answer = (await file.writeNow(() => content))!.outcome;
    } catch (e) {
      if (scope.isCurrent()) {
        if (e instanceof VaultWriteError) this.host.refused.saveRefused(OUTLINE_KEY, e, subjectOf('outline', note.path, this.host.playFolder()));
        else this.host.say(errorText(e));
        this.status('idle');
      }
      return this.refuse(body, base);
    }
    if (!scope.isCurrent()) return false;
    if (answer.status === 'ok') {
      this.note = { ...note, hash: answer.hash, body: split(content).body };
      this.shown = this.note.body;
      this.keepMine = false;
      this.failed.delete(body);
      this.parked = this.parked.filter((p) => p.full !== body);
      this.beacon();
      this.host.refused.saveLanded(OUTLINE_KEY);
      this.host.keepWritingVersion(note.id, content, before);
      this.status('saved');
      // A change heard while the write was out is judged now that the page's own bytes are known.
      await this.takeUp(file, file.drain(), scope);
      return true;
    }
    this.refuse(body, base);
    try {
      const now = await scope.io.read(note.path);
      if (scope.isCurrent() && this.note?.id === note.id) {
        this.gate = { theirs: now.content, hash: now.hash };
        this.status('conflict');
        this.changed();
      }
    } catch {
      // Unreadable now: the next save meets the same answer.
    }
    return false;
  }

  setOutlineDirty(dirty: boolean): void {
    this.dirty = dirty;
    this.beacon();
  }

  // --- the choice ----------------------------------------------------------------------------

  private unsavedBodies(): string[] {
    return unsavedTexts(this.buffers, this.parked, null);
  }

  private versionId(): string {
    return this.note?.id ?? OUTLINE_KEY;
  }

  async resolveOutlineGate(choice: 'mine' | 'theirs'): Promise<void> {
    const gate = this.gate;
    const note = this.note;
    if (!gate || !note) return;
    const theirs = split(gate.theirs);
    const file = this.file;
    if (!file) return;
    if (choice === 'theirs') {
      if (!(await file.setMineAside())) {
        this.host.say("Your version couldn't be kept in Versions, so nothing was replaced.");
        return;
      }
      this.note = { ...note, hash: gate.hash, header: theirs.header, body: theirs.body };
      file.took(gate.theirs, gate.hash);
      this.gate = null;
      this.parked = [];
      this.failed.clear();
      this.keepMine = false;
      this.shown = theirs.body;
      this.resetCount++;
      this.status('saved');
      this.beacon();
      return;
    }
    if (!(await file.setTheirsAside(gate.theirs))) {
      this.host.say("The other version couldn't be kept in Versions, so nothing was replaced.");
      return;
    }
    this.note = { ...note, hash: gate.hash, header: theirs.header, body: theirs.body };
    // The next save asserts theirs, so a further change collides rather than being lost.
    file.took(gate.theirs, gate.hash);
    this.gate = null;
    this.keepMine = true;
    this.changed();
    const buffers = [...this.buffers];
    if (buffers.some((b) => b.unsaved() !== null)) await Promise.all(buffers.map((b) => b.flush()));
    else if (this.parked.length > 0) {
      const newest = this.parked[this.parked.length - 1]!;
      await this.save(newest.full, newest.base, false);
    } else {
      const page = buffers[0]?.page() ?? null;
      if (page !== null && page !== theirs.body) await this.save(page, undefined, false);
      else {
        this.keepMine = false;
        this.status('saved');
      }
    }
    this.beacon();
  }

  // --- buffers, leaving, recovery --------------------------------------------------------------

  registerOutlineBuffer(buffer: MaterialBuffer): BufferLease {
    this.buffers.add(buffer);
    const generation = this.host.bufferGeneration();
    let released = false;
    return {
      take: () => this.parked.pop() ?? null,
      release: (words) => {
        if (released) return;
        released = true;
        this.buffers.delete(buffer);
        if (words && generation === this.host.bufferGeneration() && this.host.scope().playId !== null && words.full !== this.note?.body) this.parked.push(words);
        this.beacon();
      },
    };
  }

  async flush(): Promise<void> {
    await Promise.all([...this.buffers].map((b) => b.flush()));
  }

  settle(quitting = false): Promise<OutlineSettlement> {
    return this.keepOutlineInLine(quitting);
  }

  /** Keeps the note's words for a leave or a quit. */
  async keepOutlineInLine(quitting: boolean): Promise<OutlineSettlement> {
    await this.line(() => undefined);
    const scope = this.host.scope();
    if (!scope.isCurrent() || scope.playId === null) return this.hasUnsaved() ? 'lost' : 'landed';
    const onDisk = this.note?.body ?? '';
    const taken: ParkedWords[] = [];
    for (const b of this.buffers) {
      const w = b.words();
      if (w) taken.push(w);
    }
    taken.push(...[...this.parked].reverse());
    this.parked = [];
    const candidates = taken.filter((w, i) => w.full !== onDisk && taken.findIndex((o) => o.full === w.full) === i);
    const one = candidates.find((w) => buildsOn(w.base, onDisk, this.failed)) ?? null;
    let outcome: OutlineSettlement = 'landed';
    const nowhere: ParkedWords[] = [];
    let landed: string | null = null;
    const keep = async (w: ParkedWords) => {
      try {
        this.host.preserve(await this.host.keepVersion(this.versionId(), 'collision', this.full(w.full)));
        if (outcome === 'landed') outcome = 'kept';
      } catch {
        outcome = 'lost';
        nowhere.push(w);
      }
    };
    if (one) {
      if (await this.save(one.full, one.base, true)) landed = one.full;
      else await keep(one);
    }
    for (const w of candidates) if (w !== one) await keep(w);
    const back = quitting ? candidates.filter((w) => w.full !== landed) : nowhere;
    this.parked = [...back.reverse(), ...this.parked];
    return outcome;
  }

  recoveryCopies(): RecoveryBuffer[] {
    const playId = this.host.scope().playId;
    if (playId === null) return [];
    let bodies = this.unsavedBodies();
    if (bodies.length === 0) bodies = [...this.failed.keys()];
    return bodies
      .filter((b) => b !== this.note?.body && (this.note !== null || hasContent(b)))
      .map((body, index) => ({
        key: `outline:${index}`,
        playId,
        scriptId: this.note?.id ?? UNSAVED_ID,
        path: this.outlineNotePathOrHome(),
        content: this.full(body),
      }));
  }

  versionsOf(id: string): VersionsTarget | null {
    if (this.host.scope().playId === null || (id !== OUTLINE_KEY && id !== this.note?.id)) return null;
    const own = this.note !== null && id === this.note.id;
    return {
      title: 'Outline notes',
      list: async () => {
        const mine = await this.host.listVersions(id);
        if (!own) return mine;
        const before: VersionEntry[] = await this.host.listVersions(OUTLINE_KEY).catch(() => []);
        return [...mine, ...before].sort((a, b) => Date.parse(b.ts) - Date.parse(a.ts));
      },
      read: (name) => (own ? this.host.readVersion(id, name).catch(() => this.host.readVersion(OUTLINE_KEY, name)) : this.host.readVersion(id, name)),
      current: () => {
        const body = [...this.buffers].map((b) => b.words()?.full ?? null).find((t) => t !== null) ?? this.parked.at(-1)?.full ?? this.note?.body ?? this.shown;
        return this.full(body);
      },
      restore: (name) => this.restore(id, name),
    };
  }

  private async restore(id: string, name: string): Promise<boolean> {
    const scope = this.host.scope();
    try {
      const text = await (this.versionsOf(id)?.read(name) ?? Promise.reject(new Error('no play open')));
      if (!scope.isCurrent()) return false;
      const bodies = [...this.unsavedBodies(), this.note?.body ?? this.shown].filter((b, i, all) => b !== '' && all.indexOf(b) === i);
      for (const b of bodies) this.host.preserve(await this.host.keepVersion(this.versionId(), 'pre-restore', this.full(b)));
      const body = split(text).body;
      if (!(await this.save(body, undefined, false))) return false;
      this.parked = [];
      this.shown = body;
      this.resetCount++;
      this.beacon();
      return true;
    } catch (e) {
      this.host.say(errorText(e));
      return false;
    }
  }

  // --- outside changes and the workspace's own writes -----------------------------------------

  onExternal(path: string, hash: string | null, revalidated = false): boolean {
    const note = this.note;
    const file = this.file;
    if (!note || !file || path !== note.path) return false;
    if (hash === null) return true;
    // Held while a save of the note is out: its answer tells the page's own echo from another's edit.
    void this.takeUp(file, file.hear(hash, revalidated), this.host.scope());
    return true;
  }

  /** An outside change the engine judged: read what is there, then choose or take it up. */
  private async takeUp(file: OpenFile, decision: ExternalChangeDecision | null, scope: ReturnType<OutlineHost['scope']>): Promise<void> {
    if (!decision || decision.kind === 'ignore') return;
    const path = file.path;
    let read: { content: string; hash: string };
    try {
      read = await scope.io.read(path);
    } catch {
      // An unreadable file changes nothing.
      return;
    }
    if (!scope.isCurrent() || this.file !== file || this.note?.path !== path || read.hash === file.hash) return;
    if (this.hasUnsaved()) {
      this.gate = { theirs: read.content, hash: read.hash };
      this.status('conflict');
      this.changed();
      return;
    }
    this.hold(this.note.id, path, read.content, read.hash);
    this.keepMine = false;
    this.resetCount++;
    this.changed();
  }

  /** A workspace write to the note's file runs here, in order with the note's own saves. */
  inLine<T>(job: () => Promise<T>): Promise<T> {
    return this.line(job);
  }

  adoptWrite(path: string, content: string, hash: string): void {
    if (!this.note || this.note.path !== path) return;
    this.hold(this.note.id, path, content, hash);
    this.keepMine = false;
    this.changed();
  }

  reset(): void {
    this.note = null;
    this.file = null;
    this.gate = null;
    this.parked = [];
    this.failed.clear();
    this.keepMine = false;
    this.shown = '';
    this.binderSeen = null;
    this.changed();
  }
}
