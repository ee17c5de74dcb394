// The road of one keystroke to disk: the open script's edits become guarded writes after a pause,
// one write out and one follow-up at most; a write that cannot land keeps the words in recovery
// and, on a collision, in a pinned version; the words are settled before anything replaces them.
import { AutosaveScheduler, DEFAULT_AUTOSAVE, type AutosaveOptions } from '../storage/autosave';
import { DocumentSession, type WriteOutcome } from '../storage/document-session';
import { errorText } from '../storage/error-text';
import type { RecoverySnapshots } from '../storage/recovery-snapshots';
import { scriptKey, type RefusedSaves } from '../storage/refused-saves';
import { saveProblem, saveRefusal, subjectOf, type SaveProblem } from '../storage/save-refusal';
import type { TimerHost } from '../storage/timers';
import { VaultWriteError } from '../storage/vault-write-error';
import type { VersionReason, WritingVersions } from '../storage/writing-versions';

export type SaveStatus = 'idle' | 'dirty' | 'saving' | 'saved' | 'conflict' | 'unsaved';

export interface ScriptItem {
  id: string;
  path: string;
  title: string;
}

export type ScriptSettlement =
  | { safe: true; message: string | SaveProblem | null }
  | { safe: false; title: string; why: 'not-kept' | 'still-changing'; recovered: boolean };

export interface ScriptSessionDeps<D> {
  serialize(doc: D): string;
  parse(text: string): D;
  /** Replaces the editor's content outside the undo history and resets it; returns the document read back. */
  loadIntoEditor(doc: D): D;
  vault: {
    read(rel: string): Promise<{ content: string; hash: string }>;
    write(rel: string, content: string, expected: string | null): Promise<WriteOutcome>;
  };
  /** Keeps a version with a reason and returns its name. */
  keepVersion(playId: string, scriptId: string, reason: VersionReason, content: string): Promise<string>;
  versions: WritingVersions;
  recovery: RecoverySnapshots;
  refused: RefusedSaves;
  timers: TimerHost;
  playId(): string | null;
  playFolder(): string;
  /** A play from a newer app is never written. */
  readOnly(): boolean;
  /** The binder's current item for an id: it may have moved or gone while a read was out. */
  lookup(id: string): ScriptItem | null;
  /** The error line: a sentence, a refusal's words, or none to clear it. */
  say(message: string | SaveProblem | null): void;
  changed(): void;
  /** Hands a change heard after the open to the judge of outside changes. */
  judge?(change: { relPath: string; hash: string }): void;
  checkRecovery?(playId: string, item: ScriptItem, text: string): void;
  baseline?(path: string, content: string): void;
  /** Puts the caret back for the loaded script (see restore-caret). */
  restoreCaret?(path: string): void;
}

const quoted = (text: string) => `\u201C${text}\u201D`;
const LAND_PASSES = 4;
const PIN_PASSES = 5;

export class ScriptSession<D> {
  private session: DocumentSession | null = null;
  private path: string | null = null;
  private activeId: string | null = null;
  private page: D | null = null;
  private title = '';
  private loading = false;
  private onDiskText: string | null = null;
  private autosave: AutosaveScheduler;
  private line: Promise<unknown> = Promise.resolve();
  private inFlight = false;
  private queued = false;
  private waiters: (() => void)[] = [];
  private failed: DocumentSession | null = null;
  private openSeq = 0;
  private openPending = false;
  private gateUp = false;
  private state: SaveStatus = 'idle';
  private readonly kept: string[] = [];

  constructor(private readonly deps: ScriptSessionDeps<D>) {
    this.autosave = this.makeAutosave(DEFAULT_AUTOSAVE);
  }

  get status(): SaveStatus {
    // "unsaved" is derived: a refusal is held and nothing louder is being said.
    if (this.deps.refused.count > 0 && this.state !== 'conflict' && this.state !== 'saving') return 'unsaved';
    return this.state;
  }
  get gate(): boolean {
    return this.gateUp;
  }
  get preserved(): readonly string[] {
    return this.kept;
  }
  /** A play from a newer app is not editable: no words may be typed that only a recovery snapshot would hold. */
  get editable(): boolean {
    return this.session !== null && !this.deps.readOnly();
  }
  /** A flush is out; a quit waits for it. */
  get flushing(): boolean {
    return this.inFlight;
  }
  get openPath(): string | null {
    return this.path;
  }
  get document(): D | null {
    return this.page;
  }
  get documentSession(): DocumentSession | null {
    return this.session;
  }

  /** A play loaded: its own pair, else the default. */
  useAutosave(options: AutosaveOptions): void {
    this.autosave.cancel();
    this.autosave = this.makeAutosave(options);
  }

  onEditorChange(doc: D): void {
    if (this.loading || !this.session) return;
    this.page = doc;
    this.session.markDirty();
    this.setStatus('dirty');
    this.autosave.schedule();
    this.deps.recovery.dirty();
  }

  /** An explicit save also retries a refused write. */
  onSaveShortcut(): Promise<void> {
    this.autosave.cancel();
    return this.flush();
  }

