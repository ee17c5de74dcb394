import { describe, expect, test } from 'vitest';
import { practiceStep, type PracticeChrome } from './practice-chrome';

describe('the window around practice', () => {
  test('starting remembers the binder and focus mode and turns focus mode off; ending puts both back', () => {
    const writer: PracticeChrome = { binderOpen: false, focusMode: true };
    const start = practiceStep(false, true, null, writer);
    expect(start).toEqual({ held: writer, apply: { focusMode: false } });
    // The guide opened the binder meanwhile; the writer's way comes back.
    const during = practiceStep(true, true, start.held, { binderOpen: true, focusMode: false });
    expect(during).toEqual({ held: writer, apply: null });
    expect(practiceStep(true, false, during.held, { binderOpen: true, focusMode: false })).toEqual({ held: null, apply: writer });
  });

  test.each([
    ['not practising', false, false],
    ['ending with nothing held', true, false],
  ])('%s changes nothing', (_, was, now) => {
    expect(practiceStep(was, now, null, { binderOpen: true, focusMode: true })).toEqual({ held: null, apply: null });
  });
});
