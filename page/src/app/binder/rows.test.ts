import { describe, expect, it } from 'vitest';
import type { BinderItem } from '../../workspace/binder-tree';
import { chordMove, createTarget, dropWhere, readCollapsed, typeAheadTarget, visibleRows, writeCollapsed, type Row } from './rows';

const BINDER: BinderItem[] = [
  { id: 'S', type: 'script', path: 'Play.fountain' },
  {
    id: 'F1',
    type: 'folder',
    path: 'Characters',
    children: [
      { id: 'J', type: 'character', path: 'Characters/Jonah.md' },
      { id: 'JO', type: 'character', path: 'Characters/Joanna.md' },
      { id: 'A', type: 'character', path: 'Characters/Jack.md' },
    ],
  },
  { id: 'F2', type: 'folder', path: 'Drafts', children: [] },
  { id: 'N', type: 'document', path: 'Notes.md' },
];

const keys = (rows: Row[]) => rows.map((r) => r.key);

describe('the visible rows', () => {
  it('lists the tree depth first, an empty folder with its Empty row, the open script with its scenes', () => {
    const scenes = [{ id: 'c1', ordinal: 0, label: 'Jetty', color: 'cream', pages: '1' }];
    const rows = visibleRows({ binder: BINDER, collapsed: new Set(['F1']), filter: '', activeId: 'S', scenes });
    expect(keys(rows)).toEqual(['S', 'scene:c1', 'F1', 'F2', 'empty:F2', 'N']);
    expect(rows.map((r) => r.depth)).toEqual([0, 1, 0, 0, 1, 0]);
  });

  it('while filtering shows a match inside a closed folder with the folder open', () => {
    const rows = visibleRows({ binder: BINDER, collapsed: new Set(['F1']), filter: 'joan', activeId: null, scenes: [] });
    expect(keys(rows)).toEqual(['F1', 'JO']);
  });
});

describe('where things go', () => {
  it.each([
    [false, 9, 'before'],
    [false, 11, 'after'],
    [true, 5, 'before'],
    [true, 10, 'inside'],
    [true, 15, 'after'],
  ] as const)('a drop on a %s row at y %i of 20 lands %s', (folder, y, where) => {
    expect(dropWhere(folder, y, 20)).toBe(where);
  });

  it.each([
    ['a folder', 'F1', { parentId: 'F1', atIndex: 3 }],
    ['a file in a folder', 'J', { parentId: 'F1', atIndex: 1 }],
    ['a file at the top', 'S', { parentId: null, atIndex: 1 }],
    ['no cursor', null, { parentId: null, atIndex: 4 }],
  ])('a new thing with the cursor on %s', (_n, cursor, target) => {
    expect(createTarget(BINDER, cursor)).toEqual(target);
  });
});

describe('move chords', () => {
  it.each([
    ['up', 'JO', { parentId: 'F1', atIndex: 0 }, 'Moved up'],
    ['down', 'J', { parentId: 'F1', atIndex: 1 }, 'Moved down'],
    ['left', 'J', { parentId: null, atIndex: 2 }, 'Moved out of the folder'],
    ['right', 'N', { parentId: 'F2', atIndex: 0 }, 'Moved into Drafts'],
  ] as const)('%s on %s', (direction, id, plan, words) => {
    expect(chordMove(BINDER, id, direction)).toEqual({ plan, words });
  });

  it.each([
    ['right below a file', 'F1', 'right'],
    ['up at the top', 'S', 'up'],
    ['left at the top level', 'N', 'left'],
  ] as const)('files nothing %s', (_n, id, direction) => {
    expect(chordMove(BINDER, id, direction)).toBeNull();
  });
});

describe('type-ahead', () => {
  const rows = visibleRows({ binder: BINDER, collapsed: new Set(), filter: '', activeId: null, scenes: [] });
  it('moves on with the same letter and stays for a longer buffer', () => {
    const first = typeAheadTarget(rows, 'S', 'j');
    expect(first).toBe('J');
    expect(typeAheadTarget(rows, first, 'j')).toBe('JO');
    expect(typeAheadTarget(rows, 'J', 'jo')).toBe('J');
    expect(typeAheadTarget(rows, 'N', 'ja')).toBe('A');
    expect(typeAheadTarget(rows, 'S', 'zz')).toBeNull();
  });
});

describe('closed folders', () => {
  it('round-trips per play, anything unreadable meaning none', () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    writeCollapsed(storage, 'Tide', new Set(['F1']));
    expect(store.get('vorlandine.binder.expanded:Tide')).toBe('["F1"]');
    expect([...readCollapsed(storage, 'Tide')]).toEqual(['F1']);
    store.set('vorlandine.binder.expanded:Tide', '{nope');
    expect(readCollapsed(storage, 'Tide').size).toBe(0);
    expect(readCollapsed(null, 'Other').size).toBe(0);
  });
});
