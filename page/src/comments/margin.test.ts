import { describe, expect, test } from 'vitest';
import { collectPmComments, commentThreads } from './entries';
import { cardsInSpan, groupByHeading, marginGeometry, sameSpots, spanAround, spanMoved, stackCards } from './margin';
import type { RecDoc } from './records';

describe('the margin column', () => {
  test.each([
    // A wide desk: a full column, nothing reserved.
    [{ parentWidth: 1400, surfaceWidth: 816, paper: 96, hasConversations: true }, { room: true, show: true, reserve: 0, width: 236 }],
    // A middling desk: some reserved, so the sheet moves left and the column fits.
    [{ parentWidth: 1000, surfaceWidth: 816, paper: 96, hasConversations: true }, { room: true, show: true, reserve: 168, width: 236 }],
    // Too narrow for 168 px: no cards, room known before any comment.
    [{ parentWidth: 840, surfaceWidth: 816, paper: 20, hasConversations: true }, { room: false, show: false, reserve: 0 }],
    [{ parentWidth: 1400, surfaceWidth: 816, paper: 96, hasConversations: false }, { room: true, show: false, reserve: 0 }],
  ])('%j', (m, want) => {
    expect(marginGeometry(m)).toMatchObject(want);
  });

  test('the column never reaches into the text: it ends at the desk’s far edge less the clear strip', () => {
    const g = marginGeometry({ parentWidth: 1000, surfaceWidth: 816, paper: 96, hasConversations: true });
    const shift = g.reserve / 2;
    expect(g.left - shift).toBeGreaterThanOrEqual(816 - 96 + 16 - shift);
  });
});

describe('placing the cards', () => {
  const cards = [
    { want: 100, height: 50 },
    { want: 100, height: 40 },
    { want: 300, height: 20 },
  ];
  test.each([
    ['none active: each below the one before', null, [100, 158, 300]],
    ['the second read: at its line, the first pushed up', 1, [42, 100, 300]],
  ])('%s', (_, active, tops) => {
    expect(stackCards(cards, active)).toEqual(tops);
  });

  test('a card that would start above the column is held at the top and the rest move down', () => {
    expect(stackCards([{ want: 10, height: 50 }, { want: 20, height: 30 }], 1)).toEqual([0, 58]);
  });

  test('spots compare to half a pixel, keys and all', () => {
    expect(sameSpots({ a: 1, b: 2 }, { a: 1.4, b: 2 })).toBe(true);
    expect(sameSpots({ a: 1 }, { a: 1.6 })).toBe(false);
    expect(sameSpots({ a: 1 }, { b: 1 })).toBe(false);
  });
});

describe('the cards drawn', () => {
  // A column whose top is 5000 px above the window, a window 800 px high: a screen each side.
  const span = spanAround(-5000, 800);
  const spots = { above: 3000, edge: 4200, seen: 5400, below: 6700, far: 20000 };
  const ids = Object.keys(spots).concat('unmeasured');
  test.each([
    ['near the window only, the edge in', new Set<string>(), ['edge', 'seen']],
    ['a kept one wherever it is, measured or not', new Set(['far', 'unmeasured']), ['edge', 'seen', 'far', 'unmeasured']],
  ])('%s', (_, keep, want) => {
    expect(cardsInSpan(spots, ids, span, keep)).toEqual(want);
  });

  test('a scroll of less than a quarter screen keeps the cards drawn', () => {
    expect(spanMoved(null, span, 800)).toBe(true);
    expect(spanMoved(span, spanAround(-5150, 800), 800)).toBe(false);
    expect(spanMoved(span, spanAround(-5300, 800), 800)).toBe(true);
  });
});

test('conversations group by heading as a place, labelled by act and scene', () => {
  const t = (text: string) => ({ type: 'text', text });
  const note = (text: string) => ({ type: 'note', content: [t(text)] });
  const doc: RecDoc = {
    type: 'doc',
    content: [
      { type: 'action', content: [t('Before.'), note('a')] },
      { type: 'act', content: [t('ACT ONE')] },
      { type: 'sceneHeading', content: [t('PIER')] },
      { type: 'action', content: [t('x'), note('b')] },
      { type: 'action', content: [t('y'), note('c')] },
      { type: 'sceneHeading', content: [t('PIER')] },
      { type: 'action', content: [t('z'), note('d')] },
    ],
  };
  const groups = groupByHeading(commentThreads(collectPmComments(doc).entries));
  expect(groups.map((g) => [g.label, g.threads.length])).toEqual([
    ['Front of script', 1],
    ['ACT ONE \u00b7 PIER', 2],
    ['ACT ONE \u00b7 PIER', 1],
  ]);
});
