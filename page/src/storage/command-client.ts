// The page's one client of host commands and events. Every call goes to one bridge: the native
// one, or the development host, with no other difference.
import { bytesToBase64, decodeBytes } from './base64';
import type { NativeBridge } from './bridge';
import { createCapabilityRecord, type Capabilities, type CapabilityRecord } from './capabilities';
import { NO_HOST_TEXT, type HostKind } from './host-kind';
import { createOwnWrites } from './own-writes';
import { relativeTo } from './path-key';
import type {
  AppInfo,
  ConflictCopyEvent,
  ExportFileType,
  ExternalChangeEvent,
  FeedbackDraft,
  FolderAccessIssue,
  FolderFacts,
  FolderGrant,
  MoveStart,
  OpenedFacts,
  OpenResult,
  PackageBytes,
  PackageFile,
  PageFrame,
  PracticeSource,
  ReadResult,
  RecoveryFile,
  RestartOutcome,
  SavedCopy,
  SettingsPatch,
  SettingsRecord,
  TelemetryEvent,
  TutorialProgressRead,
  UpdateState,
  UserFormatFile,
  VaultEntry,
  VersionEntry,
  WatchHealth,
  WriteOutcome,
} from './records';
import { NO_FILE_YET } from './records';
import { VaultWriteError } from './vault-write-error';

export { NO_FILE_YET };

export const EVENT_EXTERNAL_CHANGE = 'vault://external-change';
export const EVENT_CONFLICT_COPY = 'vault://conflict-copy';
export const EVENT_WATCHER_HEALTH = 'vault://watcher-health';
export const EVENT_SAVED_COPIES = 'vault://saved-copies';
export const EVENT_FOLDER_ACCESS = 'folder-access://state';
export const EVENT_UPDATE_STATE = 'updates://state';
export const EVENT_QUIT_REQUESTED = 'app://quit-requested';
export const EVENT_OPENED = 'app://opened';
export const EVENT_MENU_ACTION = 'menu://action';
/** The page's own window event after a version was kept; not a host event. */
export const VERSION_KEPT_EVENT = 'vorlandine:version-kept';

export const NOT_GRANTED_TEXT = 'Choose this folder in the folder panel before opening it.';
export const alreadyThereText = (rel: string) => `\u201c${rel}\u201d is already there, so it was left alone.`;

const UNLISTEN_RETRY_MS = 20;
const UNLISTEN_TRIES = 50;

export type Unlisten = () => void;

export interface WriteFollower {
  vaultOpenedAt(playId: string | null): void;
  sendingWrite(rel: string, content: string): (landed: boolean) => void;
}

export interface ClientOptions {
  kind: HostKind;
  /** The native bridge, when `kind` is "native". */
  native?: NativeBridge;
  /** Loads the development host, when `kind` is "dev"; called once, on first use. */
  loadDevHost?: () => Promise<NativeBridge>;
  /** The own-writes registry the page's guarded writes are noted in; a registry of its own if none. */
  writes?: WriteFollower;
  /** Where the capability record is kept when it arrives; a record of its own if none. */
  capabilities?: CapabilityRecord;
  /** Where `VERSION_KEPT_EVENT` is fired; the window when there is one. */
  events?: EventTarget;
}

export { errorText } from './error-text';

function isGrant(value: unknown): value is FolderGrant {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as FolderGrant).handle === 'string' &&
    typeof (value as FolderGrant).path === 'string'
  );
}

