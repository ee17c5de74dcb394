// The road of one keystroke to disk: the open script's edits become guarded writes after a pause,
// one write out and one follow-up at most; a write that cannot land keeps the words in recovery
// and, on a collision, in a pinned version; the words are settled before anything replaces them.
import { keptText, parse, serialize, type CharacterEntry, type Doc, type FrontMatter } from '../../fountain';
import type { LayoutMeta } from '../../layout';
import { AutosaveScheduler, DEFAULT_AUTOSAVE, type AutosaveOptions } from '../../storage/autosave';
import type { DocumentSession, WriteOutcome } from '../saving/floor';
import { OpenFile, type Written } from '../saving/open-file';
import { caretPosition, readCaret, takeTheirs } from '../saving/script-caret';
import { oneAtATime } from '../saving/line';
import type { SaveStatus, ScriptSettlement } from '../saving/settled';
import { errorText } from '../../storage/error-text';
import { QUIET_MS } from '../../editor/quiet-time';
import { logged } from '../../editor/work-log';
import { KEPT_AT_QUIT } from '../../storage/quit-note';
import { NO_FILE_YET, type VaultEntry } from '../../storage/records';
import type { RecoverySnapshots } from '../../storage/recovery-snapshots';
import { scriptKey, type RefusedSaves } from '../../storage/refused-saves';
import { saveProblem, saveRefusal, subjectOf, type SaveProblem } from '../../storage/save-refusal';
import { setBackground, type TimerHandle, type TimerHost } from '../../storage/timers';
import { VaultWriteError } from '../../storage/vault-write-error';
import type { VersionReason, WritingVersions } from '../../storage/writing-versions';
import type { CaretMemory } from './caret-memory';
import { RecoveryOffers, type RecoveryOffersDeps } from './recovery-offers';
import { restoreCaret } from './restore-caret';
import { ScriptCards, type CardsPort, type PlayFileCell } from './script-cards';
import type { ScriptEditor } from './script-editor';

export type ScriptView = 'editor' | 'corkboard' | 'outliner' | 'cast' | 'changes';

export interface ScriptItem {
  id: string;
  path: string;
  title: string;
  /** A binder row's kind; a script when absent. */
  type?: string;
}

export type { LayoutMeta };

export interface ScriptVault {
  read(rel: string): Promise<{ content: string; hash: string }>;
  write(rel: string, content: string, expected: string | null, rebasable?: boolean): Promise<WriteOutcome>;
  list(relDir: string): Promise<VaultEntry[]>;
}

export interface ScriptSessionDeps {
  vault: ScriptVault;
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
  /** Bumped by the workspace's teardown; a slow answer started under an older one is dropped. */
  generation?(): number;
  closing?(): boolean;
  /** Practising in the practice play: caret memory keys carry the play. */
  practising?(): boolean;
  /** The binder's current item for an id: it may have moved or gone while a read was out. */
  lookup(id: string): ScriptItem | null;
  /** The error line: a sentence, a refusal's words, or none to clear it. */
  say(message: string | SaveProblem | null): void;
  notice?(text: string): void;
  changed(): void;
  /** Only the save status moved: the status line alone is drawn anew. Without it the whole shell is. */
  statusChanged?(): void;
  /** Hands a change heard after the open to the judge of outside changes. */
  judge?(change: { relPath: string; hash: string }): void;
  /** The recovery store's claims of words earlier sessions left behind; without it no offer is made. */
  recoveryFiles?: RecoveryOffersDeps['recovery'];
  /** The Changes baseline of a file: what a later change from outside is compared with. */
  baseline?(path: string, content: string): void;
  caretMemory?: CaretMemory;
  /** Launch waits for the open script to settle (or fail). */
  settledPlay?(): void;
  /** The play's store in app data, for the note a quit left. */
  removeStoreFile?(playId: string, rel: string): Promise<unknown>;
  openMaterial?(item: ScriptItem): void;
  cards?: CardsPort;
  playFile?: PlayFileCell;
  /** Ends the task, so a key waiting is served before the next step of the work after a save; the window's waits for a pause in the keys. */
  nextTask?(): Promise<void>;
  /** Resolves once the editor a script is put into exists; an open waits for it beside its read. */
  editorReady?(): Promise<void>;
}

const quoted = (text: string) => `\u201C${text}\u201D`;
const LAND_PASSES = 4;
const PIN_PASSES = 5;
export const CARET_WRITE_DELAY_MS = 600;
/**
 * The pause in typing after which the shell hears of the words typed into an unsaved script. Its
 * drawing is long on a long play: told in the short gaps between a writer's keys, it held up the next one.
 */
export const TYPED_TELL_MS = QUIET_MS;

export const RELOAD_REFUSED =
  "The unsaved words couldn't be kept in Versions or as a recovery copy, so they stay in the editor. Copy anything you need, then choose again.";
export const THEIRS_UNREADABLE = "The other version can't be read here, so it was left in place. Your words are still in this window.";
export const THEIRS_NOT_KEPT = "The other version couldn't be kept in Versions, so nothing was replaced.";
export const APPLY_OTHER_SCRIPT = 'Another script opened before that could be put back, so nothing was replaced.';
export const APPLY_NOT_KEPT = "What the script holds now couldn't be kept in Versions, so nothing was replaced.";
export const APPLY_TYPED_NOT_KEPT = "What was typed while the script was being replaced couldn't be kept in Versions, so it stays on the page.";
const BOARD_COLLIDED = 'The script changed on disk \u2014 reload before editing the board.';
/** Said once, after a start that followed a run ended without quitting while words were unsaved. */
export const lastRunSentence = (title: string): string =>
  `Vorlandine closed before it could save the last words typed: ${quoted(title)} is back up to the words it saved last, with the caret after them.`;
