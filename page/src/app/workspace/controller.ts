// The workspace orchestrator: the one holder of what is open. Every scope change and binder
// operation runs on one line; callbacks read the live state object, never a rendered copy; a slow
// answer compares the generation it started under and is dropped when the workspace moved on.
import { cueName, type CharacterEntry, type Doc, type FrontMatter } from '../../fountain';
import { autosaveOptionsFrom } from '../../storage/autosave';
import { BufferBeacon, type BufferFacts } from '../../storage/buffer-beacon';
import type { CommandClient } from '../../storage/command-client';
import { errorText } from '../../storage/error-text';
import { joinPath, samePath } from '../../storage/path-key';
import { decodeKeptAtQuit, encodeKeptAtQuit, KEPT_AT_QUIT, keptAtQuitMessage, type KeptAtQuit } from '../../storage/quit-note';
import type { RecoverySnapshots } from '../../storage/recovery-snapshots';
import { createRefusedSaves, type RefusedSaves } from '../../storage/refused-saves';
import { saveProblem, type SaveProblem } from '../../storage/save-refusal';
import type { Settings } from '../../storage/settings';
import { WINDOW_TIMERS, type TimerHost } from '../../storage/timers';
import type { WritingVersions } from '../../storage/writing-versions';
import { FormatRegistry } from '../../format/registry';
import type { TelemetryEvent } from '../../storage/records';
import { createSessionServices } from '../script/session-services';
import { isWindowEditor, type ScriptEditor } from '../script/script-editor';
import type { PlayFileCell } from '../script/script-cards';
import { ScriptTools } from '../script/script-tools';
import type { ExportOptions } from '../script/export-handoff';
import { sceneOrdinalAt } from '../../editor/scenes';
import { BoardChanges } from '../script/board-changes';
import * as ops from '../../workspace/binder-ops';
import { findItem, flatten, titleOf, type BinderItem } from '../../workspace/binder-tree';
import { computeAppearances, computeWeights, syncAppearances } from '../../workspace/cast';
import {
  allPlayFiles,
  discoverPlays,
  discoverPlaysBelow,
  playsFolderHint,
  playsFolderRefusal,
  resolvePlayFile,
  scaffoldPlayInVault,
  updatePlayMeta,
  wherePlaysLive,
  type FolderOfPlays,
  type KeptFile,
  type VaultPlay,
} from '../../workspace/discovery';
import { canonicalLanguage, DEFAULT_PLAY_LANGUAGE, playFileName, readPlayFile, scriptDataFor, type Card, type Loaded, type PlayFile } from '../../workspace/play-file';
import { plansNothing, reconcileBinder } from '../../workspace/reconcile';
import { reconcileCards, type SceneCard } from '../../workspace/scene-cards';
import type { QuitSettled } from '../quit/quit';
import type { ScriptSession, ScriptSettlement } from '../script/script-session';
import { APPEARANCES_DEBOUNCE_MS, findByPath, holdsItem, scheduleThrottled, type ThrottleCell } from './helpers';
import type { OwnWrites } from '../../storage/own-writes';
import { openChanges } from '../changes/changes-store';
import { OutsideJudge } from '../outside/judge';
import { OUTLINE_CLOSED } from '../materials/outline-session';
import { createWorkspaceDocuments, type WorkspaceDocuments } from '../materials/workspace-documents';
import { PlayChanges } from '../outside/play-changes';
import { Revalidation } from '../outside/revalidation';
import { mountOutside } from '../outside/subscriptions';
import { PLAY_UNREADABLE, takePlayFromDisk } from '../outside/take-play';
import { oneAtATime } from './line';
import { captureDocumentScope, settleQuitDocuments, settleWorkspaceDocuments, type DocumentScope, type MaterialsSettler, type OutlineSettler } from './scope';
import type { CreatedItem, RawPlay, SaveStatus, ScriptView, ShellMode, TrashResult, Workspace, WorkspaceError } from './types';
import type { FormatSpec } from '../../format/types';

export const VERSION_RESTORED = 'Version restored — the replaced state is one pull-back away.';

export const MAX_FOLDER_PANELS = 8;

/** Files the program itself writes as text; anything else (an imported original, an image) may hold bytes text cannot carry. */
const TEXT_FILE = /\.(fountain|md|markdown|txt)$/i;
export const holdsTextOnly = (path: string): boolean => TEXT_FILE.test(path);
const quoted = (s: string) => `\u201c${s}\u201d`;
const listQuoted = (titles: readonly string[]) => titles.map(quoted).join(', ');

export interface WorkspaceDeps {
  client: CommandClient;
  /** The writer's settings as they stand now. */
  settings?: () => Pick<Settings, 'defaultFormat' | 'playStatuses'>;
  /** The system's words: "PC" or "Mac", and whether the PC wording is used. */
  machine?: () => string;
  pcWords?: () => boolean;
  timers?: TimerHost;
  now?: () => number;
  materials?: MaterialsSettler;
  outline?: OutlineSettler;
  /** How long a walk waits before calling something gone. */
  graceMs?: number;
  /** The format registry as it stands now; the built-ins alone without it. */
  formats?: () => FormatRegistry;
  /** Where the page view preference is kept. */
  storage?: () => Storage | null;
  /** The editor's host element, made once for the window. */
  editorHost?: HTMLElement;
  /** Words held outside the record (the desktop tests hold some here): a quit settles them too. */
  heldElsewhere?: HeldElsewhere;
  record?: (event: TelemetryEvent) => void;
  /** The page's own landed writes, and which are still out. */
  ownWrites?: Pick<OwnWrites, 'onOwnWrite' | 'writeState'>;
}

export interface HeldElsewhere {
  readonly unsafe: boolean;
  onChange(listener: () => void): () => void;
  settleForQuit(): Promise<QuitSettled>;
}

interface OpenPlay {
  loaded: Loaded<PlayFile>;
  file: string;
  id: string;
  dir: string;
}

/** The live cells. Rendered state is a copy taken from them. */
interface Live {
  mode: ShellMode;
  vaultRoot: string | null;
  root: string | null;
  plays: VaultPlay[];
  booted: boolean;
  playSettled: boolean;
  open: OpenPlay | null;
  binder: BinderItem[];
  missingItems: BinderItem[];
  newlyFiled: Set<string>;
  activeId: string | null;
  readOnly: boolean;
  rawPlay: RawPlay | null;
  conflictCopies: string[];
  preserved: string[];
  error: WorkspaceError;
  notice: string | null;
  scriptId: string | null;
  scriptTitle: string;
  view: ScriptView;
  cards: SceneCard[];
  justCreated: CreatedItem | null;
  providers: string[];
  below: { root: string; folders: FolderOfPlays[] } | null;
  keptFolder: string | null;
  cloudRoot: string | null;
  suggestedFolder: 'icloud' | 'documents' | null;
  canReveal: boolean;
  canPickFolder: boolean;
  pickerShowsMessage: boolean;
  quitNote: { playId: string; message: string | SaveProblem } | null;
  shownFormat: string | null;
}

