import { describe, expect, it } from 'vitest';
import type { BinderItem } from './binder-item';
import { findOutlineNote, hasContent } from './outline-note';
import { builtOn, buildsOn, MAX_FAILED_SAVES, rememberFailed } from './save-chain';

describe('the failed-save chain', () => {
  it.each([
    ['three failed saves leading back to the disk reach it', [['c', 'b'], ['b', 'a'], ['a', 'disk']], 'c', 'disk', true],
    ['a chain that never reaches the disk stops at the last version it can reach', [['c', 'b'], ['b', 'a']], 'c', 'a', false],
    ['a loop stops after as many steps as there are entries', [['x', 'y'], ['y', 'x']], 'x', 'x', false],
    ['words on the disk itself build on it', [], 'disk', 'disk', true],
  ] as const)('%s', (_name, entries, base, reached, builds) => {
    const failed = new Map<string, string>(entries.map(([a, b]) => [a, b]));
    expect(builtOn(base, 'disk', failed)).toBe(reached);
    expect(buildsOn(base, 'disk', failed)).toBe(builds);
  });

  it('keeps at most sixteen, dropping the oldest; a save equal to its base is not remembered; a repeat moves to the end', () => {
    const failed = new Map<string, string>();
    rememberFailed(failed, 'same', 'same');
    for (let i = 0; i <= MAX_FAILED_SAVES; i++) rememberFailed(failed, `s${i}`, `b${i}`);
    expect([failed.size, failed.has('s0'), failed.has('s1')]).toEqual([16, false, true]);
    rememberFailed(failed, 's1', 'again');
    expect([...failed.keys()].at(-1)).toBe('s1');
    expect(failed.get('s1')).toBe('again');
  });
});

describe('the outline note', () => {
  it('is the first outline item with a path, depth first; blank bodies are no content', () => {
    const binder: BinderItem[] = [
      { id: 'f', type: 'folder', path: 'Notes', children: [{ id: 'o0', type: 'outline', path: '' }, { id: 'o1', type: 'outline', path: 'Notes/Outline.md' }] },
      { id: 'o2', type: 'outline', path: 'Outline 2.md' },
    ];
    expect(findOutlineNote(binder)?.id).toBe('o1');
    expect(findOutlineNote([])).toBeNull();
    expect([hasContent(' \n\t'), hasContent(' x ')]).toEqual([false, true]);
  });
});
