import { describe, expect, test, vi } from 'vitest';
import type { LedgerEntry } from '../../review/ledger';
import type { VersionEntry } from '../../storage/records';
import { joinKey } from '../../review/timeline';
import type { BinderItem } from '../../workspace/binder-tree';
import { documentInFront, historySource, scriptRowOf, pendingChangeCount, type HistoryPort } from './changes-surface';
import { scenePendingChange } from '../parts/change-words';

const entry = (id: string, path: string, minute: number, status: LedgerEntry['status'] = 'pending'): LedgerEntry => ({
  id,
  ts: new Date(Date.UTC(2026, 0, 1, 10, minute)).toISOString(),
  kind: 'external',
  path,
  afterHash: `sha256:${id}`,
  revertable: true,
  stats: { added: 1, removed: 0 },
  note: null,
  status,
});

describe('the count on the Changes segment', () => {
  const none = () => false;
  test.each([
    ['nothing pending', [entry('a', 'play.fountain', 0, 'kept')], undefined, [], 0],
    ['three saves to one file in one burst', [entry('a', 'play.fountain', 0), entry('b', 'play.fountain', 5), entry('c', 'play.fountain', 9)], undefined, [], 1],
    ['two files changed', [entry('a', 'play.fountain', 0), entry('b', 'notes.md', 1)], undefined, [], 2],
    ['a burst broken where the second began from other words', [entry('a', 'play.fountain', 0), entry('b', 'play.fountain', 5)], new Map([[joinKey('a', 'b'), false]]), [], 2],
    ['seen changes are not counted beside a pending one', [entry('a', 'play.fountain', 0, 'kept'), entry('b', 'notes.md', 50)], undefined, [], 1],
    ['copies not seen are counted once each', [], undefined, ['copy1', 'copy2', 'copy2'], 2],
  ])('%s', (_what, ledger, joins, copies, count) => {
    expect(pendingChangeCount(ledger, joins, copies, none)).toBe(count);
  });

  test('a copy already seen is not counted', () => {
    expect(pendingChangeCount([], undefined, ['copy1', 'copy2'], (id) => id === 'copy1')).toBe(1);
  });
});

describe('a pending change in the caret’s scene', () => {
  const now = Date.UTC(2026, 0, 1, 10, 30);
  const ledger = [entry('n', 'notes.md', 1), entry('k', 'play.fountain', 2, 'kept'), entry('b', 'Play.fountain', 20), entry('a', 'play.fountain', 10)];
  test.each([
    ['the caret in a changed scene: dated by the first pending change to the script', 2, 'play.fountain', { when: '20m ago' }],
    ['the caret in a scene nothing touched', 1, 'play.fountain', null],
    ['no caret scene', null, 'play.fountain', null],
    ['no script open', 2, null, null],
    ['nothing pending to this script', 2, 'other.fountain', null],
  ] as const)('%s', (_what, caret, path, said) => {
    expect(scenePendingChange(new Set([0, 2]), caret, ledger, path, now)).toEqual(said);
  });
});

describe('the document Versions… asks about', () => {
  const base = { material: null, outlineShown: false, outlineFocus: null, outlineNote: 'o1', script: 's1' } as const;
  test.each([
    ['a sheet in front', { material: 'c1', outlineShown: true, outlineFocus: 'notes' }, 'c1'],
    ['the Outline in front, last written in its notes', { outlineShown: true, outlineFocus: 'notes' }, 'o1'],
    ['the Outline in front, last on its rows', { outlineShown: true, outlineFocus: 'rows' }, 's1'],
    ['notes written in, but the Outline no longer in front', { outlineFocus: 'notes' }, 's1'],
    ['the Outline with no note yet', { outlineShown: true, outlineFocus: 'notes', outlineNote: null }, 's1'],
    ['nothing but the script', {}, 's1'],
  ] as const)('%s', (_what, over, docId) => {
    expect(documentInFront({ ...base, ...over })).toBe(docId);
  });
});

