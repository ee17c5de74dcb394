// The workspace orchestrator: the one holder of what is open. Every scope change and binder
// operation runs on one line; callbacks read the live state object, never a rendered copy; a slow
// answer compares the generation it started under and is dropped when the workspace moved on.
// The class holds the cells; each section's work is a module of its own beside it (named at the
// section), which reaches the cells through the controller it is handed.
import type { Doc } from '../../fountain';
import { BufferBeacon, type BufferFacts } from '../../storage/buffer-beacon';
import type { CommandClient } from '../../storage/command-client';
import { errorText } from '../../storage/error-text';
import type { RecoverySnapshots } from '../../storage/recovery-snapshots';
import { createRefusedSaves, type RefusedSaves } from '../../storage/refused-saves';
import { WINDOW_TIMERS, type TimerHost } from '../../storage/timers';
import type { WritingVersions } from '../../storage/writing-versions';
import { FormatRegistry } from '../../format/registry';
import { createSessionServices } from '../script/session-services';
import type { PlayFileCell } from '../script/script-cards';
import { ScriptTools } from '../script/script-tools';
import { sceneOrdinalAt } from '../../editor/scenes';
import { BoardChanges } from '../script/board-changes';
import * as ops from '../../workspace/binder-ops';
import { findItem, type BinderItem } from '../../workspace/binder-tree';
import { computeWeights } from '../../workspace/cast';
import type { KeptFile, VaultPlay } from '../../workspace/discovery';
import type { Loaded, PlayFile } from '../../workspace/play-file';
import type { QuitSettled } from '../saving/settled';
import type { ScriptSession } from '../script/script-session';
import type { ThrottleCell } from './helpers';
import { OutsideJudge } from '../outside/judge';
import { OUTLINE_CLOSED } from '../materials/outline-session';
import { createWorkspaceDocuments, type WorkspaceDocuments } from '../materials/workspace-documents';
import { PlayChanges } from '../outside/play-changes';
import { Revalidation } from '../outside/revalidation';
import { oneAtATime } from '../saving/line';
import { captureDocumentScope, type DocumentScope, type MaterialsSettler, type OutlineSettler } from '../saving/scope';
import type { SaveStatus, TrashResult, Workspace, WorkspaceError } from './types';
import type { FormatSpec } from '../../format/types';
import * as openScript from './open-script';
import * as playsFolder from './plays-folder';
import * as outsideChanges from './outside-changes';
import * as binderOperations from './binder-operations';
import * as record from './record';
import * as practice from './practice';
import { VERSION_RESTORED, type WorkspaceDeps, type EarlyRead, type OpenPlay, type Live } from './live';

export { holdsTextOnly, MAX_FOLDER_PANELS, VERSION_RESTORED, type HeldElsewhere, type WorkspaceDeps } from './live';

export class WorkspaceController {
  readonly client: CommandClient;
  readonly vault: CommandClient['vault'];
  readonly timers: TimerHost;
  readonly now: () => number;
  readonly scopeLine = oneAtATime();
  private readonly listeners = new Set<() => void>();
  private readonly statusListeners = new Set<() => void>();
  readonly recovery: RecoverySnapshots;
  readonly versions: WritingVersions;
  readonly refused: RefusedSaves;
  readonly session: ScriptSession;
  readonly tools: ScriptTools;
  readonly playFileCell: PlayFileCell;
  readonly board: BoardChanges;
  generation = 0;
  epoch = 0;
  closing = false;
  walking: Promise<void> | null = null;
  walkAgain = false;
  booting: Promise<void> | null = null;
  private snapshotCache: Workspace | null = null;
  readonly appearancesCell: ThrottleCell = { timer: null };
  lastCast: { binder: unknown; cards: unknown; materials: number } = { binder: null, cards: null, materials: -1 };
  readonly st: Live;
  readonly beacon: BufferBeacon;
  /** The open play's ledger of outside changes and what is offered on top of it. */
  readonly outside: PlayChanges;
  /** The one judge of changes made outside the window. */
  readonly judge: OutsideJudge;
  readonly revalidation: Revalidation;
  materialsTick = 0;
  materialsShown = 0;
  /** The open play's sheets and outline note, unless the record is handed others. */
  readonly documents: WorkspaceDocuments;
  sheetStatus: SaveStatus | null = null;