export class WorkspaceController {
  private readonly client: CommandClient;
  private readonly vault: CommandClient['vault'];
  private readonly timers: TimerHost;
  private readonly now: () => number;
  private readonly scopeLine = oneAtATime();
  private readonly listeners = new Set<() => void>();
  private readonly recovery: RecoverySnapshots;
  private readonly versions: WritingVersions;
  readonly refused: RefusedSaves;
  private readonly session: ScriptSession;
  private readonly tools: ScriptTools;
  private readonly playFileCell: PlayFileCell;
  private readonly board: BoardChanges;
  private generation = 0;
  private epoch = 0;
  private closing = false;
  private walking: Promise<void> | null = null;
  private walkAgain = false;
  private booting: Promise<void> | null = null;
  private snapshotCache: Workspace | null = null;
  private readonly appearancesCell: ThrottleCell = { timer: null };
  private lastCast: { binder: unknown; cards: unknown } = { binder: null, cards: null };
  private readonly st: Live;
  private readonly beacon: BufferBeacon;
  /** The open play's ledger of outside changes and what is offered on top of it. */
  readonly outside: PlayChanges;
  /** The one judge of changes made outside the window. */
  readonly judge: OutsideJudge;
  private readonly revalidation: Revalidation;
  private materialsTick = 0;
  private materialsShown = 0;
  /** The open play's sheets and outline note, unless the record is handed others. */
  readonly documents: WorkspaceDocuments;
  private sheetStatus: SaveStatus | null = null;

