// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';
import { encodeSnapshot } from '../../storage/recovery-envelope';
import type { SavedCopy } from '../../storage/records';
import {
  CopiesFollower,
  recoveryCopies,
  SAVED_COPIES_ANNOUNCEMENT,
  SAVED_COPIES_FAILED,
  useSavedCopies,
  useSeenCopies,
  type CopiesState,
  type WindowSignals,
} from './kept-copies';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const copy = (id: string, createdMs = 0): SavedCopy => ({ id, rel: `Scripts/${id}.fountain`, hash: '', createdMs });

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

const words = { announcement: SAVED_COPIES_ANNOUNCEMENT, failed: SAVED_COPIES_FAILED };

describe('CopiesFollower', () => {
  it('shows only the latest turn, announces new ids, and keeps the list through a failure', async () => {
    const answers = [deferred<SavedCopy[]>(), deferred<SavedCopy[]>(), deferred<SavedCopy[]>(), deferred<SavedCopy[]>()];
    let n = 0;
    const shown: CopiesState[] = [];
    const announce = vi.fn();
    const f = new CopiesFollower(
      async () => ({ copies: await answers[n++]!.promise, extra: undefined }),
      (s) => shown.push(s),
      announce,
      words,
    );
    const stale = f.refresh();
    const latest = f.refresh();
    answers[1]!.resolve([copy('a')]);
    await latest;
    answers[0]!.resolve([copy('old')]);
    await stale;
    expect(shown).toEqual([{ copies: [copy('a')], error: null }]);
    expect(announce).toHaveBeenCalledTimes(1);

    const again = f.refresh();
    answers[2]!.resolve([copy('a')]);
    await again;
    expect(announce).toHaveBeenCalledTimes(1);
    const failed = f.refresh();
    answers[3]!.reject('gone');
    await failed;
    expect(shown.at(-1)).toEqual({ copies: [copy('a')], error: SAVED_COPIES_FAILED });
  });
});

describe('recoveryCopies', () => {
  it('leaves out scripts in the binder and reads envelopes, newest first', () => {
    const files = [
      { scriptId: 'S1', owner: 'O1', content: encodeSnapshot({ path: 'Scripts/A.fountain', savedAtMs: 5, content: 'a' }) },
      { scriptId: 'M1', owner: 'O2', content: encodeSnapshot({ path: 'Notes.md', savedAtMs: 9, content: 'notes' }) },
      { scriptId: 'M2', owner: 'O3', content: 'plain words' },
    ];
    const { copies, words: kept } = recoveryCopies(files, new Set(['S1']));
    expect(copies).toEqual([
      { id: 'M1/O2', rel: 'Notes.md', hash: '', createdMs: 9 },
      { id: 'M2/O3', rel: 'Recovered document', hash: '', createdMs: 0 },
    ]);
    expect(kept.get('M1/O2')).toBe('notes');
    expect(kept.get('M2/O3')).toBe('plain words');
  });
});

function mount(render: () => void) {
  const el = document.createElement('div');
  const root = createRoot(el);
  function Probe() {
    render();
    return null;
  }
  act(() => root.render(<Probe />));
  return () => act(() => root.unmount());
}

describe('useSeenCopies', () => {
  it('stores the last 500 ids seen', () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    let api: ReturnType<typeof useSeenCopies> | null = null;
    const unmount = mount(() => {
      api = useSeenCopies('P1', storage);
    });
    const ids = Array.from({ length: 600 }, (_, i) => `c${i}`);
    act(() => api!.see(ids.slice(0, 300)));
    act(() => api!.see(ids.slice(250)));
    const stored = JSON.parse(store.get('vorlandine.changes.seenCopies.P1')!) as string[];
    expect(stored).toEqual(ids.slice(100));
    expect(api!.has('c0')).toBe(true);
    unmount();
  });
});

describe('useSavedCopies', () => {
  it('lists again on the event for its own folder only, and on every return', async () => {
    let heard: ((root: string) => void) | null = null;
    let returned: (() => void) | null = null;
    const signals: WindowSignals = {
      onReturn: (cb) => {
        returned = cb;
        return () => undefined;
      },
    };
    const savedCopies = vi.fn(async () => [copy('a')]);
    const announce = vi.fn();
    let state: CopiesState | null = null;
    const unmount = mount(() => {
      state = useSavedCopies('/Plays', {
        savedCopies,
        onSavedCopies: async (cb) => {
          heard = cb;
          return () => undefined;
        },
        announce,
        signals,
      });
    });
    await act(async () => undefined);
    expect(state).toEqual({ copies: [copy('a')], error: null });
    expect(announce).toHaveBeenCalledWith(SAVED_COPIES_ANNOUNCEMENT);
    await act(async () => heard!('/Elsewhere'));
    expect(savedCopies).toHaveBeenCalledTimes(1);
    await act(async () => heard!('/Plays'));
    await act(async () => returned!());
    expect(savedCopies).toHaveBeenCalledTimes(3);
    expect(announce).toHaveBeenCalledTimes(1);
    unmount();
  });
});

