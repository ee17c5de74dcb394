// Records that cross the command channel, JSON keys exactly as the host writes them.

export type { Capabilities, SystemWords } from './capabilities';

export interface FolderGrant {
  handle: string;
  path: string;
}

export interface ReadResult {
  content: string;
  hash: string;
}

export interface WriteOutcome {
  status: 'ok' | 'collision' | 'stale';
  hash: string;
}

/** The expected hash of a file that must not exist yet; every real hash differs from it. */
export const NO_FILE_YET = '';

export interface VaultEntry {
  name: string;
  relPath: string;
  isDir: boolean;
  isSyncArtifact: boolean;
  modifiedMs: number | null;
}

export interface SavedCopy {
  id: string;
  rel: string;
  hash: string;
  createdMs: number;
}

export interface PendingMove {
  id: string;
  from: string;
  to: string;
  manifest: string | null;
  payload: string | null;
}

export type MoveStart =
  | { status: 'ok'; intent: PendingMove }
  | { status: 'refused'; message: string; blocked: boolean };

export interface OpenResult {
  root: string;
  identity: string;
  moves: PendingMove[];
  conflicts: string[];
}

export interface FolderFacts {
  path: string;
  isPlay: boolean;
  insidePlay: string | null;
  providers: string[];
  listable: boolean;
}

export interface PlayDir {
  dir: string;
  playFiles: string[];
}

export interface OpenedFacts {
  path: string;
  exists: boolean;
  isDir: boolean;
  playDirs: PlayDir[];
  folder: FolderGrant | null;
}

export interface PackageFile {
  path: string;
  base64: string;
}

export interface PackageBytes {
  path: string;
  bytes: Uint8Array;
}

export interface WatchHealth {
  root: string;
  status: 'watching' | 'restarting' | 'unavailable';
}

export interface ExternalChangeEvent {
  root: string;
  relPath: string;
  hash: string | null;
}

export interface ConflictCopyEvent {
  root: string;
  relPath: string;
}

export interface FolderAccessIssue {
  path: string;
  message: string;
}

export interface VersionEntry {
  name: string;
  ts: string;
  reason: string;
  size: number;
  pinned: boolean;
}

export interface RecoveryFile {
  scriptId: string;
  owner: string;
  content: string;
}

export interface UserFormatFile {
  fileName: string;
  content: string;
}

export interface AppInfo {
  version: string;
  arch: string;
  channel: string;
  tracks: string[];
}

/** The settings record and a partial update of it; their fields belong to the settings model. */
export type SettingsRecord = Record<string, unknown>;
export type SettingsPatch = Record<string, unknown>;

/** Where updates stand, tagged by `kind`. */
export interface UpdateState {
  kind: string;
  [field: string]: unknown;
}

export interface RestartOutcome {
  kind: 'unsaved' | 'notReady' | 'installing';
}

/** The places the usage event "surface_shown" names (not the shell's pane surfaces). */
export type Surface = 'script' | 'board' | 'outline' | 'cast' | 'changes' | 'format-designer';

export type TelemetryEvent =
  | { name: 'play_opened'; playsInFolder: number }
  | { name: 'surface_shown'; surface: Surface }
  | { name: 'pdf_exported'; kind: string; format: string }
  | { name: 'format_saved' }
  | { name: 'error_shown'; code: string };

export interface PageFrame {
  lineno: number;
  colno: number;
}

export interface FeedbackDraft {
  message: string;
  email: string;
  includeDetails: boolean;
}

export interface TutorialProgressRead {
  content: string | null;
  hash: string;
}

/** Where a practice file comes from: a session id, else an older practice folder. */
export interface PracticeSource {
  session?: string;
  dir: string;
}

export type ExportFileType = 'pdf' | 'docx' | 'odt';
