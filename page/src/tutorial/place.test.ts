import { describe, expect, it } from 'vitest';
import { lineToMiddle, overlaps, placeCard, scrollFor, type Box, type Side } from './place';

const WINDOW: Box = { left: 0, top: 0, width: 1000, height: 800 };
const CARD = { width: 300, height: 100 };
const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });

describe('placeCard', () => {
  it.each<[string, Box | null, Side[] | undefined, Box[], { left: number; top: number; side: Side | null; arrow: number | null }]>([
    ['below a small target near the corner', box(100, 100, 50, 20), undefined, [], { left: 8, top: 132, side: 'below', arrow: 117 }],
    ['above a target at the bottom edge', box(400, 760, 100, 30), undefined, [], { left: 300, top: 648, side: 'above', arrow: 150 }],
    ['floating with no target', null, undefined, [], { left: 350, top: 652, side: null, arrow: null }],
    ['on the first side, clamped, when the target fills the window', box(0, 0, 1000, 800), undefined, [], { left: 350, top: 692, side: 'below', arrow: 150 }],
    ['left of a menu, beside its row', box(900, 300, 80, 30), ['right', 'left', 'below', 'above'], [box(880, 250, 120, 300)], { left: 568, top: 265, side: 'left', arrow: 50 }],
    // A cue just named: the card points at its end and keeps off the speech line the caret went to.
    ['below the caret line under a cue', box(500, 441, 2, 20), undefined, [box(400, 441, 500, 20), box(300, 461, 700, 20)], { left: 351, top: 493, side: 'below', arrow: 150 }],
    ['above a line near the bottom, clear of a caret line far above it', box(500, 700, 2, 20), undefined, [box(100, 700, 800, 20), box(100, 60, 800, 20)], { left: 351, top: 588, side: 'above', arrow: 150 }],
  ])('goes %s', (_name, target, prefer, avoid, want) => {
    const got = placeCard(target, CARD, WINDOW, prefer, avoid);
    expect(got).toEqual(want);
    if (target && got.side) {
      const card = { ...CARD, left: got.left, top: got.top };
      for (const b of avoid) expect(overlaps(card, b)).toBe(false);
    }
  });

  it('never covers the target while any side has room', () => {
    for (let x = 0; x < 1000; x += 97)
      for (let y = 0; y < 800; y += 89) {
        const target = box(x, y, 60, 24);
        const p = placeCard(target, CARD, WINDOW);
        expect(overlaps({ ...CARD, left: p.left, top: p.top }, target)).toBe(false);
      }
  });

  it('never covers the line pointed at nor the caret line under it while any side has room', () => {
    for (let y = 0; y < 780; y += 37) {
      const line = box(200, y, 600, 20);
      const caret = box(200, y + 20, 600, 20);
      const p = placeCard(box(500, y, 2, 20), CARD, WINDOW, undefined, [line, caret]);
      const card = { ...CARD, left: p.left, top: p.top };
      expect([overlaps(card, line), overlaps(card, caret)]).toEqual([false, false]);
    }
  });

  it('keeps a card larger than the window at its left and top margins', () => {
    expect(placeCard(null, { width: 2000, height: 2000 }, WINDOW)).toMatchObject({ left: 8, top: 8 });
  });
});

describe('a script line near an edge', () => {
  // A window 800 px high and a card 150 px high: the top quarter ends at 200, the scroll room begins at 602.
  it.each([
    ['in the top quarter', 150, true],
    ['just below it', 210, false],
    ['in the middle', 400, false],
    ['its bottom within the scroll room', 590, true],
  ])('%s goes to the middle: %s', (_name, top, want) => {
    expect(lineToMiddle({ left: 100, top, width: 400, height: 20 }, 150, 800)).toBe(want);
  });
});

describe('overlaps and scrollFor', () => {
  it('counts touching boxes as apart', () => {
    expect(overlaps(box(0, 0, 10, 10), box(10, 0, 10, 10))).toBe(false);
    expect(overlaps(box(0, 0, 10, 10), box(9, 9, 10, 10))).toBe(true);
  });

  it.each([
    ['leaves a target inside the band', box(0, 200, 10, 50), null],
    ['brings in one partly below the band', box(0, 580, 10, 50), 'nearest'],
    ['brings in one above the band', box(0, 50, 10, 50), 'nearest'],
    ['brings in one below the band', box(0, 700, 10, 50), 'nearest'],
    ['brings a tall one in by its hidden top', box(0, 40, 10, 900), 'start'],
    ['leaves a tall one whose top shows', box(0, 150, 10, 900), null],
  ])('%s', (_name, target, want) => {
    expect(scrollFor(target, { top: 100, bottom: 600 })).toBe(want);
  });
});
