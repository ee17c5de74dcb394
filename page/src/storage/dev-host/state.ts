// What the development host's families of commands share: the disk, the browser's storage, folder
// grants, event listeners, the test gates and the records that hooks read back.
import { APP_VERSION } from '../app-version';
import { assertDocumentText } from '../read-limit';
import type { PendingMove } from '../records';
import { DevDisk } from './disk';
import { devHash } from './hash';
import { MemoryStorage } from './memory-storage';
import { TUTORIALS_DIR } from './samples';
import * as K from './storage-keys';
import type { DevHooks } from './table';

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

type Gate = { op: string; key: string | null; fail?: string };
type Held = { op: string; release: () => void };
export type WriteAnswer = { status: string; hash: string };

function randomHex(bytes: number): string {
  const b = crypto.getRandomValues(new Uint8Array(bytes));
  return [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
}

export function createDevState(options: DevHostOptions) {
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

  const listeners = new Map<string, Set<{ cb: (payload: unknown) => void }>>();
  const emit = (event: string, payload: unknown) => {
    for (const box of [...(listeners.get(event) ?? [])]) box.cb(payload);
  };
  const dispatch = (name: string, detail: unknown) => {
    if (win && typeof win.dispatchEvent === 'function' && typeof CustomEvent !== 'undefined') {
      win.dispatchEvent(new CustomEvent(name, { detail }));
    }
  };

  // Gates hold or fail one kind of operation, for tests that need a call in flight or failing.
  let gates: Gate[] = [];
  let held: Held[] = [];
  const failed = new Map<string, number>();
  const gateKey = (op: string, rel: string): string => (op === 'storeRead' || op.startsWith('version') || op.startsWith('recovery') ? rel : disk.toKey(rel));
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
  const gateHooks: DevHooks = {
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
  };

  /** Moves begun and not yet finished or rolled back, by id. */
  const pendingMoves = new Map<string, { root: string; intent: PendingMove }>();

  const currentHash = (key: string): string => {
    const t = disk.getText(key);
    return t === undefined ? '' : devHash(t);
  };

  async function write(rel: string, content: string, expected: string | null, rebasable: boolean): Promise<WriteAnswer> {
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

  return {
    win,
    local,
    session,
    now,
    pc,
    version,
    disk,
    keepPractice,
    grant,
    grantedPath,
    listeners,
    emit,
    dispatch,
    passGate,
    gateHooks,
    pendingMoves,
    write,
    read,
    playDirs,
    settingsObject,
    switchOn: (key: string) => local.getItem(key) === 'true',
    records,
    /** Whether the page says it holds unsaved words. */
    dirty: false,
  };
}

export type DevState = ReturnType<typeof createDevState>;
