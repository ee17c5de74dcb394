import { describe, expect, it } from 'vitest';
import { ScriptedClock } from '../../storage/test-support/scripted';
import { restoreCaret, type CaretEditor } from './restore-caret';

function setup(remembered: number | null, size = 100) {
  const clock = new ScriptedClock();
  const log: string[] = [];
  let selection = { at: 0 };
  let pending = true;
  const editor: CaretEditor = {
    identity: () => 'doc',
    selection: () => selection,
    docSize: () => size,
    setCaret: (pos) => {
      log.push(`caret ${pos}`);
      selection = { at: pos };
      return true;
    },
    focusIfFree: () => log.push('focus'),
    scrollToCentre: (pos) => log.push(`scroll ${pos}`),
    layoutPending: () => pending,
  };
  let open: string | null = 'A.fountain';
  let settledAt: number | null = null;
  restoreCaret(
    { editor: () => editor, generation: () => 1, openPath: () => open, remembered: () => remembered, timers: clock },
    'A.fountain',
    () => (settledAt = clock.now()),
  );
  return {
    clock,
    log,
    click: () => (selection = { at: 7 }),
    layoutDone: () => (pending = false),
    close: () => (open = null),
    settled: () => settledAt,
  };
}

describe('restoreCaret', () => {
  it('places at once, then again without moving the caret once layout caught up', () => {
    const s = setup(42);
    expect(s.log).toEqual(['caret 42', 'focus', 'scroll 42']);
    s.clock.advance(300);
    s.layoutDone();
    s.clock.advance(50);
    expect(s.log).toEqual(['caret 42', 'focus', 'scroll 42', 'focus', 'scroll 42']);
    expect(s.settled()).toBe(330);
  });

  it('gives up on layout after its patience, and never places over a click', () => {
    const s = setup(42);
    s.click();
    s.clock.advance(5_000);
    expect(s.log).toEqual(['caret 42', 'focus', 'scroll 42']);
    expect(s.settled()).toBe(1_180);
  });

  it('keeps the writer at the top for a position the document cannot hold', () => {
    const s = setup(500);
    s.layoutDone();
    s.clock.advance(180);
    expect(s.log).toEqual(['focus', 'scroll null']);
  });

  it('settles at once when the script was closed meanwhile', () => {
    const s = setup(null);
    s.close();
    s.clock.advance(180);
    expect([s.log, s.settled()]).toEqual([[], 180]);
  });
});
