// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import '../../ui/test-support/dom';
import type { WatchHealth } from '../../storage/records';
import { CHECKING_SAID, CHIP_TEXT, FRESH, hear, UP_TO_DATE_SAID, type Heard } from './watcher-hear';
import { WatcherStatus, type WatcherHealthPort } from './WatcherStatus';

vi.mock('../../ui/announce/announce', () => ({ announce: vi.fn() }));
import { announce } from '../../ui/announce/announce';

describe('hear', () => {
  const watched: Heard = { watched: true, said: false };
  const owed: Heard = { watched: true, said: true };
  it.each([
    ['a start within its grace is silent', FRESH, 'restarting', 500, { show: false, say: null, askAgainInMs: 1500 }],
    ['a start past its grace is shown and said', FRESH, 'restarting', 2500, { show: true, say: CHECKING_SAID, askAgainInMs: null }],
    ['a restart after watching is shown and said', watched, 'restarting', 10, { show: true, say: CHECKING_SAID, askAgainInMs: null }],
    ['said once only', owed, 'unavailable', 10, { show: true, say: null, askAgainInMs: null }],
    ['back to watching says up to date', owed, 'watching', 10, { show: true, say: UP_TO_DATE_SAID, askAgainInMs: null }],
    ['watching with nothing owed is quiet', FRESH, 'watching', 10, { show: true, say: null, askAgainInMs: null }],
    ['no watcher counts as up to date', owed, null, 10, { show: true, say: UP_TO_DATE_SAID, askAgainInMs: null }],
  ] as const)('%s', (_name, was, status, ms, want) => {
    const got = hear(was, status, ms);
    expect({ show: got.show, say: got.say, askAgainInMs: got.askAgainInMs }).toEqual(want);
  });
  it('remembers the folder was watched and clears what was owed', () => {
    expect(hear(FRESH, 'watching', 0).heard).toEqual({ watched: true, said: false });
    expect(hear(watched, 'unavailable', 0).heard).toEqual({ watched: true, said: true });
  });
});

describe('WatcherStatus', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.mocked(announce).mockClear();
  });
  afterEach(() => vi.useRealTimers());

  function port(answers: Array<WatchHealth | null | Error>) {
    let listener: ((h: WatchHealth) => void) | null = null;
    const p: WatcherHealthPort & { push: (h: WatchHealth) => void; asked: number } = {
      asked: 0,
      state: async () => {
        p.asked += 1;
        const a = (answers.length > 1 ? answers.shift() : answers[0]) ?? null;
        if (a instanceof Error) throw a;
        return a;
      },
      onState: (cb) => {
        listener = cb;
        return () => (listener = null);
      },
      push: (h) => listener?.(h),
    };
    return p;
  }
  const flush = () => act(async () => { await vi.advanceTimersByTimeAsync(0); });

  it('shows nothing for a start that becomes watching within its grace', async () => {
    const p = port([{ root: '/p', status: 'restarting' }, { root: '/p', status: 'watching' }]);
    render(<WatcherStatus root="/p" port={p} />);
    await flush();
    expect(screen.queryByTestId('watcher-chip')).toBeNull();
    act(() => p.push({ root: '/p', status: 'watching' }));
    await act(async () => { await vi.advanceTimersByTimeAsync(3000); });
    expect(screen.queryByTestId('watcher-chip')).toBeNull();
    expect(announce).not.toHaveBeenCalled();
  });

  it('shows and says a lost watch once, then says it is back', async () => {
    const p = port([{ root: '/p', status: 'watching' }]);
    render(<WatcherStatus root="/p" port={p} />);
    await flush();
    act(() => p.push({ root: '/other', status: 'unavailable' }));
    expect(screen.queryByTestId('watcher-chip')).toBeNull();
    act(() => p.push({ root: '/p', status: 'unavailable' }));
    act(() => p.push({ root: '/p', status: 'restarting' }));
    expect(screen.getByTestId('watcher-chip').textContent).toBe(CHIP_TEXT);
    expect(announce).toHaveBeenCalledTimes(1);
    act(() => p.push({ root: '/p', status: 'watching' }));
    expect(screen.queryByTestId('watcher-chip')).toBeNull();
    expect(announce).toHaveBeenLastCalledWith(UP_TO_DATE_SAID);
  });

  it('counts a failed request as unavailable and asks again on its poll', async () => {
    const p = port([new Error('gone'), { root: '/p', status: 'watching' }]);
    render(<WatcherStatus root="/p" port={p} />);
    await flush();
    await flush();
    expect(screen.getByTestId('watcher-chip')).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(15000); });
    expect(p.asked).toBe(2);
    expect(screen.queryByTestId('watcher-chip')).toBeNull();
  });
});