  constructor(readonly deps: WorkspaceDeps) {
    this.client = deps.client;
    this.vault = deps.client.vault;
    this.timers = deps.timers ?? WINDOW_TIMERS;
    this.now = deps.now ?? (() => Date.now());
    this.st = {
      mode: 'picker',
      vaultRoot: null,
      root: null,
      plays: [],
      booted: false,
      launchWalk: null,
      playSettled: false,
      open: null,
      binder: [],
      missingItems: [],
      newlyFiled: new Set(),
      activeId: null,
      readOnly: false,
      rawPlay: null,
      conflictCopies: [],
      preserved: [],
      error: null,
      notice: null,
      scriptId: null,
      scriptTitle: '',
      view: 'editor',
      cards: [],
      justCreated: null,
      providers: [],
      below: null,
      keptFolder: null,
      cloudRoot: null,
      suggestedFolder: null,
      canReveal: false,
      canPickFolder: true,
      pickerShowsMessage: false,
      quitNote: null,
      shownFormat: null,
      ...practice.NO_PRACTICE,
    };
    this.refused = createRefusedSaves({
      showProblem: (p) => this.say(p),
      showText: (t) => this.say(t),
      showNotice: (t) => this.set({ notice: t }),
      pcWords: () => this.deps.pcWords?.() ?? false,
      playFolder: () => this.st.open?.dir ?? '',
    });
    const sessions = createSessionServices(this.client, typeof window === 'undefined' ? undefined : window, this.timers);
    this.recovery = sessions.recovery;
    this.versions = sessions.versions;
    this.playFileCell = this.makePlayFileCell();
    this.session = sessions.scriptSession(this.scriptPort());
    this.tools = new ScriptTools({
      session: this.session,
      cards: this.session.cards,
      vault: this.vault,
      playFile: this.playFileCell,
      generation: () => this.generation,
      readOnly: () => this.st.readOnly,
      format: () => this.resolvedFormat().spec,
      formatId: () => this.resolvedFormat().spec.id,
      showFormat: (id) => {
        this.st.shownFormat = id;
        this.tools.recompute();
      },
      languageChanged: () => this.changed(),
      say: (m) => {
        if (m !== null) this.say(m);
      },
      notice: (t) => this.set({ notice: t }),
      timers: this.timers,
      storage: () => this.deps.storage?.() ?? null,
      renderers: () => sessions.exportRenderers(),
      exporter: this.client.exporter,
      record: (event) => this.deps.record?.(event),
      changed: () => this.changed(),
    });
    this.board = new BoardChanges({
      session: this.session,
      vault: this.vault,
      playFile: this.playFileCell,
      refused: this.refused,
      playId: () => this.st.open?.id ?? null,
      cards: () => this.st.cards,
      showCards: (cards) => this.set({ cards }),
      say: (m) => this.say(m),
      now: () => this.now(),
    });
    this.beacon = new BufferBeacon((dirty) => this.client.settings.setBufferState(dirty));
    this.deps.heldElsewhere?.onChange(() => this.changed());
    this.documents = this.makeDocuments();
    this.outside = new PlayChanges(this.playChangesPort(sessions.keepVersion));
    this.judge = new OutsideJudge(this.judgePort());
    this.revalidation = new Revalidation({
      read: (rel) => this.vault.read(rel),
      generation: () => this.generation,
      paths: () => this.pathsOnScreen(),
      ...(deps.ownWrites ? { writing: (rel: string) => deps.ownWrites!.writeState(rel) } : {}),
      judge: (change) => void this.judge.handleExternalChange(change),
      walk: () => this.reconcileNow(),
    });
  }

  get sheets(): MaterialsSettler {
    return this.deps.materials ?? this.documents.materials;
  }
  get note(): OutlineSettler {
    return this.deps.outline ?? this.documents.outline;
  }

