import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QuitAnswerer, quitHoldWords, type QuitHold } from './quit';
import type { QuitSettled } from '../saving/settled';
import { WordsInHand } from './words-in-hand';

function channel() {
  const sent: string[] = [];
  return {
    sent,
    heard: async (id: number) => void sent.push(`heard ${id} @${Date.now()}`),
    settled: async (id: number, go: boolean) => void sent.push(`settled ${id} ${go} @${Date.now()}`),
    now: async () => void sent.push(`now @${Date.now()}`),
  };
}

const kept = (leave = vi.fn(async () => undefined)): QuitSettled => ({ lost: [], problem: null, leave });
const after = <T>(ms: number, value: T) => new Promise<T>((r) => setTimeout(() => r(value), ms));

describe('QuitAnswerer', () => {
  let shown: (QuitHold | null)[];
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    shown = [];
  });
  afterEach(() => vi.useRealTimers());

  it('lets the program go at once when every word is kept, after leaving its note', async () => {
    const c = channel();
    const leave = vi.fn(async () => void c.sent.push('leave'));
    const a = new QuitAnswerer(async () => kept(leave), c, (h) => shown.push(h));
    await a.request(1);
    expect(c.sent).toEqual(['heard 1 @0', 'leave', 'settled 1 true @0']);
    expect(shown).toEqual([]);
  });

  it('holds the quit and says what would be lost', async () => {
    const c = channel();
    const problem = { title: 'The disk is full.', detail: 'Free some space.', code: 'E-SAVE' as const };
    const a = new QuitAnswerer(async () => ({ lost: ['Act 1'], problem, leave: async () => undefined }), c, (h) =>
      shown.push(h),
    );
    await a.request(4);
    expect(c.sent).toEqual(['heard 4 @0', 'settled 4 false @0']);
    expect(shown).toEqual([{ kind: 'not-kept', lost: ['Act 1'], problem }]);
  });

  it('calls a slow settle off at ten seconds, then quits when it keeps everything', async () => {
    const c = channel();
    const leave = vi.fn(async () => void c.sent.push(`leave @${Date.now()}`));
    const a = new QuitAnswerer(() => after(12_000, kept(leave)), c, (h) => shown.push(h));
    const done = a.request(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(c.sent).toEqual(['heard 1 @0', 'settled 1 false @10000']);
    expect(shown).toEqual([{ kind: 'still-saving' }]);
    await vi.advanceTimersByTimeAsync(2_000);
    await done;
    expect(shown).toEqual([{ kind: 'still-saving' }, null]);
    expect(c.sent.slice(2)).toEqual(['leave @12000', 'now @12000']);
  });

  it("says nothing more after Don't Quit, however the late settle ends", async () => {
    const c = channel();
    const a = new QuitAnswerer(() => after(12_000, kept()), c, (h) => shown.push(h));
    const done = a.request(1);
    await vi.advanceTimersByTimeAsync(10_000);
    a.dontQuit();
    await vi.advanceTimersByTimeAsync(5_000);
    await done;
    expect(shown).toEqual([{ kind: 'still-saving' }, null]);
    expect(c.sent).toEqual(['heard 1 @0', 'settled 1 false @10000']);
  });

  it('settles requests one after another, each answered with its own id', async () => {
    const c = channel();
    const starts: number[] = [];
    const a = new QuitAnswerer(
      () => {
        starts.push(Date.now());
        return after(3_000, kept());
      },
      c,
      (h) => shown.push(h),
    );
    const both = Promise.all([a.request(1), a.request(2)]);
    await vi.advanceTimersByTimeAsync(6_000);
    await both;
    expect(starts).toEqual([0, 3_000]);
    expect(c.sent).toEqual(['heard 1 @0', 'heard 2 @0', 'settled 1 true @3000', 'settled 2 true @6000']);
  });

  it('treats a settle that threw as unknown: held, and Quit Anyway leaves the last real note', async () => {
    const c = channel();
    const leave = vi.fn(async () => undefined);
    let call = 0;
    const a = new QuitAnswerer(
      async () => {
        if (call++ === 0) return { lost: ['Notes'], problem: null, leave };
        throw new Error('workspace gone');
      },
      c,
      (h) => shown.push(h),
    );
    await a.request(1);
    await a.request(2);
    expect(shown.at(-1)).toEqual({ kind: 'not-kept', lost: [], problem: null });
    expect(c.sent).toContain('settled 2 false @0');
    await a.quitAnyway();
    expect(leave).toHaveBeenCalledTimes(1);
    expect(c.sent.at(-1)).toBe('now @0');
    expect(shown.at(-1)).toBeNull();
  });

  it('ignores a channel that fails', async () => {
    const fail = async () => {
      throw 'gone';
    };
    const a = new QuitAnswerer(async () => kept(), { heard: fail, settled: fail, now: fail }, () => undefined);
    await expect(a.request(1)).resolves.toBeUndefined();
    await expect(a.quitAnyway()).resolves.toBeUndefined();
  });
});

describe('quitHoldWords', () => {
  it.each([
    [
      { kind: 'not-kept', lost: ['Act 1', 'Notes'], problem: null },
      "What was typed in \u201cAct 1\u201d, \u201cNotes\u201d couldn't be saved or kept.",
      'If Vorlandine quits now, what was typed is lost.',
    ],
    [
      { kind: 'not-kept', lost: [], problem: { title: 'The disk is full.', detail: 'Free some space.', code: 'E' } },
      "What was typed couldn't be saved or kept.",
      'The disk is full. Free some space.',
    ],
    [
      { kind: 'still-saving' },
      'Vorlandine is still saving what was typed.',
      "It quits once everything is saved or kept. If it quits now, what hasn't been saved yet is lost.",
    ],
  ] as [QuitHold, string, string][])('%o', (hold, title, body) => {
    expect(quitHoldWords(hold)).toEqual({ title, body });
  });
});

describe('WordsInHand', () => {
  it('names what could not be kept, and lets go of what was released', async () => {
    const hand = new WordsInHand();
    const changes = vi.fn();
    hand.onChange(changes);
    const release = hand.hold({ name: 'Act 1', settle: async () => false });
    hand.hold({ name: 'Notes', settle: async () => true });
    hand.hold({ name: 'Cast', settle: () => Promise.reject(new Error('disk')) });
    expect(hand.unsafe).toBe(true);
    expect((await hand.settleForQuit()).lost).toEqual(['Act 1', 'Cast']);
    release();
    release();
    expect(changes).toHaveBeenCalledTimes(4);
  });
});
