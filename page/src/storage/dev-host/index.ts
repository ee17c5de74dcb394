// The in-memory development host: answers the native host's commands over sample plays, so the
// page runs in a plain browser. It is only ever created when asked for (a development build or a
// test's fixture flag); inside the native shell nothing creates it.
import type { NativeBridge } from '../bridge';
import { APP_VERSION } from '../app-version';
import { devCapabilities } from '../capabilities';
import { errorText } from '../error-text';
import { assertDocumentText } from '../read-limit';
import type { FeedbackDraft, PendingMove } from '../records';
import { readArgs } from './args';
import { delay } from './delay';
import { DevDisk } from './disk';
import { devHash } from './hash';
import { MemoryStorage, storageKeys } from './memory-storage';
import { ROOT, TUTORIALS_DIR } from './samples';
import { applyPatchToObject, readSettings, validatePatch } from './settings';
import * as K from './storage-keys';

export { ROOT } from './samples';
export { devHash } from './hash';

export interface DevHostOptions {
  /** Defaults to the browser's local and session storage, else storage in memory. */
  local?: Storage;
  session?: Storage;
  /** Where the `__vorlandine…` hooks are set and window events dispatched; the window by default, none without one. */
  window?: (EventTarget & Record<string, unknown>) | null;
  /** Use the PC capability record. */
  pc?: boolean;
  version?: string;
  now?: () => number;
}

type Args = Record<string, unknown>;
type Handler = (a: Args) => unknown;
type Gate = { op: string; key: string | null; fail?: string };
type Held = { op: string; release: () => void };
interface VersionEntry {
  name: string;
  ts: string;
  reason: string;
  content: string;
}

export type DevHooks = Record<string, (...args: any[]) => unknown>;

export interface DevHost extends NativeBridge {
  /** The hooks that drive the host from outside, also set on the window as `__vorlandine<Name>`. */
  readonly hooks: DevHooks;
}

export const PINNED_REASONS = new Set(['collision', 'pre-keep', 'pre-reload-at-banner', 'recovery']);
export const MAX_UNPINNED_VERSIONS = 300;
const KEPT_AT_QUIT = 'kept-at-quit.json';
const KEY_PLACEHOLDER = '-'.repeat(43);
const EMPTY_DRAFT: FeedbackDraft = { message: '', email: '', includeDetails: true };
const SESSION_RE = /^[A-Z0-9]{26}$/;
const MEDIA: Record<string, string> = {
  pdf: 'application/pdf',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  odt: 'application/vnd.oasis.opendocument.text',
};