  private makeDocuments(): WorkspaceDocuments {
    return createWorkspaceDocuments({
      client: this.client,
      timers: this.timers,
      versions: this.versions,
      refused: this.refused,
      scope: () => this.captureScope(),
      bufferGeneration: () => this.epoch,
      beacon: () => void this.beacon?.run(this.bufferFacts()),
      say: (m) => {
        if (m !== null) this.say(m);
      },
      preserve: (name) => this.set({ preserved: [...this.st.preserved, name] }),
      playFolder: () => this.st.open?.dir ?? '',
      changed: () => this.changed(),
      status: (status) => {
        this.sheetStatus = status;
        this.changed();
      },
      scriptGate: () => this.session.gate,
      scriptDirty: () => this.session.documentSession?.dirty ?? false,
      // Only a change is news: a new record on every open of an open sheet redraws the window for nothing.
      activeRow: (id) => {
        if (this.st.activeId !== id) this.set({ activeId: id });
      },
      pathFor: (id) => findItem(this.st.binder, id)?.item.path ?? null,
      makeOutlineNote: async (atOnce) => {
        const make = (v: ops.BinderVault, ctx: ops.BinderContext) => ops.newMaterial(v, ctx, null, 'outline', 'Outline');
        const result = atOnce ? await this.binderOpNow(make) : await this.runBinderOp(make);
        if (result === null && this.st.open === null) throw OUTLINE_CLOSED;
        if (!result?.ok || !result.createdId) return null;
        return findItem(this.st.binder, result.createdId)?.item ?? null;
      },
    });
  }

  /** As the script's: "unsaved" while a refusal is held and nothing louder is being said. */
  sheetStatusShown(status: SaveStatus): SaveStatus {
    return this.refused.count > 0 && status !== 'conflict' && status !== 'saving' ? 'unsaved' : status;
  }

  /** The binder the sheets and the outline note last followed. */
  private documentsBinder: readonly BinderItem[] | null = null;

  private followBinder(): void {
    if (this.st.binder === this.documentsBinder) return;
    this.documentsBinder = this.st.binder;
    if (this.st.open === null) return;
    void this.documents.binderChanged(this.st.binder, true);
  }

  /** The play's format by the registry: an unknown id falls back to the default, with a warning. */
  resolvedFormat(): { spec: FormatSpec; warning?: string } {
    const registry = this.registry();
    const id = this.st.shownFormat ?? this.st.open?.loaded.data.settings.format ?? this.deps.settings?.().defaultFormat ?? null;
    return registry.resolve(id);
  }

  registry(): FormatRegistry {
    return this.deps.formats?.() ?? (this.builtins ??= FormatRegistry.withBuiltins());
  }
  private builtins: FormatRegistry | null = null;

  /** The format registry changed: the pages and the warnings follow. */
  formatsChanged(): void {
    this.tools.recompute();
  }

  /** The scene of the caret, counted among the editor's scene starts. */
  caretScene(): number | null {
    const editor = this.session.currentEditor;
    if (!editor || this.session.openPath === null) return null;
    const doc = editor.document() as Parameters<typeof sceneOrdinalAt>[0];
    const caret = editor.caret();
    return caret === null ? null : sceneOrdinalAt(doc, caret);
  }

  bufferFacts(): BufferFacts {
    return {
      status: this.session.status,
      scriptDirty: this.session.documentSession?.dirty ?? false,
      bannerUp: this.session.gate,
      materialsUnsafe: (this.deps.heldElsewhere?.unsafe ?? false) || this.documents.materials.unsafe(),
      outlineUnsafe: this.deps.outline?.hasUnsaved() ?? this.documents.outline.unsafe(),
    };
  }

  // --- rendering ----------------------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The open script's save status moved and nothing else: the status line's listeners hear of it. */
  statusChanged(): void {
    // The record is made anew when next asked for; the shell is not drawn for it.
    this.snapshotCache = null;
    void this.beacon.run(this.bufferFacts());
    for (const l of [...this.statusListeners]) l();
  }

