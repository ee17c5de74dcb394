// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterNextFrame, noteInput, QUIET_MS, whenQuiet } from './quiet-time';

function fakeClock() {
  let now = 1_000_000;
  const due: { at: number; fn: () => void }[] = [];
  return {
    now: () => now,
    set: (fn: () => void, ms: number) => {
      const t = { at: now + ms, fn };
      due.push(t);
      return t;
    },
    clear: (h: unknown) => void due.splice(due.indexOf(h as (typeof due)[number]), 1),
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        due.sort((a, b) => a.at - b.at);
        const next = due[0];
        if (!next || next.at > end) break;
        due.shift();
        now = next.at;
        next.fn();
      }
      now = end;
    },
  };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('work put off until the keys pause', () => {
  it('counts the quiet from the frame that shows a key: a slow frame is no pause', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn));
    let ran = 0;
    whenQuiet(() => ran++);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    vi.advanceTimersByTime(QUIET_MS * 2);
    expect(ran).toBe(0);
    // The frame is drawn at last; the quiet time starts from it.
    for (const f of frames.splice(0)) f(performance.now());
    vi.advanceTimersByTime(QUIET_MS - 10);
    expect(ran).toBe(0);
    vi.advanceTimersByTime(QUIET_MS + 10);
    expect(ran).toBe(1);
    // A window that draws no frame at all still gets its quiet work done.
    whenQuiet(() => ran++);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'b' }));
    vi.advanceTimersByTime(3000);
    expect(ran).toBe(2);
    // The frame comes in the end: no key is left waiting for one in the tests that follow.
    for (const f of frames.splice(0)) f(performance.now());
    vi.runAllTimers();
  });

  it('runs once no key has come for the quiet time, each key putting it off again', () => {
    const clock = fakeClock();
    noteInput(clock.now());
    let ran = 0;
    whenQuiet(() => ran++, clock);
    clock.advance(QUIET_MS - 100);
    noteInput(clock.now());
    clock.advance(QUIET_MS - 1);
    expect(ran).toBe(0);
    clock.advance(1);
    expect(ran).toBe(1);
    clock.advance(QUIET_MS * 3);
    expect(ran).toBe(1);
  });

  it('runs on the next turn after a long quiet, and never once called off', () => {
    const clock = fakeClock();
    noteInput(clock.now() - QUIET_MS * 10);
    let ran = 0;
    whenQuiet(() => ran++, clock);
    clock.advance(0);
    expect(ran).toBe(1);
    noteInput(clock.now());
    const cancel = whenQuiet(() => ran++, clock);
    clock.advance(QUIET_MS / 2);
    cancel();
    clock.advance(QUIET_MS * 2);
    expect(ran).toBe(1);
  });
});

describe('work put off until a frame is drawn', () => {
  // A frame, as the engine draws it: the callbacks asked for, then the tasks they queued.
  function frames() {
    const asked: (() => void)[] = [];
    vi.stubGlobal('requestAnimationFrame', (fn: () => void) => asked.push(fn));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => void (asked[id - 1] = () => undefined));
    return () => asked.splice(0).forEach((fn) => fn());
  }
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('runs in a task after the next frame, after a while where no frame comes, and never once called off', () => {
    vi.useFakeTimers();
    const draw = frames();
    const ran: string[] = [];
    afterNextFrame(() => ran.push('drawn'));
    vi.advanceTimersByTime(0);
    expect(ran).toEqual([]);
    draw();
    expect(ran).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(ran).toEqual(['drawn']);
    vi.advanceTimersByTime(1000);
    expect(ran).toEqual(['drawn']);

    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    afterNextFrame(() => ran.push('hidden'));
    vi.advanceTimersByTime(100);
    expect(ran).toEqual(['drawn', 'hidden']);
    vi.restoreAllMocks();

    afterNextFrame(() => ran.push('off'))();
    draw();
    vi.advanceTimersByTime(1000);
    expect(ran).toEqual(['drawn', 'hidden']);
  });

  it("waits for a shown window's frame past the hidden one's wait, and runs within a second without it", () => {
    vi.useFakeTimers();
    const draw = frames();
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('visible');
    const ran: string[] = [];
    // A long load's first frame comes late on a loaded machine: its rest still waits for it.
    afterNextFrame(() => ran.push('late frame'));
    vi.advanceTimersByTime(300);
    expect(ran).toEqual([]);
    draw();
    vi.advanceTimersByTime(0);
    expect(ran).toEqual(['late frame']);

    afterNextFrame(() => ran.push('no frame'));
    vi.advanceTimersByTime(1000);
    expect(ran).toEqual(['late frame', 'no frame']);
    vi.restoreAllMocks();
  });
});
