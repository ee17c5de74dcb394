import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import { defaultTree, fromLegacyLayout, loadTree, reviveTree, LEGACY_PANES_KEY, PANES_KEY } from './persist';
import { panesWithoutRoom, PANE_FLOOR } from './room';
import {
  allSurfaces,
  closeNode,
  closeSurface,
  closeTab,
  dropZoneAt,
  leaf,
  leaves,
  moveTab,
  normalize,
  openSurface,
  pruneMissingMaterials,
  setSize,
  showSurface,
  split,
  splitLeaf,
  type PaneNode,
  type Surface,
} from './tree';

const S = (kind: Surface['kind'], id?: string): Surface => (kind === 'material' ? { kind, id: id ?? 'm1' } : ({ kind } as Surface));

function invariantsHold(node: PaneNode | null): void {
  if (!node) return;
  if (node.type === 'leaf') {
    expect(node.tabs.length).toBeGreaterThan(0);
    expect(node.active).toBeGreaterThanOrEqual(0);
    expect(node.active).toBeLessThan(node.tabs.length);
    return;
  }
  expect(node.children.length).toBeGreaterThan(1);
  expect(node.sizes).toHaveLength(node.children.length);
  expect(node.sizes.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 9);
  node.children.forEach(invariantsHold);
}

const surfaceArb = fc.oneof(
  fc.constantFrom<Surface>(S('script'), S('corkboard'), S('outliner'), S('cast'), S('changes'), S('comments')),
  fc.constantFrom('a', 'b').map((id) => S('material', id)),
);

// One operation, picking its leaf by an index into the tree's leaves.
const opArb = fc.oneof(
  fc.record({ op: fc.constant('open'), at: fc.nat(), s: surfaceArb }),
  fc.record({ op: fc.constant('show'), at: fc.nat(), s: surfaceArb }),
  fc.record({ op: fc.constant('split'), at: fc.nat(), s: surfaceArb, col: fc.boolean(), before: fc.boolean() }),
  fc.record({ op: fc.constant('closeTab'), at: fc.nat(), i: fc.nat(4) }),
  fc.record({ op: fc.constant('closeSurface'), s: surfaceArb }),
  fc.record({ op: fc.constant('closeNode'), at: fc.nat() }),
  fc.record({ op: fc.constant('move'), at: fc.nat(), to: fc.nat(), i: fc.nat(4) }),
  fc.record({ op: fc.constant('size'), at: fc.nat(), f: fc.double({ min: -1, max: 2, noNaN: true }) }),
  fc.record({ op: fc.constant('prune'), keep: fc.boolean() }),
);

type OpSpec = { op: string; at?: number; s?: Surface; col?: boolean; before?: boolean; i?: number; to?: number; f?: number; keep?: boolean };

function splits(n: PaneNode): PaneNode[] {
  return n.type === 'leaf' ? [] : [n, ...n.children.flatMap(splits)];
}

function run(tree: PaneNode, o: OpSpec): PaneNode | null {
  const ls = leaves(tree);
  const l = ls[(o.at ?? 0) % ls.length]!;
  switch (o.op) {
    case 'open': return openSurface(tree, l.id, o.s!);
    case 'show': return showSurface(tree, l.id, o.s!);
    case 'split': return splitLeaf(tree, l.id, o.col ? 'col' : 'row', o.s!, o.before);
    case 'closeTab': return closeTab(tree, l.id, o.i!);
    case 'closeSurface': return closeSurface(tree, o.s!);
    case 'closeNode': return closeNode(tree, l.id);
    case 'move': return moveTab(tree, { leafId: l.id, index: o.i! }, ls[(o.to ?? 0) % ls.length]!.id, o.i);
    case 'size': {
      const sp = splits(tree);
      return sp.length ? setSize(tree, sp[(o.at ?? 0) % sp.length]!.id, 0, o.f!) : tree;
    }
    default: return pruneMissingMaterials(tree, new Set(o.keep ? ['a'] : []));
  }
}

