// The workspace record every surface reads: what is open, and the operations that change it.
import type { CharacterEntry, Doc, FrontMatter, MoveSide } from '../../fountain';
import type { FormatSpec } from '../../format/types';
import type { LayoutResult, ScenePageMap } from '../../layout';
import type { ScriptEditor, WindowEditor } from '../script/script-editor';
import type { ExportOptions } from '../export-engine/handoff';
import type { RecoveryOffer } from '../script/recovery-review';
import type { LayoutMeta } from '../script/script-session';
import type { SaveProblem } from '../../storage/save-refusal';
import type { ChangesStoreLike, QuitSettled, SaveStatus } from '../saving/settled';
import type { PracticeControls } from '../../tutorial/use-tutorial';
import type { MaterialSessions } from '../materials/material-sessions';
import type { LaunchWalk } from './live';
import type { OutlineSession } from '../materials/outline-session';
import type { BinderItem } from '../../workspace/binder-tree';
import type { CharacterWeight, SceneAppearance } from '../../workspace/cast';
import type { PlaysFolderHint, VaultPlay, KeptFile } from '../../workspace/discovery';
import type { SceneCard } from '../../workspace/scene-cards';
import type { LedgerEntry } from '../../review/ledger';
import type { Card } from '../../workspace/play-file';

export type { SaveStatus, QuitSettled };

export type ShellMode = 'picker' | 'workspace';
export type ScriptView = 'editor' | 'corkboard' | 'outliner' | 'cast' | 'changes';

export interface CreatedItem {
  id: string;
  name: boolean;
}

export interface TrashResult {
  title: string;
  undo: (() => Promise<void>) | null;
}

export interface RawPlay {
  play: VaultPlay;
  text: string | null;
  message: string;
}

export type { ChangesStoreLike };

export type WorkspaceError = string | SaveProblem | null;

export type { ScriptEditor, WindowEditor, RecoveryOffer };

export interface Workspace extends PracticeControls {
  // Plays folder
  mode: ShellMode;
  vaultRoot: string | null;
  plays: VaultPlay[];
  booted: boolean;
  /** The launch's walk straight into the play left: its title, and whether it is entered. */
  launchWalk: LaunchWalk | null;
  playSettled: boolean;
  playsFolderHint: PlaysFolderHint | null;
  lookingBelow: boolean;
  wherePlaysLive: string;
  playsProvider: string;
  enterPlay(play: VaultPlay): Promise<void>;
  backToVault(): Promise<void>;
  createPlay(title: string, script?: string, keep?: KeptFile): Promise<void>;
  createPlayFrom(title: string, script?: string, keep?: KeptFile): Promise<boolean>;
  openPlayByDir(dirName: string, script: string | null, inFolder?: string): Promise<boolean>;
  adoptPlaysFolder(path: string): Promise<boolean>;
  openFolderBelow(dir: string): Promise<boolean>;
  keepPlaysFolder(): void;
  updatePlay(dir: string, patch: { status?: string; logline?: string }): Promise<void>;


  // open play
  root: string | null;
  playId: string | null;
  playTitle: string;
  binder: BinderItem[];
  missingItems: BinderItem[];
  newlyFiled: ReadonlySet<string>;
  acknowledgeFiled(): void;
  cast: string[];
  activeId: string | null;
  readOnly: boolean;
  rawPlay: RawPlay | null;
  closeRawPlay(): Promise<void>;
  retryRawPlay(): Promise<void>;
  revealRawPlay(): Promise<void>;
  conflictCopies: string[];
  preserved: string[];
  error: WorkspaceError;
  notice: string | null;
  dismissError(): void;
  dismissNotice(): void;

  // script
  scriptTitle: string;
  scriptPath: string | null;
  status: SaveStatus;
  /** The status as it stands now, and news of its moves between the record's draws. */
  statusNow(): SaveStatus;
  /** The status of the surface in the focused pane: an open sheet's by its binder id, or the script's for null. */
  statusFor(id: string | null): SaveStatus;
  subscribeStatus(listener: () => void): () => void;
  gate: boolean;
  editable: boolean;
  openScriptKey: string | null;
  document: Doc | null;
  selectItem(item: BinderItem): Promise<void>;
  onEditorReady(editor: ScriptEditor): void;
  onEditorChange(doc: Doc): void;
  onSaveShortcut(): Promise<void>;
  /** The editor the window's menus and keys reach, once the surface has handed one in. */
  editor: WindowEditor | null;
  openFind(replace?: boolean): void;
  recoveryOffer: RecoveryOffer | null;
  recoverOffer(): Promise<boolean>;
  discardOffer(): Promise<void>;
  /** The script as it stands, unsaved words included. */
  currentScriptText(): string;
  /** Puts a version of the open script back; the page is kept in Versions first. */
  restoreScriptVersion(name: string): Promise<boolean>;
  loadTheirs(): Promise<void>;
  keepMine(): Promise<void>;