  onBlur(): void {
    this.autosave.flushNow();
  }

  flush(): Promise<void> {
    if (this.deps.readOnly()) return Promise.resolve();
    const done = new Promise<void>((resolve) => this.waiters.push(resolve));
    if (this.inFlight) {
      // Any number of callers coalesce into one follow-up, which reads a fresh expectation.
      this.queued = true;
      return done;
    }
    this.inFlight = true;
    this.queued = true;
    void this.runPasses();
    return done;
  }

  captureUnsaved(): string | null {
    return this.session?.dirty && this.page !== null ? this.deps.serialize(this.page) : null;
  }

  /** Never throws: identical content is deduplicated by the versions ring. */
  async snapshotBuffer(reason: VersionReason): Promise<string | null> {
    const id = this.activeId;
    const playId = this.deps.playId();
    if (id === null || playId === null || this.page === null) return null;
    try {
      return await this.deps.keepVersion(playId, id, reason, this.deps.serialize(this.page));
    } catch {
      return null;
    }
  }

  async landOpenScript(): Promise<void> {
    for (let pass = 0; pass < LAND_PASSES; pass++) {
      this.autosave.cancel();
      const session = this.session;
      if (!session) return;
      const busy = this.inFlight;
      // Behind a banner or refused: the words stay unsaved and the caller decides.
      if (!busy && (!session.canAutosave || this.failed === session)) return;
      await this.flush();
      if (!busy && this.failed === session) return;
    }
  }

  async settleOpenScript(): Promise<ScriptSettlement> {
    await this.landOpenScript();
    const session = this.session;
    if (!session || this.page === null || !session.dirty) return { safe: true, message: null };
    const failed = this.failed === session;
    const title = this.title || 'The script';
    let keptName: string | null = null;
    let keptText: string | null = null;
    for (let pass = 0; pass < PIN_PASSES && this.session === session; pass++) {
      const text = this.captureUnsaved();
      if (text === null || text === keptText) break;
      const name = await this.snapshotBuffer('collision');
      if (name === null) break;
      keptName = name;
      keptText = text;
    }
    const now = this.session === session ? this.captureUnsaved() : keptText;
    if (keptName !== null && (now === null || now === keptText)) {
      void this.deps.recovery.saved();
      this.kept.push(keptName);
      if (!failed) return { safe: true, message: 'Unsaved edits were kept in Versions.' };
      const sentence = `${quoted(title)} couldn't be saved, so its unsaved words were kept in Versions.`;
      const refusal = this.deps.refused.refusalOf(this.refusalKey());
      if (!refusal) return { safe: true, message: sentence };
      const problem = saveProblem(refusal.refusal, refusal.subject, 'saving', this.deps.refused.pcWords());
      return { safe: true, message: { title: sentence, detail: problem.title, code: problem.code } };
    }
    const recovered = await this.deps.recovery.writeNow();
    return { safe: false, title, why: keptName !== null ? 'still-changing' : 'not-kept', recovered };
  }

  async openScript(item: ScriptItem): Promise<void> {
    if (!item.path) return;
    const seq = ++this.openSeq;
    const latest = () => seq === this.openSeq;
    if (this.session && item.id === this.activeId) {
      // Clicking the open script takes back an open still reading.
      this.openPending = false;
      return;
    }
    this.openPending = true;
    let read: { content: string; hash: string };
    try {
      read = await this.deps.vault.read(item.path);
    } catch (error) {
      if (latest()) {
        this.openPending = false;
        this.deps.say(errorText(error));
        this.deps.changed();
      }
      return;
    }
    if (!latest()) return;
    const settlement = await this.settleOpenScript();
    if (!latest() || !this.openPending) return;
    this.openPending = false;
    if (!settlement.safe) {
      this.deps.say(
        settlement.why === 'still-changing'
          ? `${quoted(settlement.title)} was still changing, so it stays open for now.`
          : `${quoted(settlement.title)} couldn't be saved or kept in Versions, so it stays open. Copy anything you need before switching.`,
      );
      this.deps.changed();
      return;
    }
    const current = this.deps.lookup(item.id);
    if (!current) return;

    // The swap: nothing is awaited until the new session is in place.
    void this.deps.versions.reset(current.id);
    this.autosave.cancel();
    this.path = current.path;
    this.activeId = current.id;
    this.title = current.title;
    this.applyLoaded(current.path, read.content);
    const session = new DocumentSession(current.path, read.hash);
    this.session = session;
    this.failed = null;
    this.deps.refused.forgetRefused((key) => key.startsWith('script:'));
    const playId = this.deps.playId();
    if (playId !== null) {
      this.deps.recovery.attach({ playId, scriptId: current.id, path: current.path }, () => this.captureUnsaved());
      this.deps.checkRecovery?.(playId, current, read.content);
    }
    // A change that landed between the read and the swap would otherwise pass unseen.
    void this.deps.vault.read(current.path).then(
      (again) => {
        if (this.session === session && again.hash !== read.hash) this.deps.judge?.({ relPath: current.path, hash: again.hash });
      },
      () => undefined,
    );
    this.gateUp = false;
    this.setStatus('saved');
    this.deps.say(settlement.message);
  }

