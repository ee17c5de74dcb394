// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { PANES_KEY } from './persist';
import { allSurfaces, leaves } from './tree';
import { usePanes } from './use-panes';

beforeEach(() => localStorage.clear());

describe('the pane state', () => {
  test('closing the last tab leaves the script alone, never an empty window', () => {
    const { result } = renderHook(() => usePanes('/plays/Tide'));
    const leaf = leaves(result.current.tree)[0]!;
    act(() => result.current.close(leaf.id, 0));
    expect(allSurfaces(result.current.tree)).toEqual([{ kind: 'script' }]);
    expect(result.current.focusedLeaf).toBe(leaves(result.current.tree)[0]!.id);
  });

  test('an addition the window has no room for changes nothing and says so; a move that adds no pane is not asked', () => {
    const { result } = renderHook(() => usePanes('/plays/Tide'));
    const refuse = vi.fn();
    result.current.room.current = { fits: () => false, refuse };
    const leaf = leaves(result.current.tree)[0]!;
    act(() => result.current.splitWith(leaf.id, 'row', { kind: 'corkboard' }));
    act(() => result.current.openBeside({ kind: 'cast' }, 'row'));
    expect(refuse).toHaveBeenCalledTimes(2);
    expect(leaves(result.current.tree)).toHaveLength(1);
    act(() => result.current.dropSurface({ kind: 'cast' }, leaf.id, 'center'));
    expect(allSurfaces(result.current.tree).map((s) => s.kind)).toEqual(['script', 'cast']);
  });

  test('each play keeps its own layout; the one shown before is never written under the next', () => {
    const { result, rerender } = renderHook(({ root }) => usePanes(root), { initialProps: { root: '/plays/A' as string | null } });
    act(() => result.current.splitWith(leaves(result.current.tree)[0]!.id, 'col', { kind: 'cast' }));
    expect(JSON.parse(localStorage.getItem(`${PANES_KEY}/plays/A`)!)).toMatchObject({ type: 'split', dir: 'col' });
    rerender({ root: '/plays/B' });
    expect(leaves(result.current.tree)).toHaveLength(1);
    // Never A's layout under B's key.
    expect(JSON.parse(localStorage.getItem(`${PANES_KEY}/plays/B`) ?? '{"type":"leaf"}')).toMatchObject({ type: 'leaf' });
    rerender({ root: '/plays/A' });
    expect(allSurfaces(result.current.tree).map((s) => s.kind)).toEqual(['script', 'cast']);
  });

  test('open beside focuses what is already open, and a dropped tab at an edge moves rather than copies', () => {
    const { result } = renderHook(() => usePanes('/p'));
    const first = leaves(result.current.tree)[0]!.id;
    act(() => result.current.openBeside({ kind: 'corkboard' }, 'row'));
    expect(result.current.focusedLeaf).toBe(first);
    act(() => result.current.openBeside({ kind: 'corkboard' }, 'row'));
    expect(leaves(result.current.tree)).toHaveLength(2);
    expect(result.current.focusedLeaf).toBe(leaves(result.current.tree)[1]!.id);
    const board = leaves(result.current.tree)[1]!;
    act(() => result.current.dropTab({ leafId: board.id, index: 0 }, first, 'top'));
    expect(result.current.tree).toMatchObject({ type: 'split', dir: 'col' });
    expect(allSurfaces(result.current.tree).map((s) => s.kind)).toEqual(['corkboard', 'script']);
  });
});
