import { describe, expect, test } from 'vitest';
import { clampZoom, fitLevel, loadZoomMode, stepped, steppedFromShown, widestLevel, zoomInRefusal, zoomLabel, LEGACY_ZOOM_KEY, ZOOM_KEY, type ZoomMode } from './zoom';

const store = (entries: Record<string, string>) => ({ getItem: (k: string) => entries[k] ?? null });

describe('zoom', () => {
  const FILLS = 'The page already fills the pane. Close the binder or the inspector, or widen the window, to zoom in further.';
  test.each<[string, number, number, number | null, string | null]>([
    ['a step with room shows a larger page', 1, 1.1, 1.5, null],
    ['a step up to the room left is still a step', 1, 1.1, 1.05, null],
    ['a pane the page fills says so', 1.05, 1.15, 1.05, FILLS],
    ['a kept level held down by the pane says so', 1.05, 1.3, 1.05, FILLS],
    ['the largest zoom says so', 4, 4, null, '400% is the largest zoom.'],
    ['with no pane measured, a step is a step', 1, 1.1, null, null],
  ])('a step in: %s', (_what, shown, next, widest, said) => {
    expect(zoomInRefusal(shown, next, widest)).toBe(said);
  });

  test.each<[ZoomMode, number, number, number]>([
    [{ kind: 'fit-width' }, 0.84, 0.1, 0.94],
    [{ kind: 'manual', level: 4 }, 0, 0.1, 4],
    [{ kind: 'manual', level: 0.25 }, 0, -0.1, 0.25],
    [{ kind: 'manual', level: 1.1 }, 0, 0.1, 1.2],
    [{ kind: 'fit-page' }, 0.333, -0.1, 0.25],
  ])('a step from %j (fit %s) by %s gives a manual %s', (mode, fit, delta, level) => {
    expect(stepped(mode, fit, delta)).toEqual({ kind: 'manual', level });
  });

  test('fits solve for the pane the page sits in', () => {
    expect(fitLevel('fit-width', { width: 872, height: 600, above: 0, below: 0 }, { width: 816, height: 1056 })).toBe(1);
    // A whole page under what sits above (never less than a gutter), clear of what is pinned below.
    expect(fitLevel('fit-page', { width: 2000, height: 1000, above: 40, below: 20 }, { width: 816, height: 1056 })).toBe(clampZoom((1000 - 40 - 20 - 28) / 1056));
    expect(fitLevel('fit-page', { width: 2000, height: 1000, above: 0, below: 0 }, { width: 816, height: 1056 })).toBe(clampZoom((1000 - 56) / 1056));
    expect(fitLevel('fit-width', { width: 10, height: 10, above: 0, below: 0 }, { width: 816, height: 1056 })).toBe(0.25);
  });

  // A kept level the pane has no room for is shown at the widest that fits, never cut off at its edge.
  test.each<[string, number, number, number, number]>([
    ['the sheet and its desk just fit', 848, 32, 816, 1],
    ['a rail took most of the pane', 560, 32, 816, 0.64],
    ['a hair too narrow rounds down, not up', 847, 32, 816, 0.99],
    ['a sliver of a pane', 40, 32, 816, 0.25],
    ['a wide pane', 5000, 32, 816, 4],
    ['nothing measured yet', 0, 32, 816, 4],
  ])('%s: %s px wide, %s px of desk, a %s px sheet: at most %s', (_, room, side, page, level) => {
    expect(widestLevel(room, side, page)).toBe(level);
    if (level > 0.25 && level < 4) expect(level * page + side).toBeLessThanOrEqual(room);
  });

  // A narrow pane shows a kept 100% at 66%: a step up keeps the writer's 100%, which comes back
  // when the rail closes, instead of keeping 76% behind a page that did not change.
  test.each<[string, ZoomMode, number, number, ZoomMode]>([
    ['up, where the pane holds the level down', { kind: 'manual', level: 1 }, 0.66, 0.1, { kind: 'manual', level: 1 }],
    ['down, where the pane holds the level down', { kind: 'manual', level: 1 }, 0.66, -0.1, { kind: 'manual', level: 0.56 }],
    ['up, with room', { kind: 'manual', level: 0.5 }, 0.5, 0.1, { kind: 'manual', level: 0.6 }],
    ['up from a fit', { kind: 'fit-width' }, 0.84, 0.1, { kind: 'manual', level: 0.94 }],
  ])('a step %s', (_, mode, shown, delta, want) => {
    expect(steppedFromShown(mode, shown, shown, delta)).toEqual(want);
  });

  test.each<[ZoomMode, number, string]>([
    [{ kind: 'fit-width' }, 0.84, 'Fit width · 84%'],
    [{ kind: 'fit-page' }, 0.5, 'Fit page · 50%'],
    [{ kind: 'manual', level: 1.333 }, 1.333, '133%'],
  ])('%j at %s reads %s', (mode, zoom, label) => {
    expect(zoomLabel(mode, zoom)).toBe(label);
  });

  test.each<[Record<string, string>, boolean, ZoomMode]>([
    [{ [ZOOM_KEY]: '{"kind":"manual","level":7}' }, false, { kind: 'manual', level: 4 }],
    [{ [ZOOM_KEY]: '{"kind":"fit-page"}' }, true, { kind: 'fit-page' }],
    [{ [LEGACY_ZOOM_KEY]: '1.3333' }, false, { kind: 'manual', level: 1.33 }],
    [{ [ZOOM_KEY]: '{"kind":"manual","level":null}', [LEGACY_ZOOM_KEY]: '-2' }, false, { kind: 'manual', level: 1 }],
    [{ [ZOOM_KEY]: 'nonsense' }, true, { kind: 'fit-width' }],
    [{}, false, { kind: 'manual', level: 1 }],
  ])('stored %j (coarse pointer %s) loads as %j', (entries, coarse, want) => {
    expect(loadZoomMode(store(entries), coarse)).toEqual(want);
  });
});