  // board and cast
  view: ScriptView;
  setView(view: ScriptView): void;
  cards: SceneCard[];
  openScene(ordinal: number): void;
  /** The scene the caret is in, read when asked. */
  readonly caretScene: number | null;
  addScene(title?: string): Promise<void>;
  /** Board and outline gestures, written into the script (or the play file) through its session. */
  reorderScene(from: number, to: number, side?: MoveSide): Promise<boolean>;
  editSynopsis(ordinal: number, text: string): Promise<boolean>;
  setCard(sceneId: string, partial: Partial<Card>): Promise<boolean>;
  sceneCount: number;
  castWeights: ReadonlyMap<string, CharacterWeight>;
  castAppearances(): Map<string, SceneAppearance[]>;
  /** Speakers the writer took off the cast page although they speak. */
  castHidden: readonly string[];
  saveCharacters(entries: CharacterEntry[]): boolean;
  hideFromCast(name: string): Promise<void>;
  unhideFromCast(name: string): Promise<void>;
  /** False when another script is open now, or nothing could be saved. */
  patchFrontMatter(patch: Partial<FrontMatter>, forScript: string): boolean;

  // format, layout and export
  format: FormatSpec;
  /** The format id the open play's file names, whether or not it is registered. */
  playFormat: string | null;
  formatWarnings: string[];
  setFormat(id: string): Promise<void>;
  paginated: boolean;
  setPaginated(on: boolean): void;
  layoutMeta: LayoutMeta;
  frontMatter: FrontMatter | null;
  playLanguage: string | null;
  savePlayLanguage(value: string, forScript: string | null): Promise<boolean>;
  scenePages: ScenePageMap | null;
  layoutForExport(sidesFor?: string | null, anonymous?: boolean): Promise<LayoutResult | null>;
  exportScript(options: ExportOptions): Promise<void>;
  exporting: boolean;

  // materials: their buffers as read, until their editors take them
  openMaterials: ReadonlyMap<string, { content: string }>;
  closeMaterial(id: string): void;
  /** The open sheets' store, which their panes edit through; and the outline note's session. */
  sheets: MaterialSessions;
  outlineNotes: OutlineSession;
  /** The editor's host element, made once; the shell moves it between panes. */
  editorHost: HTMLElement | null;

  // quit
  settleForQuit(): Promise<QuitSettled>;
  confirmSaveState(): Promise<void>;

  // folders
  openFolder(): Promise<void>;
  openCloudFolder(): Promise<void>;
  cloudRoot: string | null;
  suggestedFolder: 'icloud' | 'documents' | null;
  openDocumentsFolder(): Promise<void>;

  // binder operations
  reorder(id: string, toIndex: number): Promise<void>;
  renameTo(id: string, title: string): Promise<void>;
  moveTo(id: string, parentId: string | null, atIndex: number): Promise<void>;
  createFolder(parentId: string | null, title: string, atIndex?: number): Promise<void>;
  createMaterial(parentId: string | null, type: string, title: string, atIndex?: number, opts?: { name?: boolean; home?: boolean }): Promise<void>;
  createScript(parentId: string | null, title: string, atIndex?: number): Promise<void>;
  addImport(kind: 'script' | 'document', title: string, content: string, keep: KeptFile, parentId?: string | null): Promise<boolean>;
  duplicate(id: string): Promise<void>;
  revealItem(id: string): Promise<void>;
  canReveal: boolean;
  justCreated: CreatedItem | null;
  consumeCreated(): void;
  remove(id: string): Promise<TrashResult | null>;
  reconcileNow(): Promise<void>;

  // outside changes
  ledger: LedgerEntry[];
  changeDiff(entryIds: readonly string[]): Promise<{ before: string; after: string } | null>;
  markSeen(entryIds: readonly string[]): void;
  revertChange(entryIds: readonly string[]): Promise<boolean>;
  canRevert(entryIds: readonly string[]): Promise<boolean>;
  loadOther(path: string): Promise<{ theirs: string; ours: string } | null>;
  keepOther(path: string): Promise<boolean>;
  trashOther(path: string): Promise<boolean>;
  /** Ordinals of the open script's scenes that a pending outside change touched. */
  changedScenes: ReadonlySet<number>;
  showTracked: boolean;
  setShowTracked(on: boolean): void;
  trackedRedline: { before: string; after: string } | null;
  trackedIds: string[];
  ledgerJoins: ReadonlyMap<string, boolean>;
  hasTrackedChanges: boolean;
  /** Bumped whenever a material may have changed on disk. */
  materialsTick: number;
}
