import { describe, expect, it } from 'vitest';
import { caretPopupPosition } from './popup';

const size = { width: 200, height: 100 };
const win = { width: 800, height: 600 };

describe('a popup at the caret', () => {
  it.each([
    ['goes 4 below the caret', { top: 100, bottom: 120, left: 50 }, { top: 124, left: 50 }],
    ['opens above near the window bottom', { top: 520, bottom: 540, left: 50 }, { top: 416, left: 50 }],
    ['stays inside when the caret is scrolled out above', { top: -300, bottom: -280, left: 50 }, { top: 4, left: 50 }],
    ['stays inside when the caret is scrolled out below', { top: 900, bottom: 920, left: 50 }, { top: 496, left: 50 }],
    ['is pulled in from the right edge', { top: 100, bottom: 120, left: 790 }, { top: 124, left: 592 }],
    ['is rounded to whole pixels', { top: 100.4, bottom: 120.4, left: 50.6 }, { top: 124, left: 51 }],
  ])('%s', (_name, caret, want) => {
    expect(caretPopupPosition(caret, size, win)).toEqual(want);
  });
});
