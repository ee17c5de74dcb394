import { describe, expect, it } from 'vitest';
import { AutosaveScheduler, DEFAULT_AUTOSAVE } from './autosave';
import { ScriptedClock } from './test-support/scripted';
import { FRAME_WAIT_LIMIT_MS, windowTimers } from './timers';

/** A window on a scripted clock whose frames come only when the test draws one. */
function frameWindow() {
  const clock = new ScriptedClock();
  const frames = new Map<number, () => void>();
  let seq = 0;
  const win = {
    setTimeout: (fn: () => void, ms = 0) => clock.set(fn, ms),
    clearTimeout: (h?: number) => clock.clear(h),
    requestAnimationFrame: (fn: FrameRequestCallback) => (frames.set(++seq, () => fn(clock.now())), seq),
    cancelAnimationFrame: (h: number) => void frames.delete(h),
  } as unknown as Window;
  const draw = () => {
    const due = [...frames.values()];
    frames.clear();
    for (const f of due) f();
  };
  return { clock, win, draw, frames };
}

describe('background work waits for the frame in flight', () => {
  it('runs in the task after the frame, not in the frame, and not before it is due', () => {
    const { clock, win, draw } = frameWindow();
    const ran: number[] = [];
    windowTimers(win).setAfterFrame!(() => ran.push(clock.now()), 50);
    clock.advance(49);
    draw();
    expect(ran).toEqual([]);
    clock.advance(1);
    draw();
    expect(ran).toEqual([]);
    clock.advance(0);
    expect(ran).toEqual([50]);
    // The hidden-window limit does not run it again.
    clock.advance(FRAME_WAIT_LIMIT_MS);
    expect(ran).toEqual([50]);
  });

  it('runs anyway where no frame comes (a hidden window)', () => {
    const { clock, win } = frameWindow();
    const ran: number[] = [];
    windowTimers(win).setAfterFrame!(() => ran.push(clock.now()), 10);
    clock.advance(10 + FRAME_WAIT_LIMIT_MS - 1);
    expect(ran).toEqual([]);
    clock.advance(1);
    expect(ran).toEqual([10 + FRAME_WAIT_LIMIT_MS]);
  });

  it.each([
    ['before it is due', (c: ScriptedClock, _d: () => void) => c.advance(5)],
    ['while it waits for the frame', (c: ScriptedClock, _d: () => void) => c.advance(10)],
    ['after the frame, before its task', (c: ScriptedClock, d: () => void) => (c.advance(10), d())],
  ])('is cleared %s', (_when, step) => {
    const { clock, win, draw, frames } = frameWindow();
    const timers = windowTimers(win);
    let ran = false;
    const h = timers.setAfterFrame!(() => (ran = true), 10);
    step(clock, draw);
    timers.clear(h);
    draw();
    clock.advance(1000);
    expect(ran).toBe(false);
    expect(clock.armed).toBe(0);
    expect(frames.size).toBe(0);
  });

  it('holds a write due while a key is being handled until that key is drawn', () => {
    const { clock, win, draw } = frameWindow();
    const order: string[] = [];
    const autosave = new AutosaveScheduler(DEFAULT_AUTOSAVE, () => order.push('write'), windowTimers(win));
    for (let t = 0; t < DEFAULT_AUTOSAVE.maxWaitMs; t += 100) {
      autosave.schedule();
      clock.advance(100);
      order.push('key');
      draw();
      order.push('drawn');
    }
    clock.advance(0);
    // The ceiling fell due with the last key: it waited for that key's frame.
    expect(order.slice(-3)).toEqual(['key', 'drawn', 'write']);
    expect(order.filter((x) => x === 'write')).toHaveLength(1);
  });
});
