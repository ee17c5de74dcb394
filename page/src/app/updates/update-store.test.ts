import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RestartOutcome, UpdateState } from '../../storage/records';
import {
  checkForUpdatesNow,
  connectUpdates,
  resetUpdateStoreForTests,
  subscribeUpdates,
  updateState,
  UpdateRestart,
  type RestartServices,
  type RestartTimers,
  type UpdatesPort,
} from './update-store';

function fakePort() {
  let listener: ((s: UpdateState) => void) | null = null;
  let answerState: (s: UpdateState) => void = () => undefined;
  const port: UpdatesPort & { emit(s: UpdateState): void; answer(s: UpdateState): void } = {
    state: () => new Promise<UpdateState>((resolve) => (answerState = resolve)),
    check: vi.fn(async () => ({ kind: 'upToDate', checkedAt: 1 })),
    restart: vi.fn(async () => ({ kind: 'notReady' }) as RestartOutcome),
    openReleaseNotes: vi.fn(async () => {}),
    onState: async (cb) => {
      listener = cb;
      return () => undefined;
    },
    emit: (s) => listener?.(s),
    answer: (s) => answerState(s),
  };
  return port;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => resetUpdateStoreForTests());

describe('the update store', () => {
  it('takes an event that lands before the first answer over that answer', async () => {
    const port = fakePort();
    connectUpdates(port);
    subscribeUpdates(() => undefined);
    port.emit({ kind: 'checking' });
    port.answer({ kind: 'idle' });
    await flush();
    expect(updateState()).toEqual({ kind: 'checking' });
  });

  it('publishes the first answer while it still holds idle', async () => {
    const port = fakePort();
    connectUpdates(port);
    subscribeUpdates(() => undefined);
    port.answer({ kind: 'unconfigured' });
    await flush();
    expect(updateState()).toEqual({ kind: 'unconfigured' });
  });

  it('checks now at once, unless a check, a download or an update is under way', async () => {
    const port = fakePort();
    connectUpdates(port);
    const seen: string[] = [];
    subscribeUpdates(() => seen.push(updateState().kind));
    port.emit({ kind: 'failed', reason: 'offline', message: 'x', checkedAt: 1 });
    const done = checkForUpdatesNow();
    expect(updateState().kind).toBe('checking');
    await done;
    expect(seen).toEqual(['failed', 'checking', 'upToDate']);
    port.emit({ kind: 'ready', version: '1.0.5', notes: null, publishedAt: null });
    await checkForUpdatesNow();
    expect(port.check).toHaveBeenCalledTimes(1);
  });

  it('counts a host without an updater as unavailable', async () => {
    const port = fakePort();
    port.check = async () => Promise.reject(new Error('no such command'));
    connectUpdates(port);
    await checkForUpdatesNow();
    expect(updateState()).toEqual({ kind: 'unavailable' });
  });
});

/** Timers that run on a clock the test moves: each wait advances it; the settle timer fires only when asked. */
function steppingTimers(settleFires = false): RestartTimers & { clock: number } {
  const t = {
    clock: 0,
    settleMs: 10_000,
    retryMs: 250,
    deadlineMs: 8_000,
    now: () => t.clock,
    wait: (ms: number) => {
      if (ms === t.settleMs && !settleFires) return new Promise<void>(() => undefined);
      t.clock += ms;
      return Promise.resolve();
    },
  };
  return t;
}

function services(restartAnswers: (RestartOutcome['kind'] | 'reject')[], over: Partial<RestartServices> = {}) {
  const calls: string[] = [];
  let locks = 0;
  const s: RestartServices = {
    lock: () => {
      locks += 1;
      calls.push('lock');
      return () => calls.push('unlock');
    },
    settle: async () => {
      calls.push('settle');
      return { lost: [], leave: () => void calls.push('leave') };
    },
    confirmSaved: async () => void calls.push('confirm'),
    restart: async () => {
      const next = restartAnswers.shift() ?? 'unsaved';
      calls.push(`restart:${next}`);
      if (next === 'reject') throw new Error('the disk said no');
      return { kind: next };
    },
    ...over,
  };
  return { s, calls, locks: () => locks };
}

describe('the restart to update', () => {
  it('locks first, settles, confirms and asks again while words are still saving', async () => {
    const timers = steppingTimers();
    // After two "unsaved" the host installs: the program goes, nothing answers.
    const { s, calls } = services(['unsaved', 'unsaved']);
    s.restart = vi.fn(async () => {
      calls.push('restart');
      if (calls.filter((c) => c === 'restart').length < 3) return { kind: 'unsaved' } as RestartOutcome;
      return new Promise<RestartOutcome>(() => undefined);
    });
    void new UpdateRestart(timers).run(s);
    await flush();
    expect(calls).toEqual(['lock', 'settle', 'leave', 'confirm', 'restart', 'restart', 'restart']);
    expect(timers.clock).toBe(500);
  });

  it('gives up with "unsaved" after eight seconds of unsaved words, and unlocks', async () => {
    const timers = steppingTimers();
    const { s, calls } = services([]);
    const result = await new UpdateRestart(timers).run(s);
    expect(result).toBe('unsaved');
    expect(timers.clock).toBeGreaterThanOrEqual(8_000);
    expect(calls.at(-1)).toBe('unlock');
  });

  it('names the documents whose words could be kept nowhere', async () => {
    const { s, calls } = services(['notReady'], { settle: async () => ({ lost: ['Notes'], leave: null }) });
    const result = await new UpdateRestart(steppingTimers()).run(s);
    expect(result).toEqual({ failed: 'what was typed in “Notes” couldn\'t be saved or kept, so Vorlandine stays open' });
    expect(calls).toEqual(['lock', 'unlock']);
  });

  it('stops when saving takes longer than ten seconds', async () => {
    const { s } = services([], { settle: () => new Promise(() => undefined) });
    const result = await new UpdateRestart(steppingTimers(true)).run(s);
    expect(result).toEqual({ failed: 'Saving is taking longer than expected. Vorlandine stayed open.' });
  });

  it('tells a failed install or confirmation by its text', async () => {
    expect(await new UpdateRestart(steppingTimers()).run(services(['reject']).s)).toEqual({ failed: 'the disk said no' });
    const unconfirmed = services([], {
      confirmSaved: () => {
        throw new Error('The workspace has not confirmed its save state.');
      },
    });
    expect(await new UpdateRestart(steppingTimers()).run(unconfirmed.s)).toEqual({
      failed: 'The workspace has not confirmed its save state.',
    });
  });

  it('shares one run between two asks and locks once', async () => {
    const restart = new UpdateRestart(steppingTimers());
    const { s, locks } = services(['notReady']);
    const [a, b] = await Promise.all([restart.run(s), restart.run(s)]);
    expect(a).toBe('notReady');
    expect(b).toBe('notReady');
    expect(locks()).toBe(1);
  });
});
