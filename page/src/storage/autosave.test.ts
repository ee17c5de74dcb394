import { describe, expect, it } from 'vitest';
import { AutosaveScheduler, autosaveOptionsFrom, DEFAULT_AUTOSAVE } from './autosave';
import { ScriptedClock } from './test-support/scripted';

function scheduler() {
  const clock = new ScriptedClock();
  const writes: number[] = [];
  const s = new AutosaveScheduler(DEFAULT_AUTOSAVE, () => writes.push(clock.now()), clock);
  return { clock, writes, s };
}

describe('AutosaveScheduler', () => {
  it('writes at the ceiling while typing goes on, then once after it stops', () => {
    const { clock, writes, s } = scheduler();
    for (let t = 0; t < 10_000; t += 500) {
      s.schedule();
      clock.advance(500);
    }
    clock.advance(1000);
    expect(writes.slice(0, 4)).toEqual([2000, 4000, 6000, 8000]);
    expect(writes).toHaveLength(5);
  });

  it('writes once after a pause, and the idle wait never passes the ceiling', () => {
    const { clock, writes, s } = scheduler();
    s.schedule();
    clock.advance(600);
    expect(writes).toEqual([600]);

    const waits: number[] = [];
    const set = clock.set.bind(clock);
    clock.set = (cb, ms) => (waits.push(ms), set(cb, ms));
    for (let t = 0; t < 1900; t += 475) {
      s.schedule();
      clock.advance(475);
    }
    waits.length = 0;
    s.schedule();
    expect(waits).toEqual([100]);
    clock.advance(100);
    expect(writes).toEqual([600, 2600]);
  });

  it('flushNow writes only what is scheduled, and cancel writes nothing', () => {
    const { clock, writes, s } = scheduler();
    s.flushNow();
    expect(writes).toEqual([]);
    s.schedule();
    s.flushNow();
    s.flushNow();
    expect(writes).toEqual([0]);
    s.schedule();
    s.cancel();
    clock.advance(5000);
    expect(writes).toEqual([0]);
    expect(clock.armed).toBe(0);
  });

  it.each([
    [{ autosave: { debounceMs: 100, maxWaitMs: 900 } }, { debounceMs: 100, maxWaitMs: 900 }],
    [{ autosave: { debounceMs: -1, maxWaitMs: 900 } }, DEFAULT_AUTOSAVE],
    [{ autosave: { debounceMs: 100 } }, DEFAULT_AUTOSAVE],
    [null, DEFAULT_AUTOSAVE],
  ])('takes the play\'s pair from %j', (settings, expected) => {
    expect(autosaveOptionsFrom(settings)).toEqual(expected);
  });
});