describe('the pane tree', () => {
  test('any sequence of operations keeps no empty leaves, no single-child splits, sizes summing to 1 and one script', () => {
    fc.assert(
      fc.property(fc.array(opArb, { maxLength: 40 }), (ops) => {
        let tree: PaneNode = defaultTree();
        for (const o of ops) {
          // Closing everything leaves the script alone, as the state holder does.
          tree = normalize(run(tree, o as OpSpec)) ?? defaultTree();
          invariantsHold(tree);
          expect(allSurfaces(tree).filter((s) => s.kind === 'script').length).toBeLessThanOrEqual(1);
          expect(new Set(leaves(tree).map((l) => l.id)).size).toBe(leaves(tree).length);
        }
      }),
      { numRuns: 400 },
    );
  });

  test('closing a child lifts or keeps the rest in proportion', () => {
    const a = leaf([S('script')]), b = leaf([S('corkboard')]), c = leaf([S('cast')]);
    const lifted = closeNode(split('row', [a, b]), b.id);
    expect(lifted).toMatchObject({ type: 'leaf', id: a.id });
    const three = closeNode(split('row', [a, b, c], [0.5, 0.2, 0.3]), b.id) as Extract<PaneNode, { type: 'split' }>;
    expect(three.sizes[0]).toBeCloseTo(0.625);
    expect(three.sizes[1]).toBeCloseTo(0.375);
    const heir = closeNode(split('row', [a, b, c], [0.5, 0.2, 0.3]), b.id, c.id) as Extract<PaneNode, { type: 'split' }>;
    expect(heir.sizes).toEqual([0.5, 0.5]);
  });

  test('showing replaces the active tab in place; the script is only ever focused or moved', () => {
    const l = leaf([S('script'), S('corkboard')], 1);
    const shown = showSurface(l, l.id, S('outliner')) as Extract<PaneNode, { type: 'leaf' }>;
    expect(shown.tabs.map((t) => t.kind)).toEqual(['script', 'outliner']);
    expect(shown.active).toBe(1);
    const two = split('row', [leaf([S('corkboard')]), l]);
    const other = leaves(two)[0]!;
    expect(allSurfaces(openSurface(two, other.id, S('script'))).filter((s) => s.kind === 'script')).toHaveLength(1);
    const moved = splitLeaf(two, other.id, 'col', S('script'));
    expect(allSurfaces(moved).filter((s) => s.kind === 'script')).toHaveLength(1);
    expect(leafWithScript(moved)).not.toBe(l.id);
  });

  test.each([
    [0.3, 0.3, 0.9, [0.25, 0.25]],
    [0.12, 0.12, 0.01, [0.12, 0.38]],
    [0.12, 0.12, 0.3, [0.3, 0.2]],
  ])('a divider with floors %s and %s asked for %s on a pair of 0.5 lands at %j', (first, second, f, want) => {
    const t = split('row', [leaf([S('script')]), leaf([S('cast')]), leaf([S('corkboard')])], [0.25, 0.25, 0.5]);
    const out = setSize(t, t.id, 0, f, 1, { first, second }) as Extract<PaneNode, { type: 'split' }>;
    expect(out.sizes[0]).toBeCloseTo(want[0]!);
    expect(out.sizes[1]).toBeCloseTo(want[1]!);
    expect(out.sizes[2]).toBe(0.5);
  });

  test.each([
    [0.1, 0.5, 'left'],
    [0.5, 0.5, 'center'],
    [0.26, 0.5, 'center'],
    [0.25, 0.5, 'left'],
    [0.9, 0.5, 'right'],
    [0.5, 0.05, 'top'],
    [0.5, 0.95, 'bottom'],
    [0.1, 0.1, 'left'],
  ])('a drop at (%s, %s) lands %s', (fx, fy, zone) => {
    expect(dropZoneAt(fx, fy)).toBe(zone);
  });
});

function leafWithScript(t: PaneNode | null): string | undefined {
  return leaves(t).find((l) => l.tabs.some((s) => s.kind === 'script'))?.id;
}

describe('room for panes', () => {
  test('a box too small for every pane hides all but the kept one, the smallest share first and the later of equals', () => {
    const [a, b, c] = [leaf([S('script')]), leaf([S('cast')]), leaf([S('corkboard')])];
    const t = split('row', [a, b, c], [0.5, 0.25, 0.25]);
    expect([...panesWithoutRoom(t, { width: 100, height: 100 }, a.id)]).toEqual([c.id, b.id]);
    expect([...panesWithoutRoom(t, { width: PANE_FLOOR.width * 2, height: 600 }, a.id)]).toEqual([c.id]);
    expect(panesWithoutRoom(t, { width: 2000, height: 600 }, a.id).size).toBe(0);
    // Too tall only: a pane side by side does not help, so nothing is hidden for it.
    expect(panesWithoutRoom(t, { width: 2000, height: 50 }, a.id).size).toBe(0);
  });
});

describe('kept layouts', () => {
  const memory = (entries: Record<string, string>): Storage => {
    const m = new Map(Object.entries(entries));
    return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v) } as unknown as Storage;
  };

  test.each([
    ['a lone tab of an unknown kind', { type: 'leaf', tabs: [{ kind: 'bogus' }] }, null],
    ['a material without an id', { type: 'leaf', tabs: [{ kind: 'material' }] }, null],
    ['anything else', [1, 2], null],
  ])('%s revives to nothing', (_, stored, want) => {
    expect(reviveTree(stored)).toBe(want);
  });

  test('sizes that are not all numbers give equal shares; a stored col stays col', () => {
    const t = reviveTree({ type: 'split', dir: 'col', sizes: ['a', 1], children: [{ type: 'leaf', tabs: [{ kind: 'script' }] }, { type: 'leaf', tabs: [{ kind: 'cast' }], active: 9 }] });
    expect(t).toMatchObject({ type: 'split', dir: 'col', sizes: [0.5, 0.5] });
    expect((t as Extract<PaneNode, { type: 'split' }>).children[1]).toMatchObject({ active: 0 });
  });

  test('the older layout migrates; the current key wins; anything unreadable is the default', () => {
    const legacy = { split: true, surface: 'cast', ratio: 2 };
    const t = loadTree(memory({ [LEGACY_PANES_KEY + '/p']: JSON.stringify(legacy) }), '/p');
    expect(t).toMatchObject({ type: 'split', dir: 'row', sizes: [0.6, 0.4] });
    expect(allSurfaces(t).map((s) => s.kind)).toEqual(['script', 'cast']);
    expect(fromLegacyLayout({ split: 'yes' })).toBeNull();
    const current = loadTree(memory({ [PANES_KEY + '/p']: JSON.stringify({ type: 'leaf', tabs: [{ kind: 'cast' }] }), [LEGACY_PANES_KEY + '/p']: JSON.stringify(legacy) }), '/p');
    expect(allSurfaces(current).map((s) => s.kind)).toEqual(['cast']);
    expect(allSurfaces(loadTree(memory({ [PANES_KEY + '/p']: '{' }), '/p')).map((s) => s.kind)).toEqual(['script']);
    expect(allSurfaces(loadTree(memory({}), null)).map((s) => s.kind)).toEqual(['script']);
  });
});