  constructor(private readonly deps: WorkspaceDeps) {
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

  private get sheets(): MaterialsSettler {
    return this.deps.materials ?? this.documents.materials;
  }
  private get note(): OutlineSettler {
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
  private sheetStatusShown(status: SaveStatus): SaveStatus {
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
  private resolvedFormat(): { spec: FormatSpec; warning?: string } {
    const registry = this.registry();
    const id = this.st.shownFormat ?? this.st.open?.loaded.data.settings.format ?? this.deps.settings?.().defaultFormat ?? null;
    return registry.resolve(id);
  }

  private registry(): FormatRegistry {
    return this.deps.formats?.() ?? (this.builtins ??= FormatRegistry.withBuiltins());
  }
  private builtins: FormatRegistry | null = null;

  /** The format registry changed: the pages and the warnings follow. */
  formatsChanged(): void {
    this.tools.recompute();
  }

  /** The scene of the caret, counted among the editor's scene starts. */
  private caretScene(): number | null {
    const editor = this.session.currentEditor;
    if (!editor || this.session.openPath === null) return null;
    const doc = editor.document() as Parameters<typeof sceneOrdinalAt>[0];
    const caret = editor.caret();
    return caret === null ? null : sceneOrdinalAt(doc, caret);
  }

  private bufferFacts(): BufferFacts {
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

  private changed(): void {
    this.snapshotCache = null;
    this.followBinder();
    this.outside?.inputsMoved();
    this.askForAppearances();
    void this.beacon.run(this.bufferFacts());
    for (const l of [...this.listeners]) l();
  }

  private set(patch: Partial<Live>): void {
    Object.assign(this.st, patch);
    this.changed();
  }

  /** Puts a version of the open script back, for the session open when asked; the page is kept first. */
  private async restoreScriptVersion(name: string): Promise<boolean> {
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

  private say(message: WorkspaceError): void {
    this.set({ error: message });
  }

  getSnapshot = (): Workspace => (this.snapshotCache ??= this.build());

  // --- the script ---------------------------------------------------------------------------

  private scriptPort(): Parameters<ReturnType<typeof createSessionServices>['scriptSession']>[0] {
    return {
      refused: this.refused,
      playId: () => this.st.open?.id ?? null,
      playFolder: () => this.st.open?.dir ?? '',
      readOnly: () => this.st.readOnly,
      generation: () => this.generation,
      closing: () => this.closing,
      lookup: (id) => {
        const item = findItem(this.st.binder, id)?.item;
        return item ? { id, path: item.path, title: titleOf(item), type: item.type } : null;
      },
      say: (m) => {
        if (m !== null) this.say(m);
      },
      notice: (t) => this.set({ notice: t }),
      changed: () => this.changed(),
      judge: (change) => void this.judge.handleExternalChange(change),
      baseline: (path, content) => void this.outside.changes?.writeBaseline(path, content),
      cards: { show: (cards) => this.set({ cards }) },
      playFile: this.playFileCell,
    };
  }


  private makePlayFileCell(): PlayFileCell {
    return {
      held: () => this.st.open?.loaded ?? null,
      path: () => this.st.open?.file ?? null,
      hold: (loaded) => {
        if (this.st.open) this.st.open.loaded = loaded;
      },
      reread: async () => {
        const open = this.st.open;
        if (open) await this.takePlayFromDisk(open.file);
      },
      showBinder: (binder) => this.set({ binder }),
      markReadOnly: () => {
        this.set({ readOnly: true });
        this.session.readOnlyChanged();
      },
    };
  }

  private async openScriptItem(item: BinderItem): Promise<void> {
    if (item.type !== 'script' || this.closing) return;
    this.set({ activeId: item.id });
    await this.session.openScript({ id: item.id, path: item.path, title: titleOf(item), type: item.type });
    if (this.session.openPath !== null && this.session.activeScriptId === item.id) this.set({ scriptId: item.id, scriptTitle: titleOf(item) });
  }

  private forgetScript(): void {
    this.session.clear();
    this.session.currentEditor?.load({ type: 'doc', content: [] });
    this.set({ scriptId: null, scriptTitle: '', cards: [] });
  }

  /** The character sheets' Appearances follow the script, at most once per throttle interval. */
  private askForAppearances(): void {
    const st = this.st;
    if (st.mode !== 'workspace' || st.readOnly || !st.open) return;
    if (this.lastCast.binder === st.binder && this.lastCast.cards === st.cards) return;
    this.lastCast = { binder: st.binder, cards: st.cards };
    const playId = st.open.id;
    scheduleThrottled(this.appearancesCell, APPEARANCES_DEBOUNCE_MS, () => {
      // On the scope line, so that no sheet is written after its play has closed.
      void this.scopeLine(async () => {
        const doc = this.session.document;
        if (this.st.open?.id !== playId || this.st.readOnly || this.st.mode !== 'workspace' || !doc) return;
        await syncAppearances(this.vault, { binder: this.st.binder, appearances: computeAppearances(doc, this.st.cards) });
      });
    });
  }

  /** The window went to the back or is unloading: what autosave holds lands now. */
  windowBlur(): void {
    this.session.onBlur();
  }

  /** The window came to the front: refused saves are tried again. */
  windowFocus(): void {
    this.session.onFocus();
  }

  // --- document scope -----------------------------------------------------------------------

  captureScope(): DocumentScope {
    return captureDocumentScope(() => ({ playId: this.st.open?.id ?? null, generation: this.epoch, changes: this.outside.changes }), this.vault);
  }

  // --- bootstrap and scopes -----------------------------------------------------------------

  /** Once per window: the capability record, the cloud folder, and the last Plays folder. */
  bootstrap(): Promise<void> {
    this.booting ??= (async () => {
      try {
        const caps = await this.client.platform.capabilities();
        this.set({
          canReveal: caps.canReveal,
          suggestedFolder: caps.suggestedFolder,
          canPickFolder: caps.canPickFolder,
          pickerShowsMessage: caps.pickerShowsMessage,
        });
      } catch {
        // Without the record the defaults stand.
      }
      try {
        this.set({ cloudRoot: await this.vault.cloudRoot() });
      } catch {
        this.set({ cloudRoot: null });
      }
      try {
        const last = await this.client.settings.reopenLastVault();
        if (last !== null) await this.scopeLine(() => this.openAny(last));
      } catch {
        // A Plays folder that cannot be reopened leaves the Welcome screen, silently.
      }
      this.set({ booted: true });
    })();
    return this.booting;
  }

  /** Makes `folder` the open Plays folder; throws when the vault cannot be opened. */
  async openAny(folder: string): Promise<boolean> {
    if (!(await this.teardownWorkspace())) return false;
    const opened = await this.vault.open(folder, null);
    this.set({ root: opened.root, vaultRoot: opened.root, conflictCopies: opened.conflicts, preserved: [], providers: [], below: null });
    const plays = await discoverPlays(this.vault);
    this.client.settings.setLastVault(opened.root).catch(() => undefined);
    const gen = this.generation;
    try {
      const facts = await this.vault.folderFacts(opened.root);
      if (gen === this.generation && this.st.vaultRoot === opened.root) this.set({ providers: facts.providers });
    } catch {
      // No providers known.
    }
    this.set({ plays, mode: 'picker' });
    if (plays.length > 0) this.set({ below: { root: opened.root, folders: [] } });
    else {
      void discoverPlaysBelow(this.vault).then((folders) => {
        if (gen === this.generation && this.st.vaultRoot === opened.root) this.set({ below: { root: opened.root, folders } });
      });
    }
    return true;
  }

  /** Leaves the open workspace safely; false when words would be lost, and nothing is cleared. */
  async teardownWorkspace(requireSaved = false): Promise<boolean> {
    this.closing = true;
    this.generation++;
    let settled;
    try {
      settled = await settleWorkspaceDocuments({
        materials: this.sheets,
        outline: this.note,
        script: () => this.session.settleOpenScript(),
      });
    } finally {
      this.generation++;
      this.closing = false;
    }
    if (settled.held.length > 0) {
      const verb = settled.held.length > 1 ? 'hold' : 'holds';
      this.say(
        `What was typed couldn't be saved or kept anywhere, so the play stays open: ${listQuoted(settled.held)} still ${verb} it. Copy anything you need, then try again.`,
      );
      return false;
    }
    if (requireSaved && (this.session.gate || this.session.documentSession?.dirty)) return false;
    this.epoch++;
    const script: ScriptSettlement = settled.script;
    const keptSheets = [...settled.unsavedKeys].filter((k) => k.startsWith('sheet:'));
    const sheetTitle = (key: string) => {
      const row = findItem(this.st.binder, key.slice('sheet:'.length))?.item;
      return (row && titleOf(row)) || 'A sheet';
    };
    const keptTitles = keptSheets.map(sheetTitle);
    const firstRefusal = keptSheets.map((k) => this.refused.refusalOf(k)).find((r) => r !== null) ?? null;
    this.refused.forgetRefused(() => true);
    this.session.clear();
    this.session.currentEditor?.load({ type: 'doc', content: [] });
    this.outside.close();
    this.judge.clearWalk();
    await this.documents.reset();
    this.sheetStatus = null;
    this.set({
      playSettled: false,
      open: null,
      binder: [],
      cards: [],
      activeId: null,
      scriptId: null,
      scriptTitle: '',
      missingItems: [],
      newlyFiled: new Set(),
      view: 'editor',
      readOnly: false,
      justCreated: null,
      shownFormat: null,
    });
    if (!script.safe) {
      this.say(`${quoted(script.title)} couldn't be kept in Versions. If Vorlandine could write a recovery copy, it offers the words when the script next opens.`);
    } else if (script.message !== null) {
      this.say(script.message);
    } else if (firstRefusal && settled.lostSheets.length === 0 && keptSheets.length > 0) {
      const p = saveProblem(firstRefusal.refusal, firstRefusal.subject, 'saving', this.deps.pcWords?.() ?? false);
      this.say({ title: `What was typed in ${listQuoted(keptTitles)} is kept in Versions, because it couldn't be saved.`, detail: p.detail, code: p.code });
    }
    return true;
  }

  private async reopenPlaysFolder(): Promise<void> {
    const root = this.st.vaultRoot;
    if (root === null) return;
    try {
      const opened = await this.vault.open(root, null);
      this.set({ root: opened.root, mode: 'picker', plays: await discoverPlays(this.vault) });
    } catch {
      // Said by the caller.
    }
  }

  private async enterPlayNow(play: VaultPlay, focusScript?: string | null): Promise<void> {
    const root = this.st.vaultRoot;
    if (root === null) return;
    if (!(await this.teardownWorkspace())) return;
    try {
      const opened = await this.vault.open(joinPath(root, play.dir), play.id);
      this.set({ root: opened.root, conflictCopies: opened.conflicts, preserved: [] });
      const found = (await resolvePlayFile(this.vault, play.dir)) ?? play.file;
      const read = await readPlayFile(this.vault, found);
      if (read.status !== 'valid' && read.status !== 'unsupported') {
        await this.reopenPlaysFolder();
        const message =
          read.status === 'malformed'
            ? read.message
            : read.status === 'absent'
              ? "This play's details are no longer in its folder."
              : "This play's details could not be read. Try again when the folder is available.";
        this.set({ rawPlay: { play: { ...play, file: found }, text: read.status === 'malformed' ? read.raw : null, message } });
        return;
      }
      this.set({ rawPlay: null });
      let loaded: Loaded<PlayFile> = { data: read.data, hash: read.hash };
      if (opened.moves.length > 0) {
        if (read.status === 'unsupported') throw 'This play needs a newer Vorlandine to finish its file move. Its move record has been kept.';
        loaded = await ops.recoverBinderMoves(this.vault, found, loaded, opened.moves);
      }
      let file = found;
      const wanted = playFileName(play.dir);
      if (found !== wanted && !(await this.vault.exists(wanted))) {
        try {
          await this.vault.rename(found, wanted);
          file = wanted;
        } catch {
          // The play still opens under the name it has.
        }
      }
      await this.loadPlay({ loaded, file, id: loaded.data.id, dir: play.dir }, read.status === 'unsupported', focusScript ?? null);
    } catch (e) {
      await this.reopenPlaysFolder();
      this.say(errorText(e));
    }
  }

  private async loadPlay(open: OpenPlay, readOnly: boolean, focusScript: string | null): Promise<void> {
    this.session.useAutosave(autosaveOptionsFrom(open.loaded.data.settings));
    void this.versions.flush();
    this.set({ open, readOnly, binder: open.loaded.data.binder, mode: 'workspace', view: 'editor' });
    void this.outside.open(openChanges(open.id, this.client.playStore));
    const gen = this.generation;
    try {
      const raw = await this.client.playStore.read(open.id, KEPT_AT_QUIT);
      if (gen === this.generation && raw !== null) {
        const kept = decodeKeptAtQuit(raw);
        const message = keptAtQuitMessage(kept, (r, s) => saveProblem(r, s, 'quitting', this.deps.pcWords?.() ?? false));
        // Said once the script has opened, and only then removed; a note with nothing to say goes now.
        if (message !== null) this.session.holdQuitNote({ playId: open.id, message });
        else await this.client.playStore.remove(open.id, KEPT_AT_QUIT).catch(() => undefined);
      }
    } catch {
      // A note that cannot be read is not said.
    }
    const scripts = flatten(open.loaded.data.binder).filter((i) => i.type === 'script');
    const focus = focusScript ? scripts.find((i) => samePath(i.path, focusScript)) : undefined;
    const chosen = focus ?? scripts[0];
    if (chosen) await this.openScriptItem(chosen);
    else this.say('This play has no script yet.');
    if (gen !== this.generation) return;
    this.set({ playSettled: true });
    void this.reconcileNow().then(async () => {
      if (focusScript && !focus && gen === this.generation) {
        const late = flatten(this.st.binder).find((i) => i.type === 'script' && samePath(i.path, focusScript));
        if (late) await this.openScriptItem(late);
      }
    });
    try {
      const files = await allPlayFiles(this.vault);
      if (gen === this.generation) this.set({ conflictCopies: [...new Set([...this.st.conflictCopies, ...files.filter((f) => f !== open.file)])] });
    } catch {
      // The listing is only for sync duplicates.
    }
  }

  private async listPlays(): Promise<VaultPlay[]> {
    const plays = await discoverPlays(this.vault);
    this.set({ plays });
    return plays;
  }

  private async makePlay(title: string, script?: string, keep?: KeptFile): Promise<boolean> {
    const root = this.st.vaultRoot;
    if (root === null) return false;
    if (this.st.open !== null && !(await this.openAny(root))) return false;
    let dir: string;
    try {
      const prefs = this.deps.settings?.();
      const status = prefs?.playStatuses?.[0];
      ({ dir } = await scaffoldPlayInVault(
        this.vault,
        title,
        new Date(this.now()).toISOString(),
        script,
        prefs?.defaultFormat ?? undefined,
        status,
        keep,
      ));
    } catch (e) {
      this.say(errorText(e));
      return false;
    }
    try {
      const plays = await this.listPlays();
      const made = plays.find((p) => samePath(p.dir, dir));
      if (!made) {
        this.say(`${quoted(dir)} was made, but it isn't showing on the Plays screen yet.`);
        return true;
      }
      await this.enterPlayNow(made);
      if (this.st.open === null || !samePath(this.st.open.dir, dir)) {
        this.say(`${quoted(dir)} was created in your Plays folder but could not be opened. Open it from the Plays screen; importing again would create another copy.`);
      }
    } catch (e) {
      this.say(`${quoted(dir)} was created but could not be opened. Open it from your Plays folder rather than importing it again. ${errorText(e)}`);
    }
    return true;
  }

  private async refusalFor(path: string, nesting: boolean): Promise<string | null> {
    try {
      const facts = await this.vault.folderFacts(path);
      const open = nesting && this.st.vaultRoot !== null ? { path: this.st.vaultRoot, plays: this.st.plays.length } : null;
      return playsFolderRefusal(facts, open);
    } catch {
      return null;
    }
  }

  private async canListFolder(path: string): Promise<boolean> {
    try {
      return (await this.vault.folderFacts(path)).listable;
    } catch {
      return true;
    }
  }

  private async adopt(path: string): Promise<boolean> {
    try {
      const refusal = await this.refusalFor(path, false);
      if (refusal !== null) {
        this.say(refusal);
        return false;
      }
      if (await this.canListFolder(path)) {
        try {
          return await this.openAny(path);
        } catch {
          // Falls through to the panel.
        }
      }
      const exists = await this.vault.folderFacts(path).then((f) => f.listable, () => false);
      const picked = await this.vault.pickFolder(exists ? path : null, null);
      if (picked === null) return false;
      const again = await this.refusalFor(picked, false);
      if (again !== null) {
        this.say(again);
        return false;
      }
      return await this.openAny(picked);
    } catch (e) {
      this.say(errorText(e));
      return false;
    }
  }

  private async chooseFolder(): Promise<void> {
    try {
      if (!this.st.canPickFolder) {
        await this.openAny(await this.vault.defaultRoot());
        return;
      }
      let refusal: string | null = null;
      for (let panel = 0; panel < MAX_FOLDER_PANELS; panel++) {
        const picked = await this.vault.pickFolder(this.st.vaultRoot, panel === 0 ? null : refusal);
        if (picked === null) return;
        const why = await this.refusalFor(picked, true);
        if (why === null) {
          await this.openAny(picked);
          return;
        }
        refusal = why;
        if (!this.st.pickerShowsMessage) break;
      }
      if (refusal !== null) this.say(refusal);
    } catch (e) {
      this.say(errorText(e));
    }
  }

  /** Settles every open document for a quit; tears nothing down. */
  async settleForQuitNow(): Promise<QuitSettled> {
    const kept: KeptAtQuit[] = [];
    const lost: string[] = [];
    let problem: SaveProblem | null = null;
    const pc = this.deps.pcWords?.() ?? false;
    const account = (key: string, subject: { kind: KeptAtQuit['kind']; name: string; folder: string }, inVersions: boolean) => {
      const recorded = this.refused.refusalOf(key);
      if (inVersions) kept.push({ ...(recorded?.subject ?? subject), refusal: recorded?.refusal ?? null });
      else {
        lost.push(subject.name);
        if (problem === null && recorded) problem = saveProblem(recorded.refusal, recorded.subject, 'quitting', pc);
      }
    };
    const docs = await settleQuitDocuments({ materials: this.sheets, outline: this.note });
    for (const d of docs) account(d.key, { kind: d.kind, name: d.title, folder: '' }, d.inVersions);
    await this.session.landOpenScript();
    const id = this.st.scriptId;
    if (this.session.captureUnsaved() !== null && id !== null) {
      let inSnapshot = false;
      for (let i = 0; i < 3 && !inSnapshot; i++) {
        const before = this.session.captureUnsaved();
        if (!(await this.recovery.writeNow())) break;
        inSnapshot = this.session.captureUnsaved() === before;
      }
      if (!inSnapshot) {
        const name = await this.session.snapshotBuffer('collision');
        if (name !== null) this.set({ preserved: [...this.st.preserved, name] });
        account(`script:${id}`, { kind: 'script', name: this.st.scriptTitle, folder: this.st.open?.dir ?? '' }, name !== null);
      }
    }
    await this.recovery.settle();
    const elsewhere = await this.deps.heldElsewhere?.settleForQuit();
    if (elsewhere) lost.push(...elsewhere.lost);
    const playId = this.st.open?.id ?? null;
    return {
      lost,
      problem: problem ?? elsewhere?.problem ?? null,
      leave: async () => {
        if (playId !== null && kept.length > 0) await this.client.playStore.write(playId, KEPT_AT_QUIT, encodeKeptAtQuit(kept)).catch(() => undefined);
      },
    };
  }

  // --- outside changes ----------------------------------------------------------------------

  /** Subscribes the judge and the revalidation while the workspace is mounted. */
  mountOutside(win: Window | null = typeof window === 'undefined' ? null : window): () => void {
    return mountOutside({
      ears: {
        onExternalChange: (cb) => this.client.onExternalChange(cb),
        onConflictCopy: (cb) => this.client.onConflictCopy(cb),
        onWatcherHealth: (cb) => this.client.watcherHealth.onState(cb),
      },
      judge: this.judge,
      revalidation: this.revalidation,
      root: () => this.st.root,
      onPlaysScreen: () => this.onPlaysScreen(),
      say: (text) => this.say(text),
      ...(this.deps.ownWrites ? { ownWrites: this.deps.ownWrites } : {}),
      store: this.client.playStore,
      win,
      doc: win?.document ?? null,
    });
  }

  /** Reads the files on screen again and hands what changed to the judge. */
  revalidate(): Promise<void> {
    return this.revalidation.run();
  }

  private onPlaysScreen(): boolean {
    return this.st.mode === 'picker' && this.st.open === null && this.st.root !== null;
  }

  private pathsOnScreen(): string[] {
    const paths = [this.session.openPath, this.st.open?.file ?? null, this.note.path(), ...(this.sheets.paths?.() ?? [])];
    return paths.filter((p): p is string => p !== null);
  }

  takePlayFromDisk(playPath: string): Promise<void> {
    return takePlayFromDisk(
      {
        read: (rel) => this.vault.read(rel),
        held: () => this.st.open?.loaded ?? null,
        path: () => this.st.open?.file ?? null,
        hold: (loaded, readOnly) => this.holdPlayFromDisk(loaded, readOnly),
        unreadable: () => {
          this.set({ readOnly: true });
          this.session.readOnlyChanged();
          this.say(PLAY_UNREADABLE);
        },
      },
      playPath,
    );
  }

  private async holdPlayFromDisk(loaded: Loaded<PlayFile>, readOnly: boolean): Promise<void> {
    const open = this.st.open;
    if (!open) return;
    open.loaded = loaded;
    const wasReadOnly = this.st.readOnly;
    this.set({ binder: loaded.data.binder, readOnly });
    if (wasReadOnly !== readOnly) this.session.readOnlyChanged();
    const id = this.st.scriptId;
    const doc = this.session.document;
    if (id !== null && doc !== null) {
      this.set({ cards: reconcileCards({ doc, prior: scriptDataFor(loaded.data, id) }).cards });
      // The speakers kept off the cast page are the new file's too; one let back on may join it.
      if (this.tools.followCastHidden()) this.tools.addNewSpeakers();
    }
    // Renamed or moved on another device: the script follows its row. A row that vanished is
    // left to the binder walk, which never drops unsaved words.
    const row = id === null ? null : findItem(loaded.data.binder, id)?.item;
    if (row && this.session.openPath !== null && row.path !== this.session.openPath) await this.followScript();
  }

  private judgePort(): ConstructorParameters<typeof OutsideJudge>[0] {
    return {
      read: (rel) => this.vault.read(rel),
      timers: this.timers,
      root: () => this.st.root,
      onPlaysScreen: () => this.onPlaysScreen(),
      generation: () => this.generation,
      changes: () => this.outside.changes,
      playFilePath: () => this.st.open?.file ?? null,
      scriptPath: () => this.session.openPath,
      otherPaths: () => [
        ...(this.note.path() ? [this.note.path()!] : []),
        ...(this.sheets.paths?.() ?? []),
        ...flatten(this.st.binder).map((i) => i.path),
      ],
      recorded: (entry) => this.outside.recorded(entry),
      takePlayFromDisk: (path) => this.takePlayFromDisk(path),
      sheets: () => this.sheets,
      outline: () => this.note,
      script: (hash, revalidated) => this.session.onOutsideChange(hash, { revalidated }),
      walkBinder: () => void this.reconcileNow(),
      materialsMoved: () => {
        // A folder's worth of events at once is one render.
        if (this.materialsTick++ !== this.materialsShown) return;
        queueMicrotask(() => {
          this.materialsShown = this.materialsTick;
          this.changed();
        });
      },
      listPlays: async (root) => {
        const plays = await discoverPlays(this.vault);
        if (this.onPlaysScreen() && this.st.root === root) this.set({ plays });
      },
      addConflictCopy: (relPath) => {
        if (!this.st.conflictCopies.includes(relPath)) this.set({ conflictCopies: [...this.st.conflictCopies, relPath] });
      },
    };
  }

  private playChangesPort(keepVersion: ReturnType<typeof createSessionServices>['keepVersion']): ConstructorParameters<typeof PlayChanges>[0] {
    return {
      read: (rel) => this.vault.read(rel),
      write: (rel, content, expected) => this.vault.write(rel, content, expected),
      trash: (rel) => this.vault.trash(rel),
      generation: () => this.generation,
      playId: () => this.st.open?.id ?? null,
      scriptPath: () => this.session.openPath,
      scriptText: () => (this.session.document === null ? null : this.session.currentScriptText()),
      script: () => this.session,
      rowFor: (path) => findByPath(this.st.binder, path),
      keepVersion: (playId, rowId, reason, content, ext) => keepVersion(playId, rowId, reason, content, ext),
      preserved: (name) => this.set({ preserved: [...this.st.preserved, name] }),
      holdsUnsaved: (path) => this.documents.holdsUnsaved(path),
      adopt: (path, content, hash) => this.documents.adoptWrite(path, content, hash),
      inWriteLine: (path, job) => this.documents.inWriteLine(path, job),
      scopeLine: (job) => this.scopeLine(job),
      conflictCopies: () => this.st.conflictCopies,
      setConflictCopies: (paths) => this.set({ conflictCopies: paths }),
      say: (m) => this.say(m),
      notice: (t) => this.set({ notice: t }),
      refusedChange: (error, path) => this.refused.changeRefused(error, 'document', path),
      changed: () => this.changed(),
    };
  }

  // --- binder operations --------------------------------------------------------------------

  private context(): ops.BinderContext | null {
    const open = this.st.open;
    if (!open || this.st.readOnly) return null;
    return { playPath: open.file, play: open.loaded.data, hash: open.loaded.hash };
  }

  /** Runs one operation now; only from inside the scope line. */
  private async binderOpNow(
    operation: (vault: ops.BinderVault, ctx: ops.BinderContext) => Promise<ops.ApplyResult>,
    affects?: { id: string; deletes?: boolean },
  ): Promise<ops.ApplyResult | null> {
    if (!this.context()) return null;
    const scriptId = this.st.scriptId;
    const touchesScript = affects && scriptId !== null && holdsItem(this.st.binder, affects.id, scriptId);
    if (touchesScript && affects.deletes) {
      const s = await this.session.settleOpenScript();
      if (!s.safe) {
        this.say(
          s.why === 'still-changing'
            ? `${quoted(s.title)} was still changing, so nothing was moved to ${this.theTrash()}.`
            : `${quoted(s.title)} couldn't be saved or kept in Versions, so nothing was moved to ${this.theTrash()}.`,
        );
        return null;
      }
      if (s.message !== null) this.say(s.message);
    } else if (touchesScript) {
      await this.session.landOpenScript();
    }
    const ctx = this.context();
    if (!ctx) return null;
    let result: ops.ApplyResult;
    try {
      result = await operation(this.vault, ctx);
    } catch (e) {
      this.say(errorText(e));
      return null;
    }
    if (result.ok) {
      const open = this.st.open!;
      open.loaded = { data: result.play, hash: result.hash };
      this.set({ binder: result.play.binder });
      await this.followScript();
    } else if (result.blocked) {
      this.set({ readOnly: true });
      this.say(result.message ?? 'A file move needs recovery. Reopen the play before writing.');
    } else if (result.reason === 'collision') {
      this.say('This play changed on disk \u2014 reopen it to continue.');
    } else {
      this.say(result.message ?? 'binder operation failed');
    }
    return result;
  }

  /** The open script follows its row: its title, its new path, or closing when the row is gone. */
  private async followScript(): Promise<void> {
    const id = this.st.scriptId;
    if (id === null) return;
    const item = findItem(this.st.binder, id)?.item;
    if (!item) return this.forgetScript();
    this.set({ scriptTitle: titleOf(item) });
    const path = this.session.openPath;
    if (path !== null && path !== item.path) {
      // The session cannot take a new path in place: its words are landed, so it opens again there.
      await this.session.settleOpenScript();
      this.forgetScript();
      await this.openScriptItem(item);
    }
  }

  /** The system's own name for it: these sentences exist in a Mac's and a PC's wording. */
  private theTrash(): string {
    return this.deps.pcWords?.() ? 'the Recycle Bin' : 'the Trash';
  }

  private runBinderOp(
    operation: (vault: ops.BinderVault, ctx: ops.BinderContext) => Promise<ops.ApplyResult>,
    affects?: { id: string; deletes?: boolean },
  ): Promise<ops.ApplyResult | null> {
    const askedIn = this.st.open?.id ?? null;
    return this.scopeLine(async () => {
      if (askedIn === null || this.st.open?.id !== askedIn) return null;
      return this.binderOpNow(operation, affects);
    });
  }

  private created(result: ops.ApplyResult | null, name: boolean, open: boolean): void {
    if (!result?.ok || !result.createdId) return;
    this.set({ justCreated: { id: result.createdId, name } });
    if (open) {
      const item = findItem(this.st.binder, result.createdId)?.item;
      if (item) void this.selectItem(item);
    }
  }

  async selectItem(item: BinderItem): Promise<void> {
    // Asked again on every render while a sheet is still being read: only a change is news.
    if (this.st.activeId !== item.id) this.set({ activeId: item.id });
    if (item.type === 'script') {
      this.sheetStatus = null;
      await this.openScriptItem(item);
    }
    // The outline note's one buffer store is the outline session; a sheet never writes it too.
    else if (item.type !== 'folder' && item.type !== 'outline') await this.documents.materials.openMaterial(item);
  }

  private async removeNow(id: string, askedIn: string | null): Promise<TrashResult | null> {
    const open = this.st.open;
    if (!open || open.id !== askedIn) return null;
    const at = findItem(this.st.binder, id);
    if (!at) return null;
    const row = at.item;
    const records: Record<string, ReturnType<typeof scriptDataFor>> = {};
    for (const i of flatten([row])) if (Object.prototype.hasOwnProperty.call(open.loaded.data.scripts, i.id)) records[i.id] = open.loaded.data.scripts[i.id]!;
    if (this.st.scriptId !== null && holdsItem(this.st.binder, id, this.st.scriptId)) await this.session.landOpenScript();
    let saved: { path: string; content: string } | null = null;
    // Undo puts back the same bytes or is not offered: only text read whole can be written again as it was.
    if (row.type !== 'folder' && holdsTextOnly(row.path)) {
      try {
        const rel = ops.checkInside(row.path);
        if (await this.vault.exists(rel)) {
          const { content } = await this.vault.read(rel);
          if (!content.includes('\uFFFD')) saved = { path: rel, content };
        }
      } catch {
        // A file that cannot be read only loses its Undo.
      }
    }
    const result = await this.binderOpNow((v, ctx) => ops.deleteItem(v, ctx, id), { id, deletes: true });
    if (!result?.ok) return null;
    const title = titleOf(row) || 'This file';
    const playId = open.id;
    const undo =
      saved === null
        ? null
        : () =>
            this.scopeLine(async () => {
              if (this.st.open?.id !== playId) {
                this.say(`${quoted(title)} is in a play that isn't open any more.`);
                return;
              }
              try {
                await this.vault.create(saved.path, saved.content);
              } catch (e) {
                this.say(errorText(e));
                return;
              }
              await this.binderOpNow((v, ctx) => ops.restoreBinderItem(v, ctx, row, at.parentId, at.index, records));
            });
    return { title, undo };
  }

  /** Makes the binder agree with the folder; a walk asked for while one runs runs once more after it. */
  reconcileNow(): Promise<void> {
    if (this.walking) {
      this.walkAgain = true;
      return this.walking;
    }
    const run = (async () => {
      do {
        this.walkAgain = false;
        await this.reconcilePass();
      } while (this.walkAgain);
    })().finally(() => {
      this.walking = null;
    });
    this.walking = run;
    return run;
  }

  private async reconcilePass(): Promise<void> {
    const open = this.st.open;
    if (!open || this.st.readOnly) return;
    const startBinder = open.loaded.data.binder;
    let plan;
    try {
      plan = await reconcileBinder(this.vault, startBinder, this.deps.graceMs !== undefined ? { graceMs: this.deps.graceMs } : {});
    } catch {
      return;
    }
    if (this.st.open !== open) return;
    this.set({ missingItems: plan.missing });
    if (plansNothing(plan)) return;
    await this.scopeLine(async () => {
      if (this.st.open !== open) return;
      let current = plan;
      if (open.loaded.data.binder !== startBinder) {
        try {
          current = await reconcileBinder(this.vault, open.loaded.data.binder, { graceMs: 0 });
        } catch {
          return;
        }
        this.set({ missingItems: current.missing });
        if (plansNothing(current)) return;
      }
      const result = await this.binderOpNow((v, ctx) => ops.commitBinder(v, ctx, current.binder));
      if (result?.ok) this.set({ newlyFiled: new Set([...this.st.newlyFiled, ...current.added]) });
    });
  }

  // --- the record -----------------------------------------------------------------------------

  private readonly actions = {
    enterPlay: (play: VaultPlay) => this.scopeLine(() => this.enterPlayNow(play)),
    backToVault: () =>
      this.scopeLine(async () => {
        const root = this.st.vaultRoot;
        if (root === null) return;
        try {
          await this.openAny(root);
        } catch (e) {
          this.say(errorText(e));
        }
      }),
    createPlay: async (title: string, script?: string, keep?: KeptFile) => {
      await this.scopeLine(() => this.makePlay(title, script, keep));
    },
    createPlayFrom: (title: string, script?: string, keep?: KeptFile) => this.scopeLine(() => this.makePlay(title, script, keep)),
    openPlayByDir: (dirName: string, script: string | null, inFolder?: string) =>
      this.scopeLine(async () => {
        const root = this.st.vaultRoot;
        if (root === null) return false;
        if (inFolder !== undefined && !samePath(inFolder, root)) {
          this.say(`${quoted(dirName)} is in a folder that isn't your Plays folder now.`);
          return false;
        }
        // The script is play-relative; a path that names the play's folder first is taken too.
        const rel = script === null ? null : script.startsWith(`${dirName}/`) ? script.slice(dirName.length + 1) : script;
        const bringForward = async () => {
          if (rel === null) return;
          const item = flatten(this.st.binder).find((i) => i.type === 'script' && samePath(i.path, rel));
          if (item) await this.openScriptItem(item);
        };
        if (this.st.open && samePath(this.st.open.dir, dirName)) {
          await bringForward();
          return true;
        }
        try {
          if (this.st.open && !(await this.openAny(root))) return false;
          const play = (await this.listPlays()).find((p) => samePath(p.dir, dirName));
          if (!play) {
            this.say(`${quoted(dirName)} isn't in your Plays folder any more.`);
            return false;
          }
          await this.enterPlayNow(play, rel);
          return true;
        } catch (e) {
          this.say(errorText(e));
          return false;
        }
      }),
    adoptPlaysFolder: (path: string) => this.scopeLine(() => this.adopt(path)),
    openFolderBelow: (dir: string) => {
      const shownFor = this.st.below?.root ?? null;
      return this.scopeLine(async () => {
        if (shownFor === null || this.st.vaultRoot === null || !samePath(shownFor, this.st.vaultRoot)) return false;
        return this.adopt(joinPath(shownFor, dir));
      });
    },
    keepPlaysFolder: () => {
      if (this.st.vaultRoot !== null) this.set({ keptFolder: this.st.vaultRoot });
    },
    updatePlay: async (dir: string, patch: { status?: string; logline?: string }) => {
      const row = this.st.plays.find((p) => p.dir === dir);
      if (!row || this.st.mode !== 'picker') return;
      this.set({ plays: this.st.plays.map((p) => (p.dir === dir ? { ...p, ...patch } : p)) });
      const rel = `${dir}/${row.file || playFileName(dir)}`;
      let ok: boolean;
      let refusal: WorkspaceError = null;
      try {
        ok = await updatePlayMeta(this.vault, dir, row.file || playFileName(dir), patch, new Date(this.now()).toISOString());
      } catch (e) {
        // Refused by the disk: its own words, not a change on disk that never happened.
        ok = false;
        refusal = this.refused.changeRefused(e, 'document', rel);
      }
      if (!ok) {
        // The row shown at once must not outlive the write: it goes back to what the file holds.
        this.set({ plays: this.st.plays.map((p) => (p.dir === dir ? row : p)) });
        this.say(refusal ?? 'Couldn\u2019t save the change \u2014 the play changed on disk.');
        // A listing that fails too keeps the refusal said.
        if (this.st.mode === 'picker') await this.listPlays().catch(() => undefined);
        return;
      }
      if (this.st.mode === 'picker') await this.listPlays().catch((e: unknown) => this.say(errorText(e)));
    },
    closeRawPlay: () => this.scopeLine(async () => this.set({ rawPlay: null })),
    retryRawPlay: () =>
      this.scopeLine(async () => {
        const raw = this.st.rawPlay;
        this.set({ rawPlay: null });
        if (raw) await this.enterPlayNow(raw.play);
      }),
    revealRawPlay: async () => {
      const raw = this.st.rawPlay;
      if (!raw) return;
      await this.vault.reveal(`${raw.play.dir}/${raw.play.file}`).catch((e: unknown) => this.say(errorText(e)));
    },
    dismissError: () => this.set({ error: null }),
    dismissNotice: () => this.set({ notice: null }),
    acknowledgeFiled: () => this.set({ newlyFiled: new Set() }),
    selectItem: (item: BinderItem) => this.selectItem(item),
    onEditorReady: (editor: ScriptEditor) => this.session.onEditorReady(editor),
    onEditorChange: (doc: Doc) => this.session.onEditorChange(doc),
    onSaveShortcut: () => this.session.onSaveShortcut(),
    openFind: (replace = false) => this.tools.openFind(replace),
    recoverOffer: async () => (await this.session.offers?.recoverOffer()) ?? false,
    discardOffer: async () => {
      await this.session.offers?.discardOffer();
    },
    currentScriptText: () => this.session.currentScriptText(),
    restoreScriptVersion: (name: string) => this.restoreScriptVersion(name),
    loadTheirs: () => this.session.loadTheirs(),
    keepMine: () => this.session.keepMine(),
    openScene: (ordinal: number) => this.tools.openScene(ordinal),
    setFormat: (id: string) => this.tools.setFormat(id),
    setPaginated: (on: boolean) => this.tools.setPaginated(on),
    savePlayLanguage: (value: string, forScript: string | null) => (forScript === null ? Promise.resolve(false) : this.tools.savePlayLanguage(value, forScript)),
    layoutForExport: (sidesFor?: string | null, anonymous?: boolean) => this.tools.layoutForExport(sidesFor, anonymous),
    exportScript: (options: ExportOptions) => this.tools.exportScript(options),
    closeMaterial: (id: string) => void this.documents.materials.closeMaterial(id),
    setView: (view: ScriptView) => this.set({ view }),
    addScene: async (title?: string) => {
      if (!this.session.editable) return;
      await this.board.addScene(title);
    },
    reorderScene: async (from: number, to: number) => {
      if (!this.session.editable) return false;
      return this.board.reorderScene(from, to);
    },
    editSynopsis: async (ordinal: number, text: string) => {
      if (!this.session.editable) return false;
      return this.board.editSynopsis(ordinal, text);
    },
    setCard: async (sceneId: string, partial: Partial<Card>) => {
      if (this.st.readOnly) return false;
      return this.board.setCard(sceneId, partial);
    },
    castAppearances: () => computeAppearances(this.session.document, this.st.cards),
    saveCharacters: (entries: CharacterEntry[]) => !this.st.readOnly && this.tools.saveCharacters(entries),
    hideFromCast: (name: string) => (this.st.readOnly ? Promise.resolve() : this.tools.hideFromCast(name)),
    unhideFromCast: (name: string) => (this.st.readOnly ? Promise.resolve() : this.tools.unhideFromCast(name)),
    patchFrontMatter: (patch: Partial<FrontMatter>, forScript: string) => !this.st.readOnly && this.tools.patchFrontMatter(patch, forScript),
    settleForQuit: () => this.scopeLine(() => this.settleForQuitNow()),
    // Resolves once the host has it, or rejects with its error: a restart waits on this.
    confirmSaveState: () => this.beacon.confirm(this.bufferFacts()),
    openFolder: () => this.scopeLine(() => this.chooseFolder()),
    openCloudFolder: () =>
      this.scopeLine(async () => {
        try {
          const cloud = await this.vault.cloudRoot();
          if (cloud === null) return this.say("iCloud Drive isn't available. Choose a folder instead.");
          await this.openAny(cloud);
        } catch (e) {
          this.say(errorText(e));
        }
      }),
    openDocumentsFolder: () =>
      this.scopeLine(async () => {
        try {
          await this.openAny(await this.vault.documentsRoot());
        } catch (e) {
          this.say(errorText(e));
        }
      }),
    reorder: async (id: string, toIndex: number) => {
      await this.runBinderOp((v, ctx) => ops.reorderItem(v, ctx, id, toIndex));
    },
    renameTo: async (id: string, title: string) => {
      await this.runBinderOp((v, ctx) => ops.renameItem(v, ctx, id, title), { id });
    },
    moveTo: async (id: string, parentId: string | null, atIndex: number) => {
      await this.runBinderOp((v, ctx) => ops.moveItem(v, ctx, id, parentId, atIndex), { id });
    },
    createFolder: async (parentId: string | null, title: string, atIndex?: number) => {
      this.created(await this.runBinderOp((v, ctx) => ops.newFolder(v, ctx, parentId, title, atIndex)), true, false);
    },
    createMaterial: async (parentId: string | null, type: string, title: string, atIndex?: number, opts: { name?: boolean; home?: boolean } = {}) => {
      const result = await this.runBinderOp((v, ctx) => ops.newMaterial(v, ctx, parentId, type, title, atIndex, { home: opts.home ?? false }));
      this.created(result, opts.name ?? false, true);
    },
    createScript: async (parentId: string | null, title: string, atIndex?: number) => {
      this.created(await this.runBinderOp((v, ctx) => ops.newScript(v, ctx, parentId, title, atIndex)), true, true);
    },
    addImport: async (kind: 'script' | 'document', title: string, content: string, keep: KeptFile, parentId: string | null = null) => {
      const result = await this.runBinderOp((v, ctx) => ops.importIntoPlay(v, ctx, kind, title, content, keep, parentId));
      if (result === null) {
        this.say('binder operation failed: the play is read-only or was closed, so nothing was added.');
        return false;
      }
      this.created(result, false, true);
      return result.ok;
    },
    duplicate: async (id: string) => {
      this.created(await this.runBinderOp((v, ctx) => ops.duplicateItem(v, ctx, id), { id }), false, true);
    },
    revealItem: async (id: string) => {
      const item = findItem(this.st.binder, id)?.item;
      if (!item || item.path === '') return;
      try {
        await this.vault.reveal(ops.checkInside(item.path));
      } catch (e) {
        this.say(errorText(e));
      }
    },
    consumeCreated: () => this.set({ justCreated: null }),
    remove: (id: string) => {
      const askedIn = this.st.open?.id ?? null;
      return this.scopeLine(() => this.removeNow(id, askedIn));
    },
    reconcileNow: () => this.reconcileNow(),
  };

  // Weighed once per document: every change of the record rebuilds the snapshot, and a long play's weights take a while.
  private weighed: { doc: Doc | null; weights: ReturnType<typeof computeWeights> } | null = null;
  private weightsOf(doc: Doc | null): ReturnType<typeof computeWeights> {
    if (this.weighed?.doc !== doc) this.weighed = { doc, weights: computeWeights(doc) };
    return this.weighed.weights;
  }

  private build(): Workspace {
    const st = this.st;
    const registry = this.registry();
    const resolved = this.resolvedFormat();
    const doc = this.session.document;
    const playsHere = st.plays.length;
    const below = st.below && st.vaultRoot !== null && samePath(st.below.root, st.vaultRoot) ? st.below : null;
    const kept = st.keptFolder !== null && st.vaultRoot !== null && samePath(st.keptFolder, st.vaultRoot);
    const castNames = [
      ...new Set(
        flatten(st.binder)
          .filter((i) => i.type === 'character')
          .map((i) => cueName(titleOf(i)))
          .filter((n) => n !== ''),
      ),
    ].sort();
    const record: Workspace = {
      ...this.actions,
      ...this.outside.members(),
      materialsTick: this.materialsTick,
      mode: st.mode,
      vaultRoot: st.vaultRoot,
      plays: st.plays,
      booted: st.booted,
      playSettled: st.playSettled,
      playsFolderHint: below && !kept ? playsFolderHint(playsHere, below.folders) : null,
      lookingBelow: st.vaultRoot !== null && below === null,
      wherePlaysLive: st.vaultRoot !== null ? wherePlaysLive(st.providers, this.deps.machine?.() ?? 'Mac') : '',
      playsProvider: st.providers[0] ?? 'local',
      root: st.root,
      playId: st.mode === 'workspace' ? (st.open?.id ?? null) : null,
      playTitle: st.open?.dir ?? '',
      binder: st.binder,
      missingItems: st.missingItems,
      newlyFiled: st.newlyFiled,
      cast: castNames,
      activeId: st.activeId,
      readOnly: st.readOnly,
      rawPlay: st.rawPlay,
      conflictCopies: st.conflictCopies,
      preserved: [...st.preserved, ...this.session.preserved],
      error: st.error,
      notice: st.notice,
      scriptTitle: st.scriptTitle,
      scriptPath: this.session.openPath,
      // A sheet's pane sets the one status line while it is the active row.
      status: st.activeId !== null && this.sheetStatus !== null && this.documents.materials.openMaterialOf(st.activeId) ? this.sheetStatusShown(this.sheetStatus) : this.session.status,
      gate: this.session.gate,
      editable: this.session.openPath !== null && st.root !== null && !st.readOnly,
      openScriptKey: st.open && st.scriptId ? `${st.open.id}:${st.scriptId}` : null,
      document: doc,
      view: st.view,
      cards: st.cards,
      sceneCount: st.cards.length,
      castWeights: this.weightsOf(doc),
      castHidden: this.tools.castHidden,
      cloudRoot: st.cloudRoot,
      suggestedFolder: st.suggestedFolder,
      canReveal: st.canReveal,
      justCreated: st.justCreated,
      editor: isWindowEditor(this.session.currentEditor) ? this.session.currentEditor : null,
      recoveryOffer: this.session.offers?.offer ?? null,
      caretScene: null,
      format: resolved.spec,
      formatWarnings: [...registry.warnings.map((w) => `${w.source}: ${w.message}`), ...(resolved.warning ? [resolved.warning] : [])],
      paginated: this.tools.pageView,
      layoutMeta: this.session.layoutMeta,
      frontMatter: this.session.openPath !== null ? this.session.frontMatter : null,
      playLanguage: st.open ? (canonicalLanguage(st.open.loaded.data.settings.language) ?? DEFAULT_PLAY_LANGUAGE) : null,
      scenePages: this.tools.scenePages,
      exporting: this.tools.exporting,
      openMaterials: new Map(this.documents.materials.openMaterials().map((m) => [m.item.id, { content: m.content }])),
      sheets: this.documents.materials,
      outlineNotes: this.documents.outline,
      editorHost: this.deps.editorHost ?? null,
    };
    // Read when asked, so a scene step starts from where the caret is now.
    Object.defineProperty(record, 'caretScene', { get: () => this.caretScene(), enumerable: true });
    return record;
  }
}

export function createWorkspace(deps: WorkspaceDeps): WorkspaceController {
  return new WorkspaceController(deps);
}