export const SCENES_CHANGED = "The scenes changed while that change was being saved, so it wasn't made. Make it again.";

/** The same change made on the page as it stands now, or none when its scenes are no longer the ones it named. */
export type Redo = (page: Doc) => Doc | null;

export class ScriptSession {
  private editor: ScriptEditor | null = null;
  private stopSelection: (() => void) | null = null;
  /** The open script's file under the one engine; its conflict floor is the document session. */
  private file: OpenFile | null = null;
  private path: string | null = null;
  private activeId: string | null = null;
  private front: FrontMatter = {};
  private meta: LayoutMeta = {};
  private page: Doc | null = null;
  private title = '';
  private loading = false;
  private onDiskText: string | null = null;
  /** An edit of the writer's since the last save took the page (the program's own additions are not). */
  private writerEdited = false;
  private autosave: AutosaveScheduler;
  /** Every write of the open script's file, one after another: shared by each file this session opens. */
  private readonly line = oneAtATime();
  private inFlight = false;
  private queued = false;
  private waiters: (() => void)[] = [];
  private failed: DocumentSession | null = null;
  private openSeq = 0;
  private openPending = false;
  private reloadSeq = 0;
  private quitNote: { playId: string; message: string | SaveProblem } | null = null;
  private lastRun: Promise<boolean> | null = null;
  private gateUp = false;
  private answering: Promise<void> | null = null;
  private state: SaveStatus = 'idle';
  private readonly kept: string[] = [];
  private currentView: ScriptView = 'editor';
  private activeRow: string | null = null;
  private openKey: string | null = null;
  private caretNote: { key: string; position: number } | null = null;
  private caretTimer: TimerHandle | null = null;
  private tellTimer: TimerHandle | null = null;
  private statusTimer: TimerHandle | null = null;
  private lastTyped = -Infinity;
  /** The last text made from the page, with the page and front matter it was made from. */
  private text: { page: Doc | null; front: FrontMatter; disk: string | null; text: string } | null = null;
  /** The file as it stands, written canonical: what an edit is told apart from. */
  private diskForm: { disk: string; canonical: string } | null = null;
  /** The last text made to be written, with its canonical form. */
  private madeForm: { disk: string; canonical: string } | null = null;
  private programCast = new Set<string>();
  /** Bumped by each save that lands: only the newest reads the cards. */
  private cardsTurn = 0;
  readonly cards: ScriptCards;
  readonly offers: RecoveryOffers | null;

  constructor(private readonly deps: ScriptSessionDeps) {
    this.autosave = this.makeAutosave(DEFAULT_AUTOSAVE);
    this.cards = new ScriptCards({
      vault: deps.vault,
      cards: deps.cards,
      playFile: deps.playFile,
      playId: () => deps.playId(),
      activeId: () => this.activeId,
      readOnly: () => deps.readOnly(),
      now: () => deps.timers.now(),
    });
    const files = deps.recoveryFiles;
    this.offers = files
      ? new RecoveryOffers({
          recovery: files,
          list: (dir) => deps.vault.list(dir),
          keepRecovery: (playId, scriptId, content) => deps.keepVersion(playId, scriptId, 'recovery', content),
          open: () => ({ playId: this.session ? deps.playId() : null, scriptId: this.activeId, generation: deps.generation?.() ?? 0 }),
          applyScriptText: (content) => this.applyScriptText(content),
          notice: (text) => deps.notice?.(text),
          say: (text) => deps.say(text),
          changed: () => deps.changed(),
        })
      : null;
  }

  private get session(): DocumentSession | null {
    return this.file?.session ?? null;
  }