  /** Retries a refused save when the window comes forward. */
  onFocus(): void {
    if (this.deps.refused.keys().some((key) => key.startsWith('script:'))) void this.flush();
  }

  /** The reload after an outside change to a clean buffer. */
  async reloadFromDisk(): Promise<void> {
    const session = this.session;
    const path = this.path;
    if (!session || path === null) return;
    let read: { content: string; hash: string };
    try {
      read = await this.deps.vault.read(path);
    } catch (error) {
      this.deps.say(errorText(error));
      return;
    }
    if (this.session !== session || session.dirty) return;
    this.autosave.cancel();
    this.applyLoaded(path, read.content);
    session.confirmReloaded(read.hash);
    void this.deps.recovery.saved();
    this.gateUp = false;
    this.setStatus('saved');
  }

  private applyLoaded(path: string, content: string): void {
    this.onDiskText = content;
    this.deps.baseline?.(path, content);
    this.loading = true;
    try {
      this.page = this.deps.loadIntoEditor(this.deps.parse(content));
    } finally {
      this.loading = false;
    }
    this.deps.restoreCaret?.(path);
  }

  private async runPasses(): Promise<void> {
    try {
      while (this.queued) {
        this.queued = false;
        await this.pass();
      }
      const decision = this.session?.drainDeferred() ?? null;
      if (decision?.kind === 'reload') await this.reloadFromDisk();
      else if (decision?.kind === 'dirty-gate') this.raiseGate();
    } finally {
      this.inFlight = false;
      const waiting = this.waiters;
      this.waiters = [];
      for (const resolve of waiting) resolve();
    }
  }

  private async pass(): Promise<void> {
    // Everything from here belongs to THIS script; the state is not read again after the write.
    const session = this.session;
    const path = this.path;
    const taken = this.page;
    const id = this.activeId;
    const playId = this.deps.playId();
    if (!session || path === null || taken === null || id === null || playId === null || !session.canAutosave) return;
    this.setStatus('saving');
    let content = this.deps.serialize(taken);
    const before = this.onDiskText;
    let carried = session.beginWrite();
    if (this.failed === session) this.failed = null;
    const isOpen = () => this.session === session;

    let outcome: WriteOutcome;
    try {
      outcome = await this.inLine(async () => {
        // A write ahead in the line, a board change or a restore may have changed the page.
        if (isOpen() && this.page !== taken && this.page !== null) {
          content = this.deps.serialize(this.page);
          carried = session.editCount;
        }
        return this.deps.vault.write(path, content, session.expectedForWrite);
      });
    } catch (error) {
      session.abortWrite();
      this.failed = session;
      if (!(error instanceof VaultWriteError)) this.deps.say(errorText(error));
      else if (isOpen()) this.deps.refused.saveRefused(this.refusalKey(), error, subjectOf('script', path, this.deps.playFolder()));
      else this.deps.say(saveProblem(saveRefusal(error), subjectOf('script', path, this.deps.playFolder()), 'saving', this.deps.refused.pcWords()));
      if (isOpen()) {
        await this.deps.recovery.writeNow();
        this.setStatus('idle');
      }
      return;
    }
    session.onSaved(outcome, carried);

    if (outcome.status === 'ok') {
      this.deps.refused.saveLanded(scriptKey(id));
      if (!session.dirty) void this.deps.recovery.saved({ playId, scriptId: id });
      void this.deps.versions.landed(playId, id, content, 'fountain', before);
      if (!isOpen()) return;
      this.onDiskText = content;
      if (session.dirty) {
        this.setStatus('dirty');
        this.autosave.schedule();
      } else this.setStatus('saved');
      return;
    }

    // Nothing was written: pin the page's words before anything else can replace them.
    const name = isOpen()
      ? await this.snapshotBuffer('collision')
      : await this.deps.keepVersion(playId, id, 'collision', content).catch(() => null);
    if (name !== null) this.kept.push(name);
    if (isOpen()) {
      await this.deps.recovery.writeNow();
      this.raiseGate();
    }
  }

  private raiseGate(): void {
    this.gateUp = true;
    this.setStatus('conflict');
  }

  private refusalKey(): string {
    return scriptKey(this.activeId ?? this.path ?? '');
  }

  /** Every write of the open script's file goes through this line, one after another. */
  scriptWrites<T>(op: () => Promise<T>): Promise<T> {
    return this.inLine(op);
  }

  private inLine<T>(op: () => Promise<T>): Promise<T> {
    const next = this.line.then(op, op);
    this.line = next.catch(() => undefined);
    return next;
  }

  private setStatus(status: SaveStatus): void {
    this.state = status;
    this.deps.changed();
  }

  private makeAutosave(options: AutosaveOptions): AutosaveScheduler {
    return new AutosaveScheduler(options, () => void this.flush(), this.deps.timers);
  }
}