  subscribeStatus = (listener: () => void): (() => void) => {
    this.statusListeners.add(listener);
    return () => this.statusListeners.delete(listener);
  };

  /** The status line's words: a sheet's own while its pane is the active row, else the script's. */
  shownStatus(): SaveStatus {
    return this.statusFor(this.st.activeId);
  }

  /** The save words of the surface the writer is in: a sheet's own when it is an open sheet, else the script's. */
  statusFor(id: string | null): SaveStatus {
    return id !== null && this.sheetStatus !== null && this.documents.materials.openMaterialOf(id) ? this.sheetStatusShown(this.sheetStatus) : this.session.status;
  }

  changed(): void {
    this.snapshotCache = null;
    this.followBinder();
    this.outside?.inputsMoved();
    this.askForAppearances();
    void this.beacon.run(this.bufferFacts());
    for (const l of [...this.listeners]) l();
  }

  set(patch: Partial<Live>): void {
    Object.assign(this.st, patch);
    this.changed();
  }

  /** Puts a version of the open script back, for the session open when asked; the page is kept first. */
  async restoreScriptVersion(name: string): Promise<boolean> {
    const session = this.session.documentSession;
    const id = this.session.activeScriptId;
    const playId = this.st.open?.id ?? null;
    if (session === null || id === null || playId === null) return false;
    try {
      await this.session.snapshotBuffer('pre-restore');
      const text = await this.client.versions.read(playId, id, name);
      if (!(await this.session.applyScriptText(text, session))) return false;
      this.set({ notice: VERSION_RESTORED });
      return true;
    } catch (e) {
      this.say(errorText(e));
      return false;
    }
  }

  say(message: WorkspaceError): void {
    this.set({ error: message });
  }

  getSnapshot = (): Workspace => (this.snapshotCache ??= this.build());

  // --- the script (open-script.ts) -----------------------------------------------------

  scriptPort(): Parameters<ReturnType<typeof createSessionServices>['scriptSession']>[0] {
    return openScript.scriptPort(this);
  }

  makePlayFileCell(): PlayFileCell {
    return openScript.makePlayFileCell(this);
  }

  openScriptItem(item: BinderItem, early?: Promise<{ content: string; hash: string }>): Promise<void> {
    return openScript.openScriptItem(this, item, early);
  }

  forgetScript(): void {
    return openScript.forgetScript(this);
  }

  askForAppearances(): void {
    return openScript.askForAppearances(this);
  }

  windowBlur(): void {
    return openScript.windowBlur(this);
  }

  windowFocus(): void {
    return openScript.windowFocus(this);
  }

  // --- document scope -----------------------------------------------------------------------

  captureScope(): DocumentScope {
    return captureDocumentScope(() => ({ playId: this.st.open?.id ?? null, generation: this.epoch, changes: this.outside.changes }), this.vault);
  }

  // --- bootstrap and scopes (plays-folder.ts) ------------------------------------------

  bootstrap(): Promise<void> {
    return playsFolder.bootstrap(this);
  }

  openAny(folder: string): Promise<boolean> {
    return playsFolder.openAny(this, folder);
  }

  teardownWorkspace(requireSaved = false): Promise<boolean> {
    return playsFolder.teardownWorkspace(this, requireSaved);
  }

  reopenPlaysFolder(): Promise<void> {
    return playsFolder.reopenPlaysFolder(this);
  }

  enterPlayNow(play: VaultPlay, focusScript?: string | null): Promise<void> {
    return playsFolder.enterPlayNow(this, play, focusScript);
  }

  loadPlay(open: OpenPlay, readOnly: boolean, focusScript: string | null, early?: EarlyRead | null): Promise<void> {
    return playsFolder.loadPlay(this, open, readOnly, focusScript, early);
  }

  listPlays(): Promise<VaultPlay[]> {
    return playsFolder.listPlays(this);
  }

  makePlay(title: string, script?: string, keep?: KeptFile): Promise<boolean> {
    return playsFolder.makePlay(this, title, script, keep);
  }

