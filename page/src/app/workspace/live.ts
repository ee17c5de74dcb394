// What the workspace is given, its live cells, and the words and limits its parts share.
import type { CommandClient } from '../../storage/command-client';
import type { SaveProblem } from '../../storage/save-refusal';
import type { PCWords } from '../../storage/capabilities';
import type { Settings } from '../../storage/settings';
import type { TimerHost } from '../../storage/timers';
import { FormatRegistry } from '../../format/registry';
import type { TelemetryEvent } from '../../storage/records';
import type { BinderItem } from '../../workspace/binder-tree';
import type { FolderOfPlays, VaultPlay } from '../../workspace/discovery';
import type { Loaded, PlayFile } from '../../workspace/play-file';
import type { SceneCard } from '../../workspace/scene-cards';
import type { QuitSettled } from '../saving/settled';
import type { OwnWrites } from '../../storage/own-writes';
import type { MaterialsSettler, OutlineSettler } from '../saving/scope';
import type { PracticeCells } from './practice';
import type { CreatedItem, RawPlay, ScriptView, ShellMode, WorkspaceError } from './types';
import type { WalkBack } from './plays-folder';

/** What the launch's decision waits on, asked once per page as it starts. */
export interface BootAsks {
  /** The last Plays folder, granted again; null when there is none to reopen. */
  reopened: Promise<string | null>;
  /** The folder the host remembers as the last Plays folder. */
  lastVault: Promise<string | null>;
  cloudRoot: Promise<string | null>;
  /** The settings store's load: its snapshot is the host's once this settles. */
  settings: Promise<void>;
  /** The walk straight into the play left, its folder open and read; null for the usual road. */
  walk: Promise<WalkBack | null>;
}

export const VERSION_RESTORED = 'Version restored — the replaced state is one pull-back away.';

export const MAX_FOLDER_PANELS = 8;

/** Files the program itself writes as text; anything else (an imported original, an image) may hold bytes text cannot carry. */
export const TEXT_FILE = /\.(fountain|md|markdown|txt)$/i;
export const holdsTextOnly = (path: string): boolean => TEXT_FILE.test(path);
export const quoted = (s: string) => `\u201c${s}\u201d`;
export const listQuoted = (titles: readonly string[]) => titles.map(quoted).join(', ');

export interface WorkspaceDeps {
  client: CommandClient;
  /** The writer's settings as they stand now. */
  settings?: () => Pick<Settings, 'defaultFormat' | 'playStatuses'> & Partial<Pick<Settings, 'openAtLaunch' | 'lastPlay'>>;
  /** What the launch waits on, asked once as the page starts; asked at bootstrap without it. */
  asked?: () => BootAsks;
  /** The system's words: "PC" or "Mac", and whether the PC wording is used. */
  machine?: () => string;
  pcWords?: () => PCWords;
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
  /** Resolves once the editor in that host exists: a script is put in only then. */
  editorReady?: () => Promise<void>;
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

export interface LaunchWalk {
  title: string;
  done: boolean;
}

/** A script's read sent ahead of the open that takes it. */
export interface EarlyRead {
  path: string;
  read: Promise<{ content: string; hash: string }>;
}

export interface OpenPlay {
  loaded: Loaded<PlayFile>;
  file: string;
  id: string;
  dir: string;
}

/** The live cells. Rendered state is a copy taken from them. */
export interface Live extends PracticeCells {
  mode: ShellMode;
  vaultRoot: string | null;
  root: string | null;
  plays: VaultPlay[];
  booted: boolean;
  /** The launch's walk straight into the play left, once its folder holds that play; done once entered. */
  launchWalk: LaunchWalk | null;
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