  /**
   * The script's file under the engine: its words are the page serialized, kept in the script's
   * Versions and the session's recovery snapshot, and only while this file is the one open.
   */
  private openFile(item: ScriptItem, read: { content: string; hash: string }): OpenFile {
    const playId = this.deps.playId();
    const recovery = this.deps.recovery;
    const file: OpenFile = new OpenFile(this.deps.vault, item.path, read, {
      line: this.line,
      unsaved: () => {
        if (this.file !== file) return [];
        const words = this.captureUnsaved();
        return words === null ? [] : [words];
      },
      keeper: {
        version: (reason, content) => (playId === null ? Promise.reject(new Error('no play open')) : this.deps.keepVersion(playId, item.id, reason, content)),
        preserved: (name) => this.kept.push(name),
        recovery: {
          follow: () => recovery.dirty(),
          // The snapshot follows the open script only.
          now: () => (this.file === file ? recovery.writeNow() : Promise.resolve(false)),
          drop: () => void (playId === null ? undefined : recovery.saved({ playId, scriptId: item.id })),
        },
      },
    });
    return file;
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
  get activeScriptId(): string | null {
    return this.activeId;
  }
  get scriptTitle(): string {
    return this.title;
  }
  /** The open play's id, ":" and the script's id, as it was when a sheet opened. */
  get openScriptKey(): string | null {
    return this.openKey;
  }
  get document(): Doc | null {
    return this.page;
  }
  get frontMatter(): FrontMatter {
    return this.front;
  }
  get layoutMeta(): LayoutMeta {
    return this.meta;
  }
  get documentSession(): DocumentSession | null {
    return this.session;
  }
  get currentEditor(): ScriptEditor | null {
    return this.editor;
  }
  get view(): ScriptView {
    return this.currentView;
  }
  get activeItem(): string | null {
    return this.activeRow;
  }
  get pendingOpen(): boolean {
    return this.openPending;
  }

  /** The play turned out to be from a newer app: no more words may be typed into it. */
  readOnlyChanged(): void {
    this.editor?.setEditable(this.editable);
    this.deps.changed();
  }

  /** A play loaded: its own pair, else the default. */
  useAutosave(options: AutosaveOptions): void {
    this.autosave.cancel();
    this.autosave = this.makeAutosave(options);
  }

  onEditorReady(editor: ScriptEditor): void {
    this.stopSelection?.();
    this.editor = editor;
    editor.setEditable(this.editable);
    this.stopSelection = editor.onSelectionChange((position) => this.noteCaret(position));
  }

  onEditorChange(doc: Doc): void {
    if (this.loading || !this.session) return;
    this.page = doc;
    this.markEdited(false, true);
  }

  /** An explicit save also retries a refused write. */
  onSaveShortcut(): Promise<void> {
    this.autosave.cancel();
    return this.flush();
  }

  /** The window's blur and the page's unload. */
  onBlur(): void {
    this.autosave.flushNow();
  }

  /** Retries a refused save when the window comes forward. */
  onFocus(): void {
    if (this.deps.refused.keys().some((key) => key.startsWith('script:'))) void this.flush();
  }

  /** The front matter changed through a sheet: an edit like any other, written by autosave. */
  takeFrontMatter(frontMatter: FrontMatter): void {
    // A name the program listed stays its own while the writer leaves its entry as it was.
    const before = new Map((this.front.characters ?? []).map((c) => [c.name, c]));
    for (const entry of frontMatter.characters ?? []) {
      const was = before.get(entry.name);
      if (!was || was.description !== entry.description) this.programCast.delete(entry.name);
    }
    this.front = frontMatter;
    this.meta = layoutMetaOf(frontMatter, this.title);
    if (this.session) this.markEdited();
    else this.deps.changed();
  }

  /** The names the program listed on the cast page itself: shown and printed, never written to the file. */
  get listedByProgram(): ReadonlySet<string> {
    return this.programCast;
  }

  /**
   * The cast list as the program follows the cues: `characters` in place of the list, `added` the
   * names it listed now. No edit of the writer's, so nothing is written for it.
   */
  takeProgramCast(characters: CharacterEntry[], added: readonly string[]): void {
    for (const name of added) this.programCast.add(name);
    const { characters: _old, ...rest } = this.front;
    this.front = characters.length ? { ...rest, characters } : rest;
    this.meta = layoutMetaOf(this.front, this.title);
    this.deps.changed();
  }

  /** The front matter as the file holds it: without the names only the program listed. */
  private writtenFront(front: FrontMatter): FrontMatter {
    const listed = front.characters;
    if (!listed || this.programCast.size === 0) return front;
    const characters = listed.filter((c) => c.description !== undefined || !this.programCast.has(c.name));
    if (characters.length === listed.length) return front;
    const { characters: _old, ...rest } = front;
    return characters.length ? { ...rest, characters } : rest;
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

  /** The serialized script while it holds unsaved words. */
  captureUnsaved(): string | null {
    return this.session?.dirty && this.page !== null ? this.serialized() : null;
  }

  /** The page as it stands, unsaved words included; empty with no document. */
  currentScriptText(): string {
    return this.page === null ? '' : this.serialized();
  }

  /** Never throws: identical content is deduplicated by the versions ring. */
  async snapshotBuffer(reason: VersionReason): Promise<string | null> {
    const id = this.activeId;
    const playId = this.deps.playId();
    if (id === null || playId === null || this.page === null) return null;
    try {
      return await this.deps.keepVersion(playId, id, reason, this.serialized());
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

  /** `early` is the script's read already sent, by a caller that knew the path first. */
  async openScript(item: ScriptItem, early?: Promise<{ content: string; hash: string }>): Promise<void> {
    if (!item.path || (this.deps.closing?.() ?? false)) return;
    const seq = ++this.openSeq;
    const generation = this.generation();
    const latest = () => seq === this.openSeq && generation === this.generation();
    if (this.session && item.id === this.activeId) {
      // Clicking the open script takes back an open still reading.
      this.openPending = false;
      return;
    }
    this.openPending = true;
    let read: { content: string; hash: string };
    try {
      [read] = await Promise.all([early ?? this.deps.vault.read(item.path), this.deps.editorReady?.()]);
    } catch (error) {
      if (latest()) {
        this.openPending = false;
        this.deps.say(errorText(error));
        this.deps.settledPlay?.();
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
    const file = this.openFile(current, read);
    this.file = file;
    const session = file.session;
    this.writerEdited = false;
    this.programCast = new Set();
    this.applyLoaded(current.path, read.content);
    this.failed = null;
    this.deps.refused.forgetRefused((key) => key.startsWith('script:'));
    const playId = this.deps.playId();
    this.openKey = playId === null ? null : `${playId}:${current.id}`;
    if (playId !== null) this.deps.caretMemory?.rememberScript(playId, current.id);
    if (playId !== null) {
      this.deps.recovery.attach({ playId, scriptId: current.id, path: current.path }, () => this.captureUnsaved());
      this.offers?.withdrawExcept(playId, current.id);
      void this.offers?.checkRecovery(playId, current, read.content);
    }
    // A change that landed between the read and the swap would otherwise pass unseen.
    void this.deps.vault.read(current.path).then(
      (again) => {
        if (this.session === session && again.hash !== read.hash) this.deps.judge?.({ relPath: current.path, hash: again.hash });
      },
      () => undefined,
    );
    this.activeRow = current.id;
    this.gateUp = false;
    this.editor?.setEditable(this.editable);
    this.setStatus('saved');
    this.deps.say(settlement.message);
    this.sayQuitNote();
    this.sayLastRun(session, current.title);
    // Where the cards wait for the script's first frame, the open does not wait for them.
    const cards = this.openCards(session);
    if (this.deps.nextTask) void cards.catch(() => undefined);
    else await cards;
  }

  /** The cards of the script just put in, once the writer has seen its first page. */
  private async openCards(session: DocumentSession): Promise<void> {
    const turn = ++this.cardsTurn;
    await this.deps.nextTask?.();
    if (this.session !== session || this.cardsTurn !== turn || !this.page) return;
    await this.cards.refresh(this.page);
  }

  /**
   * The open script's row was renamed or moved: a rename changes no bytes, so the same session
   * follows the file, its hash, its unsaved words and an open choice with it. False when the row
   * is not the open script's.
   */
  followRow(item: ScriptItem): boolean {
    const file = this.file;
    if (!file || item.id !== this.activeId || !item.path) return false;
    const from = this.path;
    this.title = item.title;
    this.meta = layoutMetaOf(this.front, this.title);
    if (from === item.path) return true;
    this.path = item.path;
    file.follow(item.path);
    this.deps.recovery.moved(item.path);
    if (this.onDiskText !== null) this.deps.baseline?.(item.path, this.onDiskText);
    // The caret is remembered by path: it comes along.
    const caret = this.editor?.caret();
    if (caret !== null && caret !== undefined) this.deps.caretMemory?.rememberCaret(this.caretKey(item.path), caret);
    this.deps.changed();
    return true;
  }

  selectItem(item: ScriptItem): void {
    this.activeRow = item.id;
    const type = item.type ?? 'script';
    if (type === 'script') {
      if (!(this.session && item.id === this.activeId && !this.openPending)) void this.openScript(item);
    } else if (type === 'outline') this.currentView = 'outliner';
    else if (type !== 'folder') this.deps.openMaterial?.(item);
    this.deps.changed();
  }

  setView(view: ScriptView): void {
    if (this.activeId !== null) this.activeRow = this.activeId;
    this.currentView = view;
    this.deps.changed();
  }

  /** What the last quit left to say about a play; said once, after its first script opens. */
  holdQuitNote(note: { playId: string; message: string | SaveProblem } | null): void {
    this.quitNote = note;
  }

  /** Whether the run before this one ended without quitting while words were unsaved. */
  noteLastRun(unsaved: Promise<boolean>): void {
    this.lastRun = unsaved.catch(() => false);
  }

  /** Once, with the first script opened: what came back is what was saved last. */
  private sayLastRun(session: DocumentSession, title: string): void {
    const asked = this.lastRun;
    if (!asked) return;
    this.lastRun = null;
    void Promise.all([asked, this.offers?.whenChecked()]).then(([unsaved]) => {
      // Newer words found in a recovery copy are offered in their own banner, which says it.
      if (!unsaved || this.session !== session || this.offers?.offer) return;
      this.deps.notice?.(lastRunSentence(title));
    });
  }

  sayQuitNote(): void {
    const note = this.quitNote;
    if (!note || note.playId !== this.deps.playId()) return;
    this.quitNote = null;
    this.deps.say(note.message);
    void this.deps.removeStoreFile?.(note.playId, KEPT_AT_QUIT).catch(() => undefined);
  }

  /** The workspace's teardown, after it settled the open script: the next play starts clean. */
  clear(): void {
    this.autosave.cancel();
    this.flushCaret();
    this.deps.recovery.detach();
    this.offers?.clear();
    this.file = null;
    this.path = null;
    this.activeId = null;
    this.page = null;
    this.front = {};
    this.programCast = new Set();
    this.text = null;
    this.meta = {};
    this.title = '';
    this.onDiskText = null;
    this.failed = null;
    this.openPending = false;
    this.openKey = null;
    this.activeRow = null;
    this.gateUp = false;
    this.quitNote = null;
    this.editor?.setEditable(false);
    this.setStatus('idle');
  }

  /** The reload after an outside change, and the choice of the other version at the banner. */
  async reloadFromDisk(): Promise<void> {
    const file = this.file;
    const session = this.session;
    const path = this.path;
    if (!file || !session || path === null) return;
    const seq = ++this.reloadSeq;
    const stillOpen = () => this.session === session && seq === this.reloadSeq;
    const atBanner = this.gateUp;
    const reason: VersionReason = atBanner ? 'pre-reload-at-banner' : 'pre-reload';
    // At the choice the engine sets the page's words aside; a plain reload keeps what the page showed.
    const keep = async () => (atBanner ? ((await file.setMineAside(reason)) ? reason : null) : this.snapshotBuffer(reason));
    let count = session.editCount;
    let kept = await keep();
    let read: { content: string; hash: string };
    try {
      read = await this.deps.vault.read(path);
    } catch (error) {
      if (stillOpen()) this.deps.say(errorText(error));
      return;
    }
    if (!stillOpen()) return;
    if (session.editCount !== count) {
      if (!atBanner) {
        // Unsaved edits now: an outside change never reloads over them.
        if (file.hear(read.hash).kind === 'dirty-gate') this.raiseGate();
        return;
      }
      count = session.editCount;
      kept = await keep();
      if (!stillOpen() || session.editCount !== count) return;
    }
    const clean = !session.dirty;
    if (!clean && kept === null) {
      const recovered = await this.deps.recovery.writeNow();
      if (!stillOpen() || session.editCount !== count) return;
      if (!recovered) {
        this.deps.say(RELOAD_REFUSED);
        return;
      }
      // The snapshot is now the only home of the replaced words; typing goes on under a new owner.
      this.deps.recovery.keepAndContinue();
    }
    // The caret stays in the words it stood in, wherever the other program's edit moved them.
    this.applyLoaded(path, read.content, { keepCaret: true });
    file.took(read.content, read.hash);
    if (kept !== null || clean) void this.deps.recovery.saved();
    this.autosave.cancel();
    this.gateUp = false;
    this.setStatus('saved');
    if (this.page) await this.cards.refresh(this.page);
  }

  /** The judge's hand-off of a change made elsewhere to the open script's file. */
  async onOutsideChange(hash: string | null, opts: { revalidated?: boolean } = {}): Promise<void> {
    const file = this.file;
    if (!file) return;
    const decision = file.hear(hash, opts.revalidated === true);
    // A file gone is never reloaded to nothing: the buffer keeps every word and the binder walk
    // says what happened (a rename points the script to its new path).
    if (decision.kind === 'reload' && hash !== null) await this.reloadFromDisk();
    else if (decision.kind === 'dirty-gate') {
      // Autosave never writes behind an open choice; the words are kept while it is up.
      this.autosave.cancel();
      void file.recoverNow();
      this.raiseGate();
    }
  }

  loadTheirs(): Promise<void> {
    return this.answerOnce(() => this.reloadFromDisk());
  }

  /** The writer keeps their own words at the choice: the other version goes into Versions first. */
  keepMine(): Promise<void> {
    return this.answerOnce(() => this.keepMineNow());
  }

  /**
   * One answer to the choice at a time. A second press while the first is out (a double click, or a
   * key typed on as the button takes the focus) is the same answer: run again, it would read the
   * page's own landed words as yet another version and raise the choice over them.
   */
  private answerOnce(answer: () => Promise<void>): Promise<void> {
    if (this.answering) return this.answering;
    const out = answer().finally(() => {
      if (this.answering === out) this.answering = null;
    });
    this.answering = out;
    return out;
  }

  private async keepMineNow(): Promise<void> {
    const session = this.session;
    const path = this.path;
    const id = this.activeId;
    const playId = this.deps.playId();
    const file = this.file;
    if (!file || !session || path === null || this.page === null || playId === null || id === null) return;
    let expected: string;
    const theirs = await this.deps.vault.read(path).catch(() => null);
    if (theirs !== null) {
      if (!(await file.setTheirsAside(theirs.content))) {
        this.deps.say(THEIRS_NOT_KEPT);
        return;
      }
      // A further change collides rather than being lost.
      expected = theirs.hash;
    } else {
      if (await this.listed(path)) {
        this.deps.say(THEIRS_UNREADABLE);
        return;
      }
      expected = NO_FILE_YET;
    }
    if (this.file !== file || this.page === null) return;
    const isOpen = () => this.session === session;
    let written: Written | null;
    try {
      // Words typed while theirs was being kept belong in what replaces it: the page at the write's turn.
      written = await file.write(() => (isOpen() ? this.serialized() : null), expected);
    } catch (error) {
      this.deps.say(this.deps.refused.changeRefused(error, 'script', path));
      return;
    }
    if (!written) return;
    const { outcome, content } = written;
    if (outcome.status === 'ok') {
      this.deps.refused.saveLanded(scriptKey(id));
      if (!isOpen()) return;
      this.onDiskText = content;
      this.gateUp = false;
      // The banner goes with this news, so the whole shell hears it even mid-typing.
      if (session.dirty) {
        this.setStatus('dirty');
        this.autosave.schedule();
      } else this.setStatus('saved');
      return;
    }
    // It changed again: the banner now concerns that newest version.
    file.hear(outcome.hash);
    if (isOpen()) this.raiseGate();
  }

  /**
   * Replaces the whole script with `content` through a guarded write; what the buffer holds is
   * kept in Versions first. `forSession` is the document session it was asked for.
   */
  async applyScriptText(content: string, forSession?: DocumentSession): Promise<boolean> {
    const session = this.session;
    const path = this.path;
    if (!session || path === null) return false;
    if (forSession && forSession !== session) {
      this.deps.say(APPLY_OTHER_SCRIPT);
      return false;
    }
    // Unsaved words are pinned, not only kept where the ring may prune them.
    if (session.dirty && (await this.snapshotBuffer('collision')) === null) {
      this.deps.say(APPLY_NOT_KEPT);
      return false;
    }
    if ((await this.snapshotBuffer('pre-apply')) === null) {
      this.deps.say(APPLY_NOT_KEPT);
      return false;
    }
    if (this.session !== session) return false;
    const parsed = parse(content);
    try {
      const landed = await this.writeScriptDoc(session, path, parsed.doc, parsed.frontMatter);
      if (landed === null) return false;
    } catch (error) {
      this.deps.say(this.deps.refused.changeRefused(error, 'script', path));
      return false;
    }
    if (this.page) await this.cards.refresh(this.page);
    this.setStatus(session.dirty ? 'dirty' : 'saved');
    return true;
  }

  /**
   * A change made elsewhere (the board, the outline) written through the script's line; shown on the
   * page only once it landed. Answers the hash that landed, or none (the writer was told why).
   */
  async writeBoardDoc(doc: Doc, redo: Redo): Promise<string | null> {
    const session = this.session;
    const path = this.path;
    if (!session || path === null) return null;
    return this.writeScriptDoc(session, path, doc, this.front, redo);
  }

  /** What the page holds against the disk, after a change from elsewhere landed. */
  statusBySession(): void {
    if (this.session) this.setStatus(this.session.dirty ? 'dirty' : 'saved');
  }

  /** The whole script written under the guard; answers the hash that landed, or none. */
  private async writeScriptDoc(session: DocumentSession, path: string, doc: Doc, frontMatter: FrontMatter, redo?: Redo): Promise<string | null> {
    const id = this.activeId;
    const file = this.file;
    if (!file || file.session !== session) return null;
    const content = this.textOf({ frontMatter: this.writtenFront(frontMatter), doc });
    const carried = session.editCount;
    let shown = null as 'loaded' | 'rebased' | 'stale' | null;
    const written = await file.write(() => ({ content, carried }), undefined, ({ outcome: answer }) => {
      // The page is brought up to date in this turn, so a save queued behind never goes out without the change.
      if (answer.status === 'ok' && this.session === session) {
        if (session.editCount === carried) {
          this.takeLoaded(path, content, frontMatter, doc);
          shown = 'loaded';
        } else if (redo) {
          const again = this.page === null ? null : redo(this.page);
          if (again === null) shown = 'stale';
          else {
            this.onDiskText = content;
            this.deps.baseline?.(path, content);
            this.rebaseEditor(again);
            shown = 'rebased';
          }
        }
      }
    });
    const outcome = written!.outcome;
    if (outcome.status === 'ok') {
      if (this.failed === session) this.failed = null;
      if (id !== null) this.deps.refused.saveLanded(scriptKey(id));
    }
    if (this.session !== session) return null;
    const decision = file.drain();
    if (decision && decision.kind !== 'ignore') this.raiseGate();
    if (outcome.status !== 'ok') {
      this.deps.say(BOARD_COLLIDED);
      return null;
    }
    if (shown === 'loaded' || shown === 'rebased') return outcome.hash;
    if (shown === 'stale') {
      // The page keeps the typing; saving it undoes the change on disk.
      this.deps.say(SCENES_CHANGED);
      this.autosave.schedule();
      return null;
    }
    if (session.editCount !== carried) {
      // Typed while the script was being replaced: keep the page in Versions first.
      let pinned: string | null = null;
      for (let pass = 0; pass < PIN_PASSES; pass++) {
        const before = session.editCount;
        const name = await this.snapshotBuffer('collision');
        if (this.session !== session) return null;
        if (name === null) break;
        pinned = name;
        if (session.editCount === before) break;
        this.kept.push(name);
      }
      if (pinned === null) {
        this.deps.say(APPLY_TYPED_NOT_KEPT);
        this.autosave.schedule();
        return null;
      }
      this.kept.push(pinned);
      this.takeLoaded(path, content, frontMatter, doc);
      // The page is what landed now; with a choice up, the choice decides.
      if (session.canAutosave) file.took(content, outcome.hash);
      return outcome.hash;
    }
    this.takeLoaded(path, content, frontMatter, doc);
    return outcome.hash;
  }

  /** Puts a script typed on meanwhile onto the page, replacing only what differs: an edit, kept off the undo history. */
  private rebaseEditor(doc: Doc): void {
    if (this.editor?.rebase) this.page = this.editor.rebase(doc);
    else {
      this.loadDocIntoEditor(doc);
    }
    this.markEdited();
  }

  private takeLoaded(path: string, content: string, frontMatter: FrontMatter, doc: Doc): void {
    // The caret stays in the words it stood in: a scene moved on the Board carries it along.
    const editor = this.editor;
    const was = editor && this.page ? { doc: this.page, at: this.caretReading(editor) } : null;
    this.onDiskText = content;
    this.front = frontMatter;
    this.meta = layoutMetaOf(frontMatter, this.title);
    this.loadDocIntoEditor(doc);
    this.deps.baseline?.(path, content);
    if (!was?.at || !editor) return;
    const place = takeTheirs(was.doc, was.doc, doc, was.at).caret;
    const pos = place ? caretPosition(place, editor.blocks().map((b) => b.pos), editor.docSize()) : null;
    if (pos !== null) editor.setCaret(pos);
  }

  /** Synchronous: its callers check that nothing changed while a read was out. */
  applyLoaded(path: string, content: string, how: { keepCaret?: boolean } = {}): void {
    const editor = this.editor;
    const was = how.keepCaret && editor && this.page ? { doc: this.page, at: this.caretReading(editor), base: this.onDiskText } : null;
    this.onDiskText = content;
    this.deps.baseline?.(path, content);
    const parsed = parse(content);
    // A name the file lists is the file's, whoever listed it first.
    for (const entry of parsed.frontMatter.characters ?? []) this.programCast.delete(entry.name);
    this.front = parsed.frontMatter;
    this.meta = layoutMetaOf(parsed.frontMatter, this.title);
    if (!was || !editor) {
      this.loadDocIntoEditor(parsed.doc);
      this.restoreCaret(path);
      return;
    }
    // Only the blocks the other program changed are replaced, and the caret stays in the words it
    // stood in: never put back by the remembered offset, which an edit above the caret has moved.
    const base = was.base === null ? { type: 'doc' as const, content: [] } : parse(was.base).doc;
    const taken = takeTheirs(was.doc, base, parsed.doc, was.at);
    this.loadDocIntoEditor(taken.doc);
    const pos = taken.caret ? caretPosition(taken.caret, editor.blocks().map((b) => b.pos), editor.docSize()) : null;
    if (pos !== null) editor.setCaret(pos);
  }

  private caretReading(editor: ScriptEditor): ReturnType<typeof readCaret> {
    const caret = editor.caret();
    return caret === null ? null : readCaret(editor.blocks().map((b) => b.pos), caret);
  }

  /** The load is not an edit: off the undo history, which is emptied after it. */
  loadDocIntoEditor(doc: Doc): void {
    this.loading = true;
    try {
      const shown = doc.content.length > 0 ? doc : { type: 'doc' as const, content: [{ type: 'action' as const }] };
      // The page setting goes in with the words, as the shell would hand it in after: one layout.
      this.page = this.editor ? this.editor.load(shown, { meta: this.meta, frontMatter: this.path !== null ? this.front : null }) : shown;
    } finally {
      this.loading = false;
    }
  }

  restoreCaret(path: string, settled: () => void = () => this.deps.settledPlay?.()): void {
    restoreCaret(
      {
        editor: () => this.editor,
        generation: () => this.generation(),
        openPath: () => this.path,
        remembered: (p) => this.deps.caretMemory?.recallCaret(this.caretKey(p), this.editor?.docSize() ?? 0) ?? null,
        timers: this.deps.timers,
      },
      path,
      settled,
    );
  }

  private generation(): number {
    return this.deps.generation?.() ?? 0;
  }

  private caretKey(path: string): string {
    const playId = this.deps.playId();
    return this.deps.practising?.() && playId !== null ? `practice:${playId}/${path}` : path;
  }

  // Arrow keys cost one write per delay, not one per key.
  private noteCaret(position: number): void {
    if (this.loading || this.path === null) return;
    this.caretNote = { key: this.caretKey(this.path), position };
    if (this.caretTimer !== null) return;
    this.caretTimer = this.deps.timers.set(() => this.flushCaret(), CARET_WRITE_DELAY_MS);
  }

  private rememberCaretNow(path: string, position: number): void {
    // A later move still pending is written after, so the latest caret wins.
    this.deps.caretMemory?.rememberCaret(this.caretKey(path), position);
    if (this.caretNote && this.caretNote.key === this.caretKey(path) && this.caretNote.position === position) {
      this.caretNote = null;
    }
  }

  private flushCaret(): void {
    if (this.caretTimer !== null) this.deps.timers.clear(this.caretTimer);
    this.caretTimer = null;
    const note = this.caretNote;
    this.caretNote = null;
    if (note) this.deps.caretMemory?.rememberCaret(note.key, note.position);
  }

  /** Whether the writer edited since the last save took the page; the next save starts afresh. */
  private takeWriterEdited(): boolean {
    const edited = this.writerEdited;
    this.writerEdited = false;
    return edited;
  }

  private markEdited(byProgram = false, typed = false): void {
    if (!byProgram) this.writerEdited = true;
    this.file?.edited();
    // Typing under the choice keeps saying so: nothing is written until the writer chooses.
    const status = this.gateUp ? 'conflict' : 'dirty';
    // A key in a script already unsaved changes only what the shell works out from the words (the
    // cast's weights, a scene's speakers): it hears of them once the typing pauses. Told at every
    // key, the whole shell was drawn anew in the key's frame.
    if (typed) this.lastTyped = this.deps.timers.now();
    if (typed && this.state === status) this.tellSoon();
    else if (typed) this.setStatusAfterFrame(status);
    else this.setStatus(status);
    this.autosave.schedule();
  }

  /** A key that turns the status (a save just landed): the shell is drawn after the key's own frame, not in it. */
  private setStatusAfterFrame(status: SaveStatus): void {
    this.state = status;
    if (this.statusTimer !== null) return;
    this.statusTimer = setBackground(this.deps.timers, () => {
      this.statusTimer = null;
      logged('told-status', () => this.tellStatus());
    }, 0);
  }

  /**
   * A save's own turns of the status while the writer types: the status line follows at once and
   * the rest of the shell when the typing pauses. Drawn whole, a long play's shell held up the next key.
   */
  private tellStatus(): void {
    if (!this.deps.statusChanged || this.deps.timers.now() - this.lastTyped >= TYPED_TELL_MS) {
      this.deps.changed();
      return;
    }
    this.deps.statusChanged();
    this.tellSoon();
  }

  private setSaveStatus(status: SaveStatus): void {
    this.state = status;
    this.tellStatus();
  }

  private tellSoon(): void {
    if (this.tellTimer !== null) this.deps.timers.clear(this.tellTimer);
    this.tellTimer = setBackground(this.deps.timers, () => {
      this.tellTimer = null;
      logged('told', () => this.deps.changed());
    }, TYPED_TELL_MS);
  }

  // A save asks when it starts and again when its write's turn comes: unchanged words are made into text once.
  // The file keeps the writer's own form wherever the page did not change it.
  private serialized(): string {
    const { page, front } = this;
    const disk = this.onDiskText;
    if (this.text?.page === page && this.text.front === front && this.text.disk === disk) return this.text.text;
    const script = { frontMatter: this.writtenFront(front), doc: page ?? { type: 'doc' as const, content: [] } };
    const text = logged('serialize', () => this.textOf(script));
    this.text = { page, front, disk, text };
    return text;
  }

  private textOf(script: { frontMatter: FrontMatter; doc: Doc }): string {
    const disk = this.onDiskText;
    if (disk === null) return serialize(script);
    const kept = keptText(disk, script, this.canonicalOf(disk));
    // Once these words land, the file's canonical form is already known.
    this.madeForm = { disk: kept.text, canonical: kept.canonical };
    return kept.text;
  }

  private canonicalOf(disk: string): string {
    if (this.diskForm?.disk === disk) return this.diskForm.canonical;
    this.diskForm = this.madeForm?.disk === disk ? this.madeForm : { disk, canonical: logged('serialize-disk', () => serialize(parse(disk))) };
    return this.diskForm.canonical;
  }

  private async listed(path: string): Promise<boolean> {
    const slash = path.lastIndexOf('/');
    const dir = slash < 0 ? '' : path.slice(0, slash);
    const name = path.slice(slash + 1);
    try {
      return (await this.deps.vault.list(dir)).some((e) => !e.isDir && e.name === name);
    } catch {
      // Unknown: writing only where nothing is stays safe.
      return false;
    }
  }

  private async runPasses(): Promise<void> {
    try {
      do {
        while (this.queued) {
          this.queued = false;
          await this.pass();
        }
        const decision = this.file?.drain() ?? null;
        if (decision?.kind === 'reload') await this.reloadFromDisk();
        else if (decision?.kind === 'dirty-gate') this.raiseGate();
        // A save asked for during the reload coalesced into this run: it is written here, or never.
      } while (this.queued);
    } finally {
      this.inFlight = false;
      const waiting = this.waiters;
      this.waiters = [];
      for (const resolve of waiting) resolve();
    }
  }

  private async pass(): Promise<void> {
    // Everything from here belongs to THIS script; the state is not read again after the write.
    const file = this.file;
    const session = this.session;
    const path = this.path;
    const id = this.activeId;
    const playId = this.deps.playId();
    if (!file || !session || path === null || this.page === null || id === null || playId === null || !session.canAutosave) return;
    logged('save-status', () => this.setSaveStatus('saving'));
    const taken = this.serialized();
    const before = this.onDiskText;
    let writerWords = false;
    let caretAtTake: number | null = null;
    if (this.failed === session) this.failed = null;
    const isOpen = () => this.session === session;

    let written: Written | null;
    try {
      // The page as it stands when the write's turn comes: a write ahead in the line, a board
      // change or a restore may have changed it. A key typed after this moment keeps the file dirty.
      written = await file.write(() => {
        writerWords = this.takeWriterEdited() || writerWords;
        // Where the caret stood as these words were taken: where they end, if this is all that survives.
        caretAtTake = isOpen() ? (this.editor?.caret() ?? null) : null;
        return isOpen() && this.page !== null ? this.serialized() : taken;
      });
    } catch (error) {
      if (writerWords) this.writerEdited = true;
      this.failed = session;
      if (!(error instanceof VaultWriteError)) this.deps.say(errorText(error));
      else if (isOpen()) this.deps.refused.saveRefused(this.refusalKey(), error, subjectOf('script', path, this.deps.playFolder()));
      else this.deps.say(saveProblem(saveRefusal(error), subjectOf('script', path, this.deps.playFolder()), 'saving', this.deps.refused.pcWords()));
      if (isOpen()) {
        await file.recoverNow();
        this.setStatus('idle');
      }
      return;
    }
    if (!written) return;
    const { outcome, content } = written;

    if (outcome.status === 'ok') {
      this.deps.refused.saveLanded(scriptKey(id));
      // A save of only the program's own addition keeps no version: the writer's sitting starts after it.
      if (writerWords) void this.deps.versions.landed(playId, id, content, 'fountain', before);
      if (!isOpen()) return;
      this.onDiskText = content;
      // Remembered with the words on disk, not a moment later: after a kill the caret comes back at their end.
      if (caretAtTake !== null) this.rememberCaretNow(path, caretAtTake);
      if (session.dirty) {
        this.setSaveStatus('dirty');
        this.autosave.schedule();
      } else this.setSaveStatus('saved');
      void this.refreshCards(session, content).catch(() => undefined);
      return;
    }

    // Nothing was written; the engine pinned the words and wrote their recovery copy.
    if (writerWords) this.writerEdited = true;
    if (isOpen()) this.raiseGate();
  }

  /** The cards from the text that landed: read and reconciled each in a task of its own, for the newest save only. */
  private async refreshCards(session: DocumentSession, content: string): Promise<void> {
    const turn = ++this.cardsTurn;
    const current = () => this.session === session && this.cardsTurn === turn;
    await this.deps.nextTask?.();
    if (!current()) return;
    const written = logged('cards-read', () => parse(content).doc);
    await this.deps.nextTask?.();
    if (!current()) return;
    await logged('cards', () => this.cards.refresh(written));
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
    return this.line(op);
  }

  private setStatus(status: SaveStatus): void {
    this.state = status;
    this.deps.changed();
  }

  private makeAutosave(options: AutosaveOptions): AutosaveScheduler {
    return new AutosaveScheduler(options, () => void this.flush(), this.deps.timers);
  }
}

/** The layout's title falls back to the script's name when the title page has none. */
export function layoutMetaOf(frontMatter: FrontMatter, fallbackTitle: string): LayoutMeta {
  const meta: LayoutMeta = { frontMatter, title: frontMatter.title || fallbackTitle };
  const author = (frontMatter.authors ?? []).join(', ');
  if (author) meta.author = author;
  return meta;
}
