import { describe, expect, test } from 'vitest';
import { importRefusal, isNarrow, railsShown, readRails } from './shell-state';
import { ago } from '../parts/change-words';

const store = (e: Record<string, string>) => ({ getItem: (k: string) => e[k] ?? null });

describe('the shell state', () => {
  test.each([
    [{ 'vorlandine:binderOpen': '0', 'vorlandine:inspectorTab': 'xyz' }, { binderOpen: false, inspectorOpen: false, inspectorTab: 'scene' }],
    [{ 'vorlandine:binderOpen': 'no', 'vorlandine:inspectorOpen': '1', 'vorlandine:inspectorTab': 'comments' }, { binderOpen: true, inspectorOpen: true, inspectorTab: 'comments' }],
    [{ 'vorlandine:inspectorOpen': 'true' }, { binderOpen: true, inspectorOpen: false, inspectorTab: 'scene' }],
  ])('stored %j reads as %j', (entries, want) => {
    expect(readRails(store(entries))).toEqual(want);
  });

  test('a storage that throws reads the binder open', () => {
    expect(readRails({ getItem: () => { throw new Error('no'); } }).binderOpen).toBe(true);
  });

  test('at 999 px only the rail opened last shows; at 1000 both; none opened last shows none', () => {
    const both = { binderOpen: true, inspectorOpen: true, scriptOpen: true };
    expect(railsShown({ ...both, narrow: isNarrow(999), narrowRail: 'inspector' })).toEqual({ binderVisible: false, inspectorVisible: true });
    expect(railsShown({ ...both, narrow: isNarrow(1000), narrowRail: 'inspector' })).toEqual({ binderVisible: true, inspectorVisible: true });
    expect(railsShown({ ...both, narrow: true, narrowRail: null })).toEqual({ binderVisible: false, inspectorVisible: false });
    expect(railsShown({ ...both, scriptOpen: false, narrow: false, narrowRail: null }).inspectorVisible).toBe(false);
  });

  const now = Date.parse('2026-01-10T12:00:00Z');
  test.each([
    ['2026-01-10T11:59:30Z', 'just now'],
    ['2026-01-10T12:05:00Z', 'just now'],
    ['garbage', 'just now'],
    ['2026-01-10T11:01:00Z', '59m ago'],
    ['2026-01-10T07:00:00Z', '5h ago'],
    ['2026-01-07T12:00:00Z', '3d ago'],
  ])('%s was %s', (iso, words) => {
    expect(ago(iso, now)).toBe(words);
  });

  test.each([
    [false, 1, 'Choose where your plays live first'],
    [true, 21, 'Choose up to 20 files at a time'],
    [true, 20, null],
  ])('an import with a Plays folder %s of %s files: %s', (has, n, title) => {
    expect(importRefusal(has, n)?.title ?? null).toBe(title);
  });
});