function randomHex(bytes: number): string {
  const b = crypto.getRandomValues(new Uint8Array(bytes));
  return [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
}

const text = (v: unknown): string => v as string;
const utcStamp = (ms: number): string => {
  const d = new Date(ms);
  const p = (n: number, w = 2) => String(n).padStart(w, '0');
  return `${d.getUTCFullYear()}${p(d.getUTCMonth() + 1)}${p(d.getUTCDate())}-${p(d.getUTCHours())}${p(d.getUTCMinutes())}${p(d.getUTCSeconds())}-${p(d.getUTCMilliseconds(), 3)}`;
};

function toBase64(bytes: Uint8Array): string {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
const utf8 = (s: string) => new TextEncoder().encode(s);

export function createDevHost(options: DevHostOptions = {}): DevHost {
  const g = globalThis as unknown as Record<string, unknown>;
  const win = options.window !== undefined ? options.window : ((g.window as DevHostOptions['window']) ?? null);
  const local = options.local ?? (typeof localStorage !== 'undefined' ? localStorage : new MemoryStorage());
  const session = options.session ?? (typeof sessionStorage !== 'undefined' ? sessionStorage : new MemoryStorage());
  const now = options.now ?? (() => Date.now());
  const pc = options.pc ?? g.__VORLANDINE_FIXTURE_PC__ === true;
  const version = options.version ?? APP_VERSION;
  const disk = new DevDisk(now);

  // Practice files come back from storage across reloads.
  try {
    const saved = JSON.parse(local.getItem(K.TUTORIAL_FILES_KEY) ?? '{}') as Record<string, string>;
    for (const [p, t] of Object.entries(saved)) if (typeof t === 'string' && p.startsWith(TUTORIALS_DIR + '/')) disk.outside.set(p, t);
  } catch {
    /* a damaged copy is dropped */
  }
  const keepPractice = () => {
    const files: Record<string, string> = {};
    for (const [p, t] of disk.outside) if (p.startsWith(TUTORIALS_DIR + '/')) files[p] = t;
    local.setItem(K.TUTORIAL_FILES_KEY, JSON.stringify(files));
  };

  const grants = new Map<string, string>();
  const grant = (path: string) => {
    const handle = randomHex(16);
    grants.set(handle, path);
    return { handle, path };
  };
  const grantedPath = (handle: string): string => {
    const p = grants.get(handle);
    if (p === undefined) throw 'choose this folder in Vorlandine before opening it';
    return p;
  };

  const appData = new Map<string, string>();
  const rings = new Map<string, VersionEntry[]>();
  const pendingMoves = new Map<string, { root: string; intent: PendingMove }>();
  let moveCounter = 0;
  const savedCopyStore = new Map<string, { root: string; copy: { id: string; rel: string; hash: string; createdMs: number }; content: string }>();
  let gates: Gate[] = [];
  let held: Held[] = [];
  const failed = new Map<string, number>();
  const listeners = new Map<string, Set<{ cb: (payload: unknown) => void }>>();

  let updateState: Record<string, unknown> = { kind: 'unconfigured' };
  let dirty = false;
  let accent: string | null = null;
  let steady = false;
  let folderIssue: { path: string; message: string } | null = null;
  let watcherStatus = 'watching';
  let quitCounter = 0;
  let quitAsk: { id: number; heard: boolean; settle: (go: boolean) => void } | null = null;
  let gone = false;
  let restartWaiting: (() => void) | null = null;
  let nextPick: string | null = null;
  const owned = new Set<string>();
  const claimed = new Set<string>();
  const records = {
    telemetryAsked: [] as unknown[],
    telemetryQueued: [] as unknown[],
    errorLog: [] as string[],
    pageErrors: [] as unknown[],
    surfacesShown: new Set<string>(),
    feedbackSent: [] as unknown[],
    feedbackCopied: [] as string[],
    exported: [] as string[],
    printed: [] as string[],
    openedQueue: [] as string[],
    diagnosticsCopied: [] as string[],
  };

  const emit = (event: string, payload: unknown) => {
    for (const box of [...(listeners.get(event) ?? [])]) box.cb(payload);
  };
  const dispatch = (name: string, detail: unknown) => {
    if (win && typeof win.dispatchEvent === 'function' && typeof CustomEvent !== 'undefined') {
      win.dispatchEvent(new CustomEvent(name, { detail }));
    }
  };

  // Gates hold or fail one kind of operation, for tests that need a call in flight or failing.
  const gateKey = (op: string, rel: string): string => (op === 'storeRead' || op.startsWith('version') ? rel : disk.toKey(rel));
  async function passGate(op: string, key: string): Promise<void> {
    const gate = gates.find(
      (gt) => gt.op === op && (gt.key === null || (gt.key.endsWith('*') ? key.startsWith(gt.key.slice(0, -1)) : gt.key === key)),
    );
    if (!gate) return;
    if (gate.fail !== undefined) {
      failed.set(op, (failed.get(op) ?? 0) + 1);
      throw gate.fail;
    }
    await new Promise<void>((release) => held.push({ op, release }));
  }

  const currentHash = (key: string): string => {
    const t = disk.getText(key);
    return t === undefined ? '' : devHash(t);
  };

  async function write(rel: string, content: string, expected: string | null, rebasable: boolean) {
    const key = disk.toKey(rel);
    const root = disk.openAt;
    await passGate('write', key);
    for (const { root: r, intent } of pendingMoves.values()) {
      if (r === root && intent.manifest !== rel) throw 'A file move needs to finish before saving.';
    }
    const hash = currentHash(key);
    if (expected !== null && expected !== hash) return { status: rebasable ? 'stale' : 'collision', hash };
    disk.setText(key, content);
    if (key.startsWith(TUTORIALS_DIR + '/')) keepPractice();
    await passGate('answer', key);
    return { status: 'ok', hash: devHash(content) };
  }

  function read(key: string, label: string) {
    const t = disk.getText(key);
    if (t === undefined) throw `ENOENT ${label}`;
    assertDocumentText(t);
    return { content: t, hash: devHash(t) };
  }

  function rename(from: string, to: string) {
    const fk = disk.toKey(from);
    const tk = disk.toKey(to);
    if (fk === tk) return;
    if (disk.existsAbs(disk.absOf(tk))) throw 'Something is already at that name, so nothing was moved.';
    if (!disk.existsAbs(disk.absOf(fk))) throw 'The original file is missing.';
    disk.move(fk, tk);
  }

  function playDirs(path: string) {
    const out: { dir: string; playFiles: string[] }[] = [];
    let dir = disk.isFileAbs(path) ? path.slice(0, Math.max(1, path.lastIndexOf('/'))) : path.replace(/\/+$/, '') || '/';
    for (;;) {
      const names = [...disk.childrenAbs(dir)].filter(([n, isDir]) => !isDir && n.endsWith('.vorlandine') && !n.startsWith('.')).map(([n]) => n);
      if (names.length) out.push({ dir, playFiles: names.sort() });
      if (dir === '/' || dir === '') break;
      dir = dir.slice(0, dir.lastIndexOf('/')) || '/';
    }
    return out;
  }

  function folderFacts(path: string) {
    const p = path.replace(/\/+$/, '') || '/';
    const dirs = playDirs(p);
    const first = dirs[0];
    return {
      path: p,
      isPlay: first !== undefined && first.dir === p,
      insidePlay: dirs.find((d) => d.dir !== p)?.dir ?? null,
      providers: [],
      listable: disk.existsAbs(p),
    };
  }

  function open(path: string) {
    const p = path.replace(/\/+$/, '') || '/';
    disk.openAt = p === ROOT || disk.isDirAbs(p) ? p : ROOT;
    return {
      root: disk.openAt,
      identity: disk.openAt,
      conflicts: [],
      moves: [...pendingMoves.values()].filter((m) => m.root === disk.openAt).map((m) => m.intent),
    };
  }

  // Recovery snapshots live in session storage, so a reload (a stand-in for a crash) finds them.
  const recoveryKey = (playId: string, scriptId: string, owner: string) =>
    `${K.RECOVERY_PREFIX}${playId}/${scriptId}${owner === 'legacy' ? '' : `/${owner}`}`;

  // A stored copy that is not a JSON object is damaged: it reads as the defaults, but never turns
  // usage reports on, and a later patch does not turn them on either unless it says so.
  const settingsObject = (): Record<string, unknown> => {
    const raw = local.getItem(K.SETTINGS_KEY);
    if (raw === null) return {};
    try {
      const v = JSON.parse(raw) as unknown;
      if (v !== null && typeof v === 'object' && !Array.isArray(v)) return v as Record<string, unknown>;
    } catch {
      /* damaged */
    }
    return { shareAnalytics: false };
  };

  const loadDraft = (): { draft: FeedbackDraft; id: string | null } => {
    try {
      const v = JSON.parse(local.getItem(K.FEEDBACK_DRAFT_KEY) ?? 'null') as { draft: FeedbackDraft; id: string | null } | null;
      if (v && typeof v === 'object' && v.draft) return v;
    } catch {
      /* fall through to an empty draft */
    }
    return { draft: { ...EMPTY_DRAFT }, id: null };
  };
  const saveDraft = (draft: FeedbackDraft) => {
    const prior = loadDraft();
    const same = JSON.stringify(prior.draft) === JSON.stringify(draft);
    const kept = { draft, id: same ? prior.id : null };
    local.setItem(K.FEEDBACK_DRAFT_KEY, JSON.stringify(kept));
    return kept;
  };
  const switchOn = (key: string) => local.getItem(key) === 'true';

  function diagnosticsText(formatsInUse: string[]): string {
    if (switchOn(K.DETAILS_FAIL_SWITCH)) throw 'Unavailable';
    const s = readSettings(settingsObject());
    const on = (b: boolean) => (b ? 'on' : 'off');
    const codes = [...records.errorLog].reverse();
    return [
      `Program: Vorlandine ${version} (browser preview)`,
      `Accent: ${s.accent}`,
      `Formats: ${formatsInUse.length ? formatsInUse.join(', ') : 'none open'}`,
      `Spell check: ${on(s.spellcheck)}`,
      `Page map: ${on(s.runningTimeStrip)}`,
      `Reports: ${on(s.shareAnalytics)}`,
      `Recent error codes: ${codes.length ? codes.join(', ') : 'none'}`,
    ].join('\n');
  }

  function download(name: string, data: BlobPart, type: string): void {
    if (typeof document === 'undefined' || typeof URL.createObjectURL !== 'function') return;
    const url = URL.createObjectURL(new Blob([data], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }
  const decode64 = (b64: string): Uint8Array => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));

  // Tutorials: practice files under the app-data stand-in.
  const sessionDir = (id: string) => `${TUTORIALS_DIR}/sessions/${id}`;
  const checkSession = (id: string) => {
    if (!SESSION_RE.test(id)) throw 'Invalid tutorial session';
  };
  const progressRead = () => {
    const content = local.getItem(K.TUTORIAL_PROGRESS_KEY);
    return { content, hash: content === null ? '' : devHash(content) };
  };
  const badName = (n: string) => n === '' || n === '.' || n === '..' || n.includes('/') || n.includes('\\');
  const badCopyPath = (p: string) => p === '' || p.startsWith('/') || p.includes('\\') || /^[A-Za-z]:/.test(p) || p.split('/').some((n) => n === '' || n === '.' || n === '..');

  const handlers: Record<string, Handler> = {
    // folder files
    vault_read: async (a) => {
      const key = disk.toKey(text(a.rel));
      await passGate('read', key);
      return read(key, text(a.rel));
    },
    vault_write: async (a) => {
      try {
        return await write(text(a.rel), text(a.content), a.expected as string | null, a.rebasable as boolean);
      } finally {
        // As the native command does after every attempt: say so while a saved copy waits.
        const root = disk.openAt;
        if ([...savedCopyStore.values()].some((s) => s.root === root)) emit('vault://saved-copies', root);
      }
    },
    vault_create_binary: (a) => {
      let binary: string;
      try {
        binary = atob(text(a.base64));
      } catch {
        throw 'invalid base64';
      }
      return write(text(a.rel), binary, '', false);
    },
    vault_exists: (a) => {
      try {
        return disk.existsAbs(disk.absOf(disk.toKey(text(a.rel))));
      } catch {
        return false;
      }
    },
    vault_list: async (a) => {
      const key = disk.toKey(text(a.relDir));
      await passGate('list', key);
      return disk.list(text(a.relDir));
    },
    vault_trash: (a) => {
      disk.remove(disk.toKey(text(a.rel)));
      keepPractice();
      return null;
    },
    vault_reveal: () => null,
    vault_mkdir: (a) => {
      disk.mkdir(disk.toKey(text(a.rel)));
      return null;
    },
    vault_rename: (a) => {
      rename(text(a.from), text(a.to));
      keepPractice();
      return null;
    },
    vault_begin_move: (a) => {
      if ([...pendingMoves.values()].some((m) => m.root === disk.openAt)) {
        return { status: 'refused', message: 'An earlier file move needs recovery. Reopen the play.', blocked: true };
      }
      const intent: PendingMove = {
        id: `move${++moveCounter}`,
        from: text(a.from),
        to: text(a.to),
        manifest: a.manifest as string,
        payload: a.payload as string,
      };
      pendingMoves.set(intent.id, { root: disk.openAt, intent });
      try {
        rename(intent.from, intent.to);
      } catch (e) {
        pendingMoves.delete(intent.id);
        return { status: 'refused', message: String(e), blocked: false };
      }
      return { status: 'ok', intent };
    },
    vault_finish_move: (a) => {
      pendingMoves.delete(text(a.id));
      return null;
    },
    vault_rollback_move: (a) => {
      const m = pendingMoves.get(text(a.id));
      if (!m || m.root !== disk.openAt) throw 'The unfinished move is in another folder.';
      if (disk.existsAbs(disk.absOf(disk.toKey(m.intent.from)))) throw 'The original name is occupied.';
      disk.move(disk.toKey(m.intent.to), disk.toKey(m.intent.from));
      return null;
    },
    vault_saved_copies: () => [...savedCopyStore.values()].filter((s) => s.root === disk.openAt).map((s) => s.copy),
    vault_read_saved_copy: (a) => {
      const s = savedCopyStore.get(text(a.id));
      if (!s) throw `ENOENT ${text(a.id)}`;
      return s.content;
    },
    watcher_status: () => ({ root: disk.openAt, status: watcherStatus }),

    // folder choice and access
    vault_pick_folder: () => {
      const p = nextPick ?? ROOT;
      nextPick = null;
      return grant(p);
    },
    vault_documents_root: () => grant(ROOT),
    vault_default_root: () => grant(ROOT),
    vault_cloud_root: () => null,
    vault_reopen_last: () => {
      const last = local.getItem(K.LAST_VAULT_KEY);
      return last === null ? null : grant(last);
    },
    vault_folder_below: (a) => {
      const base = grantedPath(text(a.handle));
      const rel = text(a.relative);
      if (rel.startsWith('/') || rel.startsWith('\\') || /^[A-Za-z]:/.test(rel)) throw 'path escapes the chosen folder';
      const names: string[] = [];
      for (const n of rel.split(/[/\\]/)) {
        if (n === '..') throw 'path escapes the chosen folder';
        if (n !== '' && n !== '.') names.push(n);
      }
      const target = names.length ? `${base === '/' ? '' : base}/${names.join('/')}` : base;
      if (!disk.isDirAbs(target)) throw 'the chosen folder is not available';
      return grant(target);
    },
    vault_folder_facts: (a) => folderFacts(text(a.path)),
    vault_open: (a) => open(grantedPath(text(a.handle))),
    folder_access_state: () => folderIssue,
    folder_access_retry: () => {
      folderIssue = null;
      emit('folder-access://state', null);
      return null;
    },
    capabilities: () => devCapabilities(pc),
    get_last_vault: () => local.getItem(K.LAST_VAULT_KEY),
    set_last_vault: (a) => {
      local.setItem(K.LAST_VAULT_KEY, grantedPath(text(a.handle)));
      return null;
    },

    // a play's own data
    versions_snapshot: async (a) => {
      const ringKey = `${text(a.playId)}/${text(a.scriptId)}`;
      await passGate('versionSnapshot', ringKey);
      const ring = rings.get(ringKey) ?? [];
      const reason = text(a.reason);
      const newest = ring[0];
      if (newest && newest.content === a.content && (PINNED_REASONS.has(newest.reason) || !PINNED_REASONS.has(reason))) return newest.name;
      const stamp = `${utcStamp(now())}-${reason}`;
      const taken = new Set(ring.map((e) => e.name));
      let name = `${stamp}.${text(a.ext)}`;
      for (let n = 1; taken.has(name); n++) name = `${stamp}-${n}.${text(a.ext)}`;
      const next = [{ name, ts: new Date(now()).toISOString(), reason, content: text(a.content) }, ...ring];
      let unpinned = 0;
      rings.set(
        ringKey,
        next.filter((e) => PINNED_REASONS.has(e.reason) || ++unpinned <= MAX_UNPINNED_VERSIONS),
      );
      return name;
    },
    versions_list: (a) =>
      (rings.get(`${text(a.playId)}/${text(a.scriptId)}`) ?? []).map((e) => ({
        name: e.name,
        ts: e.ts,
        reason: e.reason,
        size: e.content.length,
        pinned: PINNED_REASONS.has(e.reason),
      })),
    versions_read: async (a) => {
      const ringKey = `${text(a.playId)}/${text(a.scriptId)}`;
      await passGate('versionRead', ringKey);
      const e = (rings.get(ringKey) ?? []).find((v) => v.name === a.name);
      if (!e) throw `ENOENT ${text(a.name)}`;
      return e.content;
    },
    store_read: async (a) => {
      const key = `${text(a.playId)}/${text(a.rel)}`;
      await passGate('storeRead', key);
      if (a.rel === KEPT_AT_QUIT) return session.getItem(K.KEPT_AT_QUIT_PREFIX + text(a.playId));
      return appData.get(key) ?? null;
    },
    store_write: (a) => {
      if (a.rel === KEPT_AT_QUIT) session.setItem(K.KEPT_AT_QUIT_PREFIX + text(a.playId), text(a.content));
      else appData.set(`${text(a.playId)}/${text(a.rel)}`, text(a.content));
      return null;
    },
    store_remove: (a) => {
      if (a.rel === KEPT_AT_QUIT) session.removeItem(K.KEPT_AT_QUIT_PREFIX + text(a.playId));
      else appData.delete(`${text(a.playId)}/${text(a.rel)}`);
      return null;
    },
    recovery_write: (a) => {
      const key = recoveryKey(text(a.playId), text(a.scriptId), text(a.owner));
      if (a.owner === 'legacy' || (session.getItem(key) !== null && !owned.has(key))) throw 'An earlier session owns those recovery words.';
      owned.add(key);
      session.setItem(key, text(a.content));
      return null;
    },
    recovery_read: (a) => session.getItem(recoveryKey(text(a.playId), text(a.scriptId), text(a.owner))),
    recovery_remove: (a) => {
      const key = recoveryKey(text(a.playId), text(a.scriptId), text(a.owner));
      if (session.getItem(key) !== null && !owned.has(key) && !claimed.has(key)) throw 'The recovery file belongs to another session.';
      session.removeItem(key);
      claimed.delete(key);
      return null;
    },
    recovery_release: (a) => {
      const key = recoveryKey(text(a.playId), text(a.scriptId), text(a.owner));
      owned.delete(key);
      claimed.delete(key);
      return null;
    },
    recovery_list: (a) => {
      const prefix = `${K.RECOVERY_PREFIX}${text(a.playId)}/`;
      const out: { scriptId: string; owner: string; content: string }[] = [];
      for (const key of storageKeys(session)) {
        if (!key.startsWith(prefix) || owned.has(key)) continue;
        const [scriptId, ...rest] = key.slice(prefix.length).split('/');
        if (!scriptId || (a.scriptId !== null && scriptId !== a.scriptId)) continue;
        claimed.add(key);
        out.push({ scriptId, owner: rest.length ? rest.join('/') : 'legacy', content: session.getItem(key) ?? '' });
      }
      return out;
    },

    // opened files, user formats, export
    opens_take: () => records.openedQueue.splice(0),
    opened_facts: (a) => {
      const path = text(a.path);
      const dirs = playDirs(path);
      return {
        path,
        exists: disk.existsAbs(path),
        isDir: disk.isDirAbs(path),
        playDirs: dirs,
        folder: dirs[0] ? grant(dirs[0].dir) : null,
      };
    },
    opened_read: (a) => {
      const bytes = disk.outsideBytes.get(text(a.path));
      if (!bytes) return read(disk.keyOfAbs(text(a.path)), text(a.path));
      let content: string;
      try {
        content = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      } catch {
        throw 'file is not valid UTF-8';
      }
      assertDocumentText(content);
      return { content, hash: devHash(content) };
    },
    opened_read_binary: (a) => {
      const path = text(a.path);
      const bytes = disk.outsideBytes.get(path);
      if (bytes) return toBase64(bytes);
      return toBase64(utf8(read(disk.keyOfAbs(path), path).content));
    },
    opened_read_package: (a) => {
      const path = text(a.path).replace(/\/+$/, '');
      if (!disk.isDirAbs(path)) return null;
      const files: { path: string; base64: string }[] = [];
      for (const f of disk.filesAbs()) {
        if (!f.startsWith(path + '/')) continue;
        const bytes = disk.outsideBytes.get(f) ?? utf8(disk.getText(disk.keyOfAbs(f)) ?? '');
        files.push({ path: f.slice(path.length + 1), base64: toBase64(bytes) });
      }
      return files.sort((x, y) => (x.path < y.path ? -1 : 1));
    },
    list_user_formats: () => {
      const all = JSON.parse(local.getItem(K.FORMATS_KEY) ?? '{}') as Record<string, string>;
      return Object.keys(all)
        .sort((x, y) => (x < y ? -1 : x > y ? 1 : 0))
        .map((fileName) => ({ fileName, content: all[fileName] }));
    },
    save_user_format: (a) => {
      const name = text(a.fileName);
      if (!name.endsWith('.json') || name.length <= 5 || name.startsWith('.') || /[/\\\u0000]/.test(name)) {
        throw `${JSON.stringify(name)} is not a format file name`;
      }
      let value: unknown;
      try {
        value = JSON.parse(text(a.content));
      } catch (e) {
        throw `not valid JSON: ${(e as Error).message}`;
      }
      if (value === null || typeof value !== 'object' || Array.isArray(value)) throw 'a format file is a JSON object';
      const all = JSON.parse(local.getItem(K.FORMATS_KEY) ?? '{}') as Record<string, string>;
      local.setItem(K.FORMATS_KEY, JSON.stringify({ ...all, [name]: text(a.content) }));
      return null;
    },
    trash_user_format: (a) => {
      const all = JSON.parse(local.getItem(K.FORMATS_KEY) ?? '{}') as Record<string, string>;
      const { [text(a.fileName)]: _gone, ...rest } = all;
      local.setItem(K.FORMATS_KEY, JSON.stringify(rest));
      return null;
    },
    import_format_file: () => {
      if (typeof document === 'undefined') return null;
      return new Promise((resolve) => {
        const input = document.createElement('input');
        input.type = 'file';
        input.accept = '.json,application/json';
        input.addEventListener('cancel', () => resolve(null));
        input.addEventListener('change', async () => {
          const file = input.files?.[0];
          resolve(file ? { fileName: file.name, content: await file.text() } : null);
        });
        input.click();
      });
    },
    export_format_file: (a) => {
      download(text(a.suggestedName), text(a.content), 'application/json');
      records.exported.push(text(a.suggestedName));
      return `${text(a.suggestedName)} (browser download)`;
    },
    open_formats_folder: () => null,
    save_export: (a) => {
      const kind = text(a.kind);
      if (!Object.prototype.hasOwnProperty.call(MEDIA, kind)) {
        throw `invalid args \`kind\` for command \`save_export\`: unknown variant \`${kind}\`, expected one of \`pdf\`, \`docx\`, \`odt\``;
      }
      download(text(a.suggestedName), decode64(text(a.base64)) as BlobPart, MEDIA[kind]!);
      records.exported.push(text(a.suggestedName));
      return `${text(a.suggestedName)} (browser download)`;
    },
    print_export: (a) => {
      if (typeof window !== 'undefined' && typeof URL.createObjectURL === 'function') {
        const url = URL.createObjectURL(new Blob([decode64(text(a.base64)) as BlobPart], { type: 'application/pdf' }));
        window.open(url, '_blank', 'noopener');
      }
      records.printed.push(`${text(a.jobTitle)}.pdf`);
      return null;
    },

    // settings, window and system
    get_settings: () => readSettings(settingsObject()),
    update_settings: (a) => {
      const patch = a.patch as Record<string, unknown>;
      const problem = validatePatch(patch);
      if (problem !== null) throw problem;
      // The access key of a gated track is a secret, and this host never uses it: browser storage
      // keeps only a placeholder of the same form, so the record still says a key is held.
      const stored = typeof patch.updateTrackKey === 'string' ? { ...patch, updateTrackKey: KEY_PLACEHOLDER } : patch;
      const next = applyPatchToObject(settingsObject(), stored);
      local.setItem(K.SETTINGS_KEY, JSON.stringify(next));
      const s = readSettings(next);
      if (!s.shareAnalytics) records.telemetryQueued.length = 0;
      return s;
    },
    app_info: () => ({ version, arch: 'browser', channel: 'browser', tracks: ['stable', 'beta', 'alpha'] }),
    reveal_plays_folder: () => null,
    open_license: () => null,
    open_privacy: () => null,
    open_support: () => null,
    set_buffer_state: (a) => {
      dirty = a.dirty as boolean;
      return null;
    },
    system_accent: () => accent,
    steady_caret: () => steady,
    formatting_symbols: () => ({}),
    page_painted: () => null,

    // updates, telemetry, diagnostics and feedback
    update_state: () => updateState,
    update_check: () => ({ kind: 'unconfigured' }),
    update_restart: () => {
      if (dirty) return { kind: 'unsaved' };
      if (updateState.kind !== 'ready') return { kind: 'notReady' };
      return new Promise((_ok, refuse) => {
        restartWaiting = () => refuse('Test replacement refused');
      });
    },
    update_release_notes: () => null,
    telemetry_configured: () => switchOn(K.ANALYTICS_KEY_SWITCH),
    telemetry_record: (a) => {
      const event = a.event as Record<string, unknown>;
      records.telemetryAsked.push(event);
      if (event.name === 'error_shown' && typeof event.code === 'string') records.errorLog.push(event.code);
      if (!readSettings(settingsObject()).shareAnalytics) return null;
      if (event.name === 'surface_shown') {
        const surface = String(event.surface);
        if (records.surfacesShown.has(surface)) return null;
        records.surfacesShown.add(surface);
      }
      records.telemetryQueued.push(event);
      return null;
    },
    telemetry_page_error: (a) => {
      records.pageErrors.push({ name: a.name, frames: a.frames });
      return null;
    },
    diagnostics_review: (a) => diagnosticsText(a.formatsInUse as string[]),
    diagnostics_copy: (a) => {
      const t = diagnosticsText(a.formatsInUse as string[]);
      records.diagnosticsCopied.push(t);
      return t;
    },
    feedback_load: () => loadDraft().draft,
    feedback_save: (a) => {
      saveDraft(a.draft as FeedbackDraft);
      return null;
    },
    feedback_discard: () => {
      local.removeItem(K.FEEDBACK_DRAFT_KEY);
      return null;
    },
    feedback_send: (a) => {
      const kept = saveDraft(a.draft as FeedbackDraft);
      const id = kept.id ?? crypto.randomUUID();
      local.setItem(K.FEEDBACK_DRAFT_KEY, JSON.stringify({ draft: kept.draft, id }));
      if (switchOn(K.FEEDBACK_FAIL_SWITCH)) throw "You're offline. Your message is saved here; try again once you're connected.";
      records.feedbackSent.push({ id, draft: kept.draft, details: a.details });
      local.removeItem(K.FEEDBACK_DRAFT_KEY);
      return null;
    },
    feedback_copy: (a) => {
      records.feedbackCopied.push(text(a.message));
      return null;
    },

    // quitting and tutorials
    quit_heard: (a) => {
      if (quitAsk && quitAsk.id === a.id) quitAsk.heard = true;
      return null;
    },
    quit_settled: (a) => {
      if (quitAsk && quitAsk.id === a.id) quitAsk.settle(a.go as boolean);
      return null;
    },
    quit_now: () => {
      gone = true;
      return null;
    },
    tutorials_read: () => progressRead(),
    tutorials_write: (a) => {
      const prior = progressRead();
      if (a.expected !== prior.hash) throw 'Tutorial progress changed in another window. Choose Reload Saved Tutorial Progress in Help.';
      let v: { version?: unknown } | null = null;
      try {
        v = JSON.parse(text(a.content)) as { version?: unknown };
      } catch {
        v = null;
      }
      if (!v || v.version !== 1) throw 'Unsupported tutorial progress';
      if (a.preserve && prior.content !== null) local.setItem(K.preservedProgressKey(prior.hash), prior.content);
      local.setItem(K.TUTORIAL_PROGRESS_KEY, text(a.content));
      return devHash(text(a.content));
    },
    tutorials_root: () => {
      disk.mkdir(`${TUTORIALS_DIR}/practice`);
      return grant(`${TUTORIALS_DIR}/practice`);
    },
    tutorials_sessions: () =>
      [...disk.childrenAbs(`${TUTORIALS_DIR}/sessions`)]
        .filter(([n, isDir]) => isDir && SESSION_RE.test(n))
        .map(([n]) => n)
        .sort()
        .reverse(),
    tutorials_session: (a) => {
      const id = text(a.id);
      checkSession(id);
      const dir = sessionDir(id);
      if (a.create) {
        if (disk.existsAbs(dir)) throw 'This practice already exists';
        disk.dirs.add(dir);
        disk.dirs.add(`${dir}/Practice Play`);
      } else if (!disk.isDirAbs(`${dir}/Practice Play`)) {
        throw 'This practice is no longer available';
      }
      return grant(dir);
    },
    tutorials_trash: (a) => {
      const id = text(a.id);
      checkSession(id);
      const dir = sessionDir(id);
      if (disk.openAt === dir || disk.openAt.startsWith(dir + '/')) throw 'Stop this practice before moving it to Trash.';
      disk.move(dir, `${TUTORIALS_DIR}/trash/${id}`);
      keepPractice();
      return null;
    },
    tutorials_reserve_copy: (a) => {
      const name = text(a.name);
      if (badName(name) || disk.existsAbs(disk.absOf(disk.toKey(name)))) throw 'The destination already exists';
      disk.mkdir(disk.toKey(name));
      return null;
    },
    tutorials_copy_file: async (a) => {
      const relative = text(a.relative);
      const destination = text(a.destination);
      if (badCopyPath(relative) || badCopyPath(destination)) throw 'Invalid practice copy path';
      let source: string;
      if (a.id !== null) {
        if (!SESSION_RE.test(text(a.id))) throw 'Invalid practice source';
        source = `${sessionDir(text(a.id))}/Practice Play`;
      } else {
        // A page-given folder is confined to the tutorials folder.
        const legacy = (a.legacy as string | null) ?? '';
        if (!legacy.startsWith(TUTORIALS_DIR + '/') || legacy.split('/').includes('..')) throw 'Invalid practice source';
        source = legacy.replace(/\/+$/, '');
      }
      const original = disk.getText(`${source}/${relative}`);
      if (original === undefined) throw 'The original practice file could not be read';
      const out = await write(destination, original, '', false);
      if (out.status !== 'ok') throw 'The destination already exists';
      if (disk.getText(disk.toKey(destination)) !== original) throw 'The copy could not be verified. The original practice is kept.';
      return null;
    },
  };

  async function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    let answer: unknown;
    try {
      const a = readArgs(command, args);
      answer = await handlers[command]!(a);
    } catch (e) {
      await delay(null);
      throw errorText(e);
    }
    // Answers cross as JSON, as they would from the native side: no shared references into the host's state.
    return delay(answer === undefined ? null : (JSON.parse(JSON.stringify(answer)) as unknown));
  }

  async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    const box = { cb: handler };
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    set.add(box);
    return delay(() => {
      listeners.get(event)?.delete(box);
    });
  }

  const externalChange = (relPath: string, hash: string | null) => emit('vault://external-change', { root: disk.openAt, relPath, hash });

  const hooks: DevHooks = {
    mockExternalChange: (rel: string, content: string) => {
      disk.setText(disk.toKey(rel), content);
      externalChange(rel, devHash(content));
    },
    mockExternalAlias: (rel: string, eventRel: string, content: string) => {
      disk.setText(disk.toKey(rel), content);
      externalChange(eventRel, devHash(content));
    },
    mockExternalRemove: (rel: string) => {
      disk.remove(disk.toKey(rel));
      externalChange(rel, null);
    },
    mockQuietWrite: (key: string, content: string) => disk.setText(key, content),
    mockPeek: (rel: string) => disk.getText(disk.toKey(rel)) ?? null,
    mockPeekKey: (key: string) => disk.getText(key) ?? null,
    mockStoreKeys: () => [...disk.store.keys()].sort(),
    mockWatcherHealth: (status: string) => {
      watcherStatus = status;
      emit('vault://watcher-health', { root: disk.openAt, status });
    },
    mockSavedCopy: (rel: string, content: string) => {
      const id = `copy${savedCopyStore.size + 1}`;
      const copy = { id, rel, hash: devHash(content), createdMs: now() };
      savedCopyStore.set(id, { root: disk.openAt, copy, content });
      emit('vault://saved-copies', disk.openAt);
      return id;
    },
    mockGate: (op: string, rel: string | null, opts: { fail?: string } = {}) => {
      gates.push({ op, key: rel === null ? null : gateKey(op, rel), ...(opts.fail !== undefined ? { fail: opts.fail } : {}) });
    },
    mockHeld: (op: string) => held.filter((h) => h.op === op).length,
    mockFailed: (op: string) => failed.get(op) ?? 0,
    mockOpenGates: (op?: string) => {
      gates = gates.filter((gt) => op !== undefined && gt.op !== op);
      const release = held.filter((h) => op === undefined || h.op === op);
      held = held.filter((h) => !release.includes(h));
      for (const h of release) h.release();
    },
    mockVersionsWith: (t: string) =>
      [...rings.values()].flat().filter((e) => e.content.includes(t)).map((e) => e.name),
    mockRecoveryWith: (t: string) =>
      storageKeys(session).filter((k) => k.startsWith(K.RECOVERY_PREFIX) && (session.getItem(k) ?? '').includes(t)),
    mockOpenFiles: (paths: string[]) => {
      records.openedQueue.push(...paths);
      emit('app://opened', null);
    },
    mockOutsideFile: (path: string, base64: string) => {
      disk.outsideBytes.set(path, decode64(base64));
    },
    mockNextPick: (path: string) => {
      nextPick = path;
    },
    mockWhere: (path: string) => path,
    mockMenu: (id: string) => dispatch('vorlandine:fixture-menu', id),
    mockQuit: () =>
      new Promise<{ heard: boolean; go: boolean }>((resolve) => {
        const id = ++quitCounter;
        const ask = {
          id,
          heard: false,
          settle: (go: boolean) => {
            if (quitAsk !== ask) return;
            quitAsk = null;
            if (go) gone = true;
            resolve({ heard: ask.heard, go });
          },
        };
        quitAsk = ask;
        emit('app://quit-requested', { id });
      }),
    mockQuitGone: () => gone,
    mockKeptAtQuit: () =>
      Object.fromEntries(storageKeys(session).filter((k) => k.startsWith(K.KEPT_AT_QUIT_PREFIX)).map((k) => [k.slice(K.KEPT_AT_QUIT_PREFIX.length), session.getItem(k)])),
    mockExported: () => [...records.exported],
    mockPrinted: () => [...records.printed],
    mockTutorialProgress: (content: string | null) => {
      if (content === null) local.removeItem(K.TUTORIAL_PROGRESS_KEY);
      else local.setItem(K.TUTORIAL_PROGRESS_KEY, content);
    },
    mockTutorialFiles: (files: Record<string, string>) => {
      for (const [p, t] of Object.entries(files)) disk.outside.set(p.startsWith('/') ? p : `${TUTORIALS_DIR}/${p}`, t);
      keepPractice();
    },
    mockPreservedProgress: () =>
      storageKeys(local).filter((k) => k.startsWith(`${K.TUTORIAL_PROGRESS_KEY}:preserved:`)).map((k) => local.getItem(k)),
    mockUpdate: (finish?: boolean) => {
      if (finish) {
        const w = restartWaiting;
        restartWaiting = null;
        w?.();
        return;
      }
      updateState = { kind: 'ready', version: '9.9.9', notes: null, publishedAt: null };
      emit('updates://state', updateState);
    },
    mockUpdateState: (next: Record<string, unknown>) => {
      updateState = next;
      emit('updates://state', next);
    },
    mockSystemAccent: (hex: string | null) => {
      accent = hex;
      dispatch('vorlandine:system-accent', hex);
    },
    mockSteadyCaret: (on: boolean) => {
      steady = on;
      dispatch('vorlandine:system-caret', on);
    },
    mockFolderAccess: () => {
      folderIssue = { path: ROOT, message: 'The folder opened, but its access could not be renewed for the next launch.' };
      emit('folder-access://state', folderIssue);
    },
    mockFeedback: () => ({ sent: [...records.feedbackSent], copied: [...records.feedbackCopied] }),
    mockFeedbackOffline: (on: boolean) => local.setItem(K.FEEDBACK_FAIL_SWITCH, String(on)),
    mockDetailsUnavailable: (on: boolean) => local.setItem(K.DETAILS_FAIL_SWITCH, String(on)),
    mockAnalyticsKey: (on: boolean) => local.setItem(K.ANALYTICS_KEY_SWITCH, String(on)),
    mockNoticeSeen: (seen: boolean) => local.setItem(K.SETTINGS_KEY, JSON.stringify({ ...settingsObject(), privacyNoticeSeen: seen })),
    mockTelemetry: () => ({
      asked: [...records.telemetryAsked],
      queued: [...records.telemetryQueued],
      errors: [...records.errorLog],
      pageErrors: [...records.pageErrors],
    }),
  };

  if (win) {
    for (const [name, fn] of Object.entries(hooks)) win[`__vorlandine${name.slice('mock'.length)}`] = fn;
    win.__vorlandineListenerCount = () => listeners.get('vault://external-change')?.size ?? 0;
    win.__vorlandineUpdateHeld = () => restartWaiting !== null;
  }

  return { invoke, listen, hooks };
}