  refusalFor(path: string, nesting: boolean): Promise<string | null> {
    return playsFolder.refusalFor(this, path, nesting);
  }

  canListFolder(path: string): Promise<boolean> {
    return playsFolder.canListFolder(this, path);
  }

  adopt(path: string): Promise<boolean> {
    return playsFolder.adopt(this, path);
  }

  chooseFolder(): Promise<void> {
    return playsFolder.chooseFolder(this);
  }

  settleForQuitNow(): Promise<QuitSettled> {
    return playsFolder.settleForQuitNow(this);
  }

  // --- outside changes (outside-changes.ts) --------------------------------------------

  mountOutside(win: Window | null = typeof window === 'undefined' ? null : window): () => void {
    return outsideChanges.mountOutside(this, win);
  }

  revalidate(): Promise<void> {
    return outsideChanges.revalidate(this);
  }

  onPlaysScreen(): boolean {
    return outsideChanges.onPlaysScreen(this);
  }

  pathsOnScreen(): string[] {
    return outsideChanges.pathsOnScreen(this);
  }

  takePlayFromDisk(playPath: string): Promise<void> {
    return outsideChanges.takePlayFromDisk(this, playPath);
  }

  holdPlayFromDisk(loaded: Loaded<PlayFile>, readOnly: boolean): Promise<void> {
    return outsideChanges.holdPlayFromDisk(this, loaded, readOnly);
  }

  judgePort(): ConstructorParameters<typeof OutsideJudge>[0] {
    return outsideChanges.judgePort(this);
  }

  playChangesPort(keepVersion: ReturnType<typeof createSessionServices>['keepVersion']): ConstructorParameters<typeof PlayChanges>[0] {
    return outsideChanges.playChangesPort(this, keepVersion);
  }

  // --- binder operations (binder-operations.ts) ----------------------------------------

  context(): ops.BinderContext | null {
    return binderOperations.context(this);
  }

  binderOpNow(operation: (vault: ops.BinderVault, ctx: ops.BinderContext) => Promise<ops.ApplyResult>, affects?: { id: string; deletes?: boolean }): Promise<ops.ApplyResult | null> {
    return binderOperations.binderOpNow(this, operation, affects);
  }

  followScript(): Promise<void> {
    return binderOperations.followScript(this);
  }

  theTrash(): string {
    return binderOperations.theTrash(this);
  }

  runBinderOp(operation: (vault: ops.BinderVault, ctx: ops.BinderContext) => Promise<ops.ApplyResult>, affects?: { id: string; deletes?: boolean }): Promise<ops.ApplyResult | null> {
    return binderOperations.runBinderOp(this, operation, affects);
  }

  created(result: ops.ApplyResult | null, name: boolean, open: boolean): void {
    return binderOperations.created(this, result, name, open);
  }

  selectItem(item: BinderItem): Promise<void> {
    return binderOperations.selectItem(this, item);
  }

  removeNow(id: string, askedIn: string | null): Promise<TrashResult | null> {
    return binderOperations.removeNow(this, id, askedIn);
  }

  reconcileNow(): Promise<void> {
    return binderOperations.reconcileNow(this);
  }

  reconcilePass(): Promise<void> {
    return binderOperations.reconcilePass(this);
  }

  // --- the record (record.ts) ----------------------------------------------------------

  readonly actions = record.workspaceActions(this);

  weightsOf(doc: Doc | null): ReturnType<typeof computeWeights> {
    return record.weightsOf(this, doc);
  }

  build(): Workspace {
    return record.build(this);
  }

  // Weighed once per document: every change of the record rebuilds the snapshot, and a long play's weights take a while.
  weighed: { doc: Doc | null; weights: ReturnType<typeof computeWeights> } | null = null;
  // The same list while the names are the same: the editor is handed the cast anew only when it changes.
  castNames: string[] = [];

}

export function createWorkspace(deps: WorkspaceDeps): WorkspaceController {
  return new WorkspaceController(deps);
}