test('the script Versions… asks about is the one being edited, whatever row the binder has selected', () => {
  const row = (id: string, type: string, path: string) => ({ id, type, path, title: id, children: [] }) as never;
  const binder = [row('sheet', 'document', 'Notes/Idea.md'), row('one', 'script', 'One.fountain'), row('two', 'script', 'Two.fountain')];
  expect([scriptRowOf({ binder, scriptPath: 'Two.fountain' }), scriptRowOf({ binder, scriptPath: null }), scriptRowOf({ binder, scriptPath: 'Gone.fountain' })]).toEqual(['two', null, null]);
});

describe('the version history handed to Changes', () => {
  const binder: BinderItem[] = [
    { id: 's1', type: 'script', path: 'The Tide.fountain' },
    {
      id: 'f1',
      type: 'folder',
      path: 'Characters',
      children: [
        { id: 'c1', type: 'character', path: 'Characters/Mara.md' },
        { id: 'c2', type: 'character', path: 'Characters/Ode.md' },
      ],
    },
    { id: 'o1', type: 'outline', path: 'Outline.md' },
    { id: 'r1', type: 'reference', path: 'map.png' },
  ];
  const version = (name: string) => ({ name, ts: '2026-01-01T10:00:00.000+00:00', reason: 'save', size: 3, pinned: false });

  function port(over: Partial<HistoryPort> = {}): HistoryPort {
    return {
      binder: () => binder,
      playId: () => 'play1',
      list: async (_playId, id) => {
        if (id === 'c2') throw new Error('unreadable');
        return id === 'r1' || id === 'o1' || id === 'outline' ? [] : [version(`${id}-v1`)];
      },
      read: async (_p, id, name) => `${id}:${name}`,
      target: () => null,
      open: () => undefined,
      ...over,
    };
  }

  test('lists the scripts, sheets and the outline that have versions, by kind; a list that fails counts as none', async () => {
    const docs = await historySource(port()).load();
    expect(docs.map((d) => [d.id, d.kind, d.title, d.path])).toEqual([
      ['s1', 'script', 'The Tide', 'The Tide.fountain'],
      ['c1', 'sheet', 'Mara', 'Characters/Mara.md'],
    ]);
  });

  test('finds the outline note\u2019s versions kept under the outline\u2019s key before the note existed, and reads each where it was kept', async () => {
    const kept: Record<string, VersionEntry[]> = {
      outline: [{ ...version('early'), ts: '2026-01-01T09:00:00.000+00:00' }],
      o1: [version('o1-v1')],
    };
    const h = historySource(port({ list: async (_p, id) => kept[id] ?? [], read: async (_p, id, name) => `${id}:${name}` }));
    const docs = await h.load();
    expect(docs.map((d) => [d.id, d.versions.map((v) => v.name)])).toEqual([['o1', ['early', 'o1-v1']]]);
    expect(await Promise.all(['early', 'o1-v1'].map((name) => h.read('o1', name)))).toEqual(['outline:early', 'o1:o1-v1']);
  });

  test('with no play open it lists nothing and reads nothing', async () => {
    const h = historySource(port({ playId: () => null }));
    await expect(h.load()).resolves.toEqual([]);
    await expect(h.read('s1', 'v')).rejects.toThrow('no play open');
  });

  test('reads, restores and opens through the document with that id, as the binder holds it now', async () => {
    const restore = vi.fn(async () => true);
    const open = vi.fn();
    let items = binder;
    const h = historySource(port({ binder: () => items, target: (item) => (item.id === 'c1' ? { current: 'now', restore } : null), open }));
    await expect(h.read('c1', 'v1')).resolves.toBe('c1:v1');
    expect(h.target('s1')).toBeNull();
    await h.target('c1')!.restore('v1');
    expect(restore).toHaveBeenCalledWith('v1');
    h.open('c1');
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ id: 'c1' }));
    items = [];
    expect(h.target('c1')).toBeNull();
    h.open('c1');
    expect(open).toHaveBeenCalledTimes(1);
  });
});