export function createCommandClient(options: ClientOptions) {
  const writes = options.writes ?? createOwnWrites();
  const capabilityRecord = options.capabilities ?? createCapabilityRecord();
  const events = options.events ?? (typeof window === 'undefined' ? undefined : window);

  // --- the one way to the host --------------------------------------------------------------
  let bridgeNow: NativeBridge | undefined = options.kind === 'native' ? options.native : undefined;
  let bridgeLoading: Promise<NativeBridge> | undefined;

  function bridge(): Promise<NativeBridge> {
    if (bridgeNow) return Promise.resolve(bridgeNow);
    if (!bridgeLoading) {
      if (options.kind === 'dev' && options.loadDevHost) {
        bridgeLoading = options.loadDevHost().then((b) => (bridgeNow = b));
      } else {
        bridgeLoading = Promise.reject(NO_HOST_TEXT);
      }
      bridgeLoading.catch(() => undefined);
    }
    return bridgeLoading;
  }

  function invokeOn(b: NativeBridge, command: string, args: Record<string, unknown>): Promise<unknown> {
    try {
      return Promise.resolve(b.invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /** Calls a command; sent at once when the bridge is known, so calls leave in calling order. */
  function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const p = bridgeNow ? invokeOn(bridgeNow, command, args) : bridge().then((b) => invokeOn(b, command, args));
    return p as Promise<T>;
  }

  // --- events ---------------------------------------------------------------------------------
  async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    let live = true;
    const b = await bridge();
    const shellUnlisten = await b.listen(event, (payload) => {
      if (live) handler(payload as T);
    });
    let released = false;
    return () => {
      if (released) return;
      released = true;
      live = false;
      let tries = 0;
      const attempt = () => {
        tries++;
        const retry = () => {
          if (tries < UNLISTEN_TRIES) setTimeout(attempt, UNLISTEN_RETRY_MS);
        };
        try {
          const r: unknown = shellUnlisten();
          if (r && typeof (r as Promise<unknown>).then === 'function') (r as Promise<unknown>).then(undefined, retry);
        } catch {
          // The shell may add its half of a listener only after it answered; try again shortly.
          retry();
        }
      };
      setTimeout(attempt, 0);
    };
  }

  // --- folder grants --------------------------------------------------------------------------
  // Keyed by the host's own spelling of the path; only added to.
  const folderGrants = new Map<string, FolderGrant>();

  function remember(grant: unknown): string | null {
    if (!isGrant(grant)) return null;
    folderGrants.set(grant.path, grant);
    return grant.path;
  }

  /** The grant of `path` itself, or the nearest granted folder it is below and the way down. */
  function grantOf(path: string): { handle: string; below: string | null } {
    const exact = folderGrants.get(path);
    if (exact) return { handle: exact.handle, below: null };
    let nearest: FolderGrant | undefined;
    let relative = '';
    for (const grant of folderGrants.values()) {
      const rel = relativeTo(path, grant.path);
      if (rel !== null && (!nearest || grant.path.length > nearest.path.length)) {
        nearest = grant;
        relative = rel;
      }
    }
    if (!nearest) throw NOT_GRANTED_TEXT;
    return { handle: nearest.handle, below: relative };
  }

  async function handleFor(path: string): Promise<string> {
    const { handle, below } = grantOf(path);
    if (below === null) return handle;
    const grant = await call<FolderGrant>('vault_folder_below', { handle, relative: below });
    remember(grant);
    return grant.handle;
  }

  // --- guarded writes -------------------------------------------------------------------------
  async function write(rel: string, content: string, expected: string, rebasable = false): Promise<WriteOutcome> {
    // A write always carries a guard: with no known hash it may only create the file, never
    // replace one that changed underneath.
    const guard = typeof expected === 'string' ? expected : NO_FILE_YET;
    const landed = writes.sendingWrite(rel, content);
    let outcome: WriteOutcome;
    try {
      outcome = await call<WriteOutcome>('vault_write', { rel, content, expected: guard, rebasable });
    } catch (error) {
      landed(false);
      throw new VaultWriteError(error);
    }
    landed(outcome?.status === 'ok');
    return outcome;
  }

  async function create(rel: string, content: string): Promise<string> {
    const outcome = await write(rel, content, NO_FILE_YET);
    if (outcome.status !== 'ok') throw alreadyThereText(rel);
    return outcome.hash;
  }

  async function createBinary(rel: string, base64: string): Promise<string> {
    decodeBytes(base64);
    const outcome = await call<WriteOutcome>('vault_create_binary', { rel, base64 });
    if (outcome?.status !== 'ok') throw alreadyThereText(rel);
    return outcome.hash;
  }

  const vault = {
    savedCopies: () => call<SavedCopy[]>('vault_saved_copies'),
    readSavedCopy: (id: string) => call<string>('vault_read_saved_copy', { id }),
    onSavedCopies: (cb: (root: string) => void) => listen<string>(EVENT_SAVED_COPIES, cb),
    async pickFolder(start?: string | null, message?: string | null): Promise<string | null> {
      const grant = await call<FolderGrant | null>('vault_pick_folder', {
        start: start ?? null,
        message: message ?? null,
      });
      return remember(grant);
    },
    folderFacts: (path: string) => call<FolderFacts>('vault_folder_facts', { path }),
    async open(path: string, playId?: string | null): Promise<OpenResult> {
      // Nothing written before the open lands belongs to a play.
      writes.vaultOpenedAt(null);
      const { handle, below } = grantOf(path);
      // A folder below a granted one is granted by the open itself, in the same round trip.
      const result = await call<OpenResult & { grant?: FolderGrant }>('vault_open', below === null ? { handle, playId: playId ?? null } : { handle, playId: playId ?? null, below });
      if (result.grant !== undefined) remember(result.grant);
      writes.vaultOpenedAt(playId ?? null);
      const { grant: _kept, ...opened } = result;
      return opened;
    },
    list: (relDir: string) => call<VaultEntry[]>('vault_list', { relDir }),
    read: (rel: string) => call<ReadResult>('vault_read', { rel }),
    write,
    create,
    createBinary,
    exists: (rel: string) => call<boolean>('vault_exists', { rel }),
    trash: (rel: string) => call<void>('vault_trash', { rel }),
    rename: (from: string, to: string) => call<void>('vault_rename', { from, to }),
    beginMove: (from: string, to: string, manifest: string | null, payload: string | null) =>
      call<MoveStart>('vault_begin_move', { from, to, manifest, payload }),
    finishMove: (id: string) => call<void>('vault_finish_move', { id }),
    rollbackMove: (id: string) => call<void>('vault_rollback_move', { id }),
    mkdir: (rel: string) => call<void>('vault_mkdir', { rel }),
    reveal: (rel?: string | null) => call<void>('vault_reveal', { rel: rel ?? null }),
    cloudRoot: async () => remember(await call<FolderGrant | null>('vault_cloud_root')),
    documentsRoot: async () => remember(await call<FolderGrant>('vault_documents_root')) as string,
    defaultRoot: async () => remember(await call<FolderGrant>('vault_default_root')) as string,
  };

  const tutorials = {
    session: async (id: string, create: boolean) =>
      remember(await call<FolderGrant>('tutorials_session', { id, create })) as string,
    sessions: () => call<string[]>('tutorials_sessions'),
    reserveCopy: (name: string) => call<void>('tutorials_reserve_copy', { name }),
    copyFile(source: PracticeSource, relative: string, destination: string): Promise<void> {
      const session = typeof source.session === 'string' ? source.session : null;
      return call<void>('tutorials_copy_file', {
        id: session,
        legacy: session === null ? source.dir : null,
        relative,
        destination,
      });
    },
    trash: (id: string) => call<void>('tutorials_trash', { id }),
    root: async () => remember(await call<FolderGrant>('tutorials_root')) as string,
    read: () => call<TutorialProgressRead>('tutorials_read'),
    write: (content: string, expected: string, preserve = false) =>
      call<string>('tutorials_write', { content, expected, preserve }),
  };

  // Asked once per page: a build's capabilities cannot change while it runs.
  let capabilitiesAsked: Promise<Capabilities> | undefined;
  const platform = {
    capabilities(): Promise<Capabilities> {
      capabilitiesAsked ??= call<Capabilities>('capabilities').then((record) => {
        capabilityRecord.adopt(record);
        return record;
      });
      return capabilitiesAsked;
    },
    pagePainted: async (): Promise<void> => {
      await call('page_painted');
    },
    /** Images for the bold, italic and underline glyphs; a failure counts as none. */
    formattingSymbols: () =>
      call<Record<string, string>>('formatting_symbols').then(
        (map) => (typeof map === 'object' && map !== null && !Array.isArray(map) ? map : {}),
        () => ({}),
      ),
  };

  const versions = {
    async snapshot(playId: string, scriptId: string, reason: string, content: string, ext = 'fountain') {
      const name = await call<string>('versions_snapshot', { playId, scriptId, reason, content, ext });
      events?.dispatchEvent(new Event(VERSION_KEPT_EVENT));
      return name;
    },
    list: (playId: string, scriptId: string) => call<VersionEntry[]>('versions_list', { playId, scriptId }),
    read: (playId: string, scriptId: string, name: string) =>
      call<string>('versions_read', { playId, scriptId, name }),
  };

  const playStore = {
    read: (playId: string, rel: string) => call<string | null>('store_read', { playId, rel }),
    write: (playId: string, rel: string, content: string) => call<void>('store_write', { playId, rel, content }),
    remove: (playId: string, rel: string) => call<void>('store_remove', { playId, rel }),
  };

  const recovery = {
    write: (playId: string, scriptId: string, content: string, owner: string) =>
      call<void>('recovery_write', { playId, scriptId, content, owner }),
    read: (playId: string, scriptId: string, owner: string) =>
      call<string | null>('recovery_read', { playId, scriptId, owner }),
    remove: (playId: string, scriptId: string, owner: string) =>
      call<void>('recovery_remove', { playId, scriptId, owner }),
    release: (playId: string, scriptId: string, owner: string) =>
      call<void>('recovery_release', { playId, scriptId, owner }),
    list: (playId: string, scriptId?: string | null) =>
      call<RecoveryFile[]>('recovery_list', { playId, scriptId: scriptId ?? null }),
  };

  const opened = {
    take: () => call<string[]>('opens_take'),
    async facts(path: string): Promise<OpenedFacts> {
      const facts = await call<OpenedFacts>('opened_facts', { path });
      if (facts?.folder) remember(facts.folder);
      return facts;
    },
    read: (path: string) => call<ReadResult>('opened_read', { path }),
    readBytes: async (path: string) => decodeBytes(await call<string>('opened_read_binary', { path })),
    async readPackage(path: string): Promise<PackageBytes[] | null> {
      const files = await call<PackageFile[] | null>('opened_read_package', { path });
      if (files === null) return null;
      return files.map((f) => ({ path: f.path, bytes: decodeBytes(f.base64) }));
    },
  };

  const formats = {
    listUser: () => call<UserFormatFile[]>('list_user_formats'),
    save: (fileName: string, content: string) => call<void>('save_user_format', { fileName, content }),
    trash: (fileName: string) => call<void>('trash_user_format', { fileName }),
    importFile: () => call<UserFormatFile | null>('import_format_file'),
    exportFile: (suggestedName: string, content: string) =>
      call<string | null>('export_format_file', { suggestedName, content }),
  };

  const exporter = {
    saveFile: (suggestedName: string, bytes: Uint8Array, type: ExportFileType = 'pdf') =>
      call<string | null>('save_export', { suggestedName, base64: bytesToBase64(bytes), kind: type }),
    print: (jobTitle: string, bytes: Uint8Array) =>
      call<void>('print_export', { jobTitle, base64: bytesToBase64(bytes) }),
  };

  // Strictly one after another, so the host sees the values in calling order.
  let beacon: Promise<unknown> = Promise.resolve();
  const settings = {
    get: <T = SettingsRecord>() => call<T>('get_settings'),
    update: <T = SettingsRecord>(patch: SettingsPatch) => call<T>('update_settings', { patch }),
    revealPlaysFolder: () => call<void>('reveal_plays_folder'),
    openFormatsFolder: () => call<void>('open_formats_folder'),
    openPrivacy: () => call<void>('open_privacy'),
    openLicense: () => call<void>('open_license'),
    openSupport: () => call<void>('open_support'),
    appInfo: () => call<AppInfo>('app_info'),
    systemAccent: () => call<string | null>('system_accent').catch(() => null),
    steadyCaret: () => call<boolean>('steady_caret').catch(() => false),
    getLastVault: () => call<string | null>('get_last_vault'),
    reopenLastVault: async () => remember(await call<FolderGrant | null>('vault_reopen_last')),
    async setLastVault(path: string): Promise<void> {
      const handle = await handleFor(path);
      await call('set_last_vault', { handle });
    },
    /** The run before this one ended without quitting while words were unsaved. */
    lastRunUnsaved: () => call<boolean>('last_run_unsaved'),
    setBufferState(dirty: boolean): Promise<void> {
      const mine = beacon.then(() => call<void>('set_buffer_state', { dirty }));
      beacon = mine.catch(() => undefined);
      return mine.then(() => undefined);
    },
  };

  const folderAccess = {
    state: () => call<FolderAccessIssue | null>('folder_access_state'),
    retry: () => call<void>('folder_access_retry'),
    onState: (cb: (issue: FolderAccessIssue | null) => void) => listen(EVENT_FOLDER_ACCESS, cb),
  };

  const unavailable = (): UpdateState => ({ kind: 'unavailable' });
  const updates = {
    state: () => call<UpdateState>('update_state').catch(unavailable),
    check: () => call<UpdateState>('update_check').catch(unavailable),
    restart: () => call<RestartOutcome>('update_restart'),
    openReleaseNotes: (version?: string | null) => call<void>('update_release_notes', { version: version ?? null }),
    onState: (cb: (state: UpdateState) => void) => listen(EVENT_UPDATE_STATE, cb),
  };

  const ignore = () => undefined;
  const telemetry = {
    configured: () => call<boolean>('telemetry_configured'),
    /** Fire and forget: a report never holds up or breaks what the writer is doing. */
    record(event: TelemetryEvent): void {
      call('telemetry_record', { event }).catch(ignore);
    },
    pageError(name: string, frames: PageFrame[]): void {
      call('telemetry_page_error', { name, frames }).catch(ignore);
    },
  };

  const diagnostics = {
    copy: (formatsInUse: string[]) => call<string>('diagnostics_copy', { formatsInUse }),
    review: (formatsInUse: string[]) => call<string>('diagnostics_review', { formatsInUse }),
  };

  const quit = {
    onRequested(cb: (id: number) => void): Promise<Unlisten> {
      if (options.kind === 'none') return Promise.resolve(() => undefined);
      return listen<{ id: number }>(EVENT_QUIT_REQUESTED, (payload) => cb(payload?.id));
    },
    heard: (id: number) => call<void>('quit_heard', { id }),
    settled: (id: number, go: boolean) => call<void>('quit_settled', { id, go }),
    now: () => call<void>('quit_now'),
  };

  const feedback = {
    load: () => call<FeedbackDraft>('feedback_load'),
    save: (draft: FeedbackDraft) => call<void>('feedback_save', { draft }),
    discard: () => call<void>('feedback_discard'),
    send: (draft: FeedbackDraft, details?: string | null) =>
      call<void>('feedback_send', { draft, details: details ?? null }),
    copy: (message: string) => call<void>('feedback_copy', { message }),
  };

  const watcherHealth = {
    state: () => call<WatchHealth | null>('watcher_status'),
    onState: (cb: (health: WatchHealth) => void) => listen(EVENT_WATCHER_HEALTH, cb),
  };

  return {
    kind: options.kind,
    vault,
    tutorials,
    platform,
    versions,
    playStore,
    recovery,
    opened,
    formats,
    exporter,
    settings,
    folderAccess,
    updates,
    telemetry,
    diagnostics,
    quit,
    feedback,
    watcherHealth,
    listen,
    onOpened: (cb: () => void) => listen(EVENT_OPENED, () => cb()),
    onExternalChange: (cb: (change: ExternalChangeEvent) => void) => listen(EVENT_EXTERNAL_CHANGE, cb),
    onConflictCopy: (cb: (copy: ConflictCopyEvent) => void) => listen(EVENT_CONFLICT_COPY, cb),
    /** The grants the host issued, by its own spelling of each path (for inspection). */
    folderGrants: folderGrants as ReadonlyMap<string, FolderGrant>,
  };
}

export type CommandClient = ReturnType<typeof createCommandClient>;
