// The page's one view of where updates stand: module state fed by one subscription to the host's
// `updates://state` for the whole page, read through `useUpdateState`. It never restarts by
// itself; `restartToUpdate` is the one way the page asks the host to install.
import { useEffect, useSyncExternalStore } from 'react';
import type { RestartOutcome, UpdateState } from '../../storage/records';
import { lockForUpdate } from './install-lock';
import type { RestartResult } from './update-words';

/** What the store needs of the command client's `updates`. */
export interface UpdatesPort {
  state(): Promise<UpdateState>;
  check(): Promise<UpdateState>;
  restart(): Promise<RestartOutcome | null>;
  onState(cb: (state: UpdateState) => void): Promise<() => void>;
  /** The release notes of `version` (or of this version) in the browser; the address is the host's. */
  openReleaseNotes(version: string | null): Promise<void>;
}

const IDLE: UpdateState = { kind: 'idle' };
let current: UpdateState = IDLE;
let port: UpdatesPort | null = null;
let started = false;
const listeners = new Set<() => void>();

function publish(state: UpdateState): void {
  current = state;
  for (const l of [...listeners]) l();
}

/** Hands the store its port, once per page (the shell does, from the page's services). */
export function connectUpdates(updates: UpdatesPort): void {
  port ??= updates;
}

function start(): void {
  if (started || !port) return;
  started = true;
  const p = port;
  void p.onState((s) => publish(s)).catch(() => undefined);
  p.state().then(
    // An event that landed first is fresher than this answer.
    (s) => current.kind === 'idle' && publish(s),
    () => current.kind === 'idle' && publish({ kind: 'unavailable' }),
  );
}

export function updateState(): UpdateState {
  return current;
}

export function subscribeUpdates(listener: () => void): () => void {
  listeners.add(listener);
  start();
  return () => listeners.delete(listener);
}

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(subscribeUpdates, updateState, updateState);
}

const BUSY = new Set(['checking', 'downloading', 'ready', 'installing']);

export function openReleaseNotes(version: string | null): Promise<void> {
  return port ? port.openReleaseNotes(version) : Promise.resolve();
}

export async function checkForUpdatesNow(): Promise<void> {
  start();
  if (BUSY.has(current.kind) || !port) return;
  publish({ kind: 'checking' });
  publish(await port.check().catch((): UpdateState => ({ kind: 'unavailable' })));
}

// ---- the restart

export interface SettleResult {
  lost: string[];
  leave?: (() => Promise<void> | void) | null;
}

export interface RestartServices {
  lock: () => () => void;
  settle: () => Promise<SettleResult | undefined | void>;
  confirmSaved: () => Promise<void> | void;
  restart: () => Promise<RestartOutcome | null>;
}

export interface RestartTimers {
  settleMs: number;
  retryMs: number;
  deadlineMs: number;
  now: () => number;
  wait: (ms: number) => Promise<void>;
}

const REAL_TIMERS: RestartTimers = {
  settleMs: 10_000,
  retryMs: 250,
  deadlineMs: 8_000,
  now: () => Date.now(),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

const quoted = (names: string[]) => names.map((n) => `“${n}”`).join(', ');

/** One restart at a time: a second ask while one runs shares its result. */
export class UpdateRestart {
  private running: Promise<RestartResult> | null = null;

  constructor(private readonly timers: RestartTimers = REAL_TIMERS) {}

  run(services: RestartServices): Promise<RestartResult> {
    if (this.running) return this.running;
    const unlock = services.lock();
    const run = this.steps(services).finally(() => {
      unlock();
      this.running = null;
    });
    this.running = run;
    return run;
  }

  private async steps(s: RestartServices): Promise<RestartResult> {
    const t = this.timers;
    try {
      const late = Symbol('late');
      const settled = await Promise.race([s.settle(), t.wait(t.settleMs).then(() => late)]);
      if (settled === late) return { failed: 'Saving is taking longer than expected. Vorlandine stayed open.' };
      const outcome = settled as SettleResult | undefined;
      if (outcome && outcome.lost.length > 0) {
        return { failed: `what was typed in ${quoted(outcome.lost)} couldn't be saved or kept, so Vorlandine stays open` };
      }
      if (outcome?.leave) await outcome.leave();
      await s.confirmSaved();
      const deadline = t.now() + t.deadlineMs;
      for (;;) {
        const answer = await s.restart();
        const kind = answer?.kind;
        if (kind !== 'unsaved' || t.now() >= deadline) return kind ?? 'notReady';
        await t.wait(t.retryMs);
      }
    } catch (e) {
      return { failed: e instanceof Error ? e.message : String(e) };
    }
  }
}

const NOT_CONFIRMED = 'The workspace has not confirmed its save state.';
let settle: RestartServices['settle'] = async () => undefined;
let confirmSaved: RestartServices['confirmSaved'] = () => {
  throw new Error(NOT_CONFIRMED);
};
const pageRestart = new UpdateRestart();

/** The workspace's settle and confirm, handed over once by the shell. */
export function useRestartWorkspace(
  settleForQuit: RestartServices['settle'],
  confirmSaveState: RestartServices['confirmSaved'],
): void {
  useEffect(() => {
    settle = settleForQuit;
    confirmSaved = confirmSaveState;
  }, [settleForQuit, confirmSaveState]);
}

/** Resolves only when the restart did not happen. */
export function restartToUpdate(): Promise<RestartResult> {
  return pageRestart.run({
    lock: () => lockForUpdate(),
    settle: () => settle(),
    confirmSaved: () => confirmSaved(),
    restart: () => (port ? port.restart() : Promise.resolve({ kind: 'notReady' as const })),
  });
}

/** For tests: a fresh store. */
export function resetUpdateStoreForTests(): void {
  current = IDLE;
  port = null;
  started = false;
  listeners.clear();
}
