import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  ancestorsOf,
  dropPlan,
  filterBinder,
  findItem,
  flatten,
  insert,
  isAncestor,
  move,
  removeItem,
  reorder,
  type BinderItem,
} from './binder-tree';

const file = (id: string, path = `${id}.md`): BinderItem => ({ id, type: 'document', path });
const script = (id: string, path = `${id}.fountain`): BinderItem => ({ id, type: 'script', path });
const folder = (id: string, children: BinderItem[], path = id): BinderItem => ({ id, type: 'folder', path, children });
const ids = (list: readonly BinderItem[]) => list.map((i) => i.id);

describe('dropPlan', () => {
  const abc = [file('A'), file('B'), file('C')];
  it.each([
    ['A', 'B', 'after', { parentId: null, atIndex: 1 }],
    ['A', 'B', 'before', null],
    ['C', 'A', 'before', { parentId: null, atIndex: 0 }],
    ['B', null, 'after', { parentId: null, atIndex: 3 }],
    ['C', null, 'after', null],
    ['A', 'A', 'after', null],
    ['A', 'B', 'inside', null],
  ] as const)('drops %s on %s %s', (drag, target, where, plan) => {
    expect(dropPlan(abc, drag, target, where)).toEqual(plan);
  });

  const tree = [folder('F', [file('x'), file('y')]), folder('G', [folder('H', []), file('z')]), script('S')];
  it('never drops a folder into itself or a script', () => {
    expect(dropPlan(tree, 'G', 'H', 'inside')).toBeNull();
    expect(dropPlan(tree, 'G', 'z', 'before')).toBeNull();
    expect(dropPlan(tree, 'x', 'S', 'inside')).toBeNull();
  });
  it('moves a folder child to its end, and refuses the last one', () => {
    expect(dropPlan(tree, 'y', 'F', 'inside')).toBeNull();
    expect(dropPlan(tree, 'x', 'F', 'inside')).toEqual({ parentId: 'F', atIndex: 2 });
  });
});

describe('tree operations', () => {
  const abc = [file('A'), file('B'), file('C')];
  it('clamps a reorder', () => {
    expect(ids(reorder(abc, 'A', 99))).toEqual(['B', 'C', 'A']);
    expect(ids(reorder(abc, 'C', -5))).toEqual(['C', 'A', 'B']);
  });
  it('leaves the tree alone for unknown parents and impossible moves', () => {
    const tree = [folder('F', [folder('G', [])]), file('A')];
    expect(insert(tree, 'nope', file('N'), 0)).toBe(tree);
    expect(move(tree, 'F', 'G', 0)).toBe(tree);
    expect(move(tree, 'F', 'A', 0)).toBe(tree);
    expect(ids(flatten(move(tree, 'A', 'G', 0)))).toEqual(['F', 'G', 'A']);
  });
  it('filters by title, keeping a hit with its folders', () => {
    const tree = [
      folder('t', [file('n1', 'Act Two/Scene.md')], 'Act Two'),
      folder('d', [script('a1', 'Drafts/Act One.fountain'), file('n2', 'Drafts/Notes.md')], 'Drafts'),
    ];
    const out = filterBinder(tree, ' act ');
    expect(out[0]).toBe(tree[0]);
    expect(ids(out[1]!.children!)).toEqual(['a1']);
  });
  it('names ancestors outermost first', () => {
    const tree = [folder('o', [folder('i', [file('x')])]), file('r')];
    expect(ancestorsOf(tree, 'r')).toEqual([]);
    expect(ancestorsOf(tree, 'x')).toEqual(['o', 'i']);
    expect(isAncestor(tree, 'o', 'x')).toBe(true);
    expect(isAncestor(tree, 'x', 'o')).toBe(false);
  });
});

// Any sequence of operations keeps every item exactly once and never changes the tree it was given.
describe('tree operations, any sequence', () => {
  const start = (): BinderItem[] => [
    folder('F1', [file('a'), folder('F2', [file('b')])]),
    script('s'),
    folder('F3', []),
    file('c'),
  ];
  const idArb = fc.constantFrom('F1', 'F2', 'F3', 'a', 'b', 'c', 's', 'zz');
  const parentArb = fc.constantFrom<string | null>(null, 'F1', 'F2', 'F3', 'a', 'zz');
  const op = fc.oneof(
    fc.record({ kind: fc.constant('reorder' as const), id: idArb, to: fc.integer({ min: -3, max: 9 }) }),
    fc.record({ kind: fc.constant('move' as const), id: idArb, parent: parentArb, to: fc.integer({ min: -3, max: 9 }) }),
    fc.record({
      kind: fc.constant('drop' as const),
      id: idArb,
      target: fc.option(idArb, { nil: null }),
      where: fc.constantFrom('before' as const, 'after' as const, 'inside' as const),
    }),
  );
  it('keeps every id exactly once', () => {
    fc.assert(
      fc.property(fc.array(op, { maxLength: 25 }), (ops) => {
        let tree = start();
        for (const o of ops) {
          const before = JSON.stringify(tree);
          const given = tree;
          if (o.kind === 'reorder') tree = reorder(tree, o.id, o.to);
          else if (o.kind === 'move') tree = move(tree, o.id, o.parent, o.to);
          else {
            const plan = dropPlan(tree, o.id, o.target, o.where);
            if (plan) {
              const at = findItem(tree, o.id)!;
              tree = at.parentId === plan.parentId ? reorder(tree, o.id, plan.atIndex) : move(tree, o.id, plan.parentId, plan.atIndex);
              // A plan is never a no-op.
              expect(JSON.stringify(tree)).not.toBe(before);
            }
          }
          expect(JSON.stringify(given)).toBe(before);
          const all = ids(flatten(tree)).sort();
          expect(all).toEqual(['F1', 'F2', 'F3', 'a', 'b', 'c', 's']);
          for (const i of flatten(tree)) if (i.type !== 'folder') expect(i.children).toBeUndefined();
        }
      }),
    );
  });
  it('removes exactly the subtree', () => {
    fc.assert(
      fc.property(idArb, (id) => {
        const tree = start();
        const { binder, removed } = removeItem(tree, id);
        const gone = removed ? ids(flatten([removed])) : [];
        expect([...ids(flatten(binder)), ...gone].sort()).toEqual(ids(flatten(tree)).sort());
      }),
    );
  });
});
