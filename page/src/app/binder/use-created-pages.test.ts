import { describe, expect, it, vi } from 'vitest';
import type { BinderItem } from '../../workspace/binder-tree';
import { handleCreated } from './use-created-pages';

const DOC: BinderItem = { id: 'D', type: 'document', path: 'Notes/Untitled.md' };
const FOLDER: BinderItem = { id: 'F', type: 'folder', path: 'New Folder', children: [] };

describe('opening what was just made', () => {
  it.each([
    ['a document, not named first: opened, its page asked for, consumed', DOC, false, [['D']], [['D']], 1],
    ['a script named first: opened, its page left to the binder', { ...DOC, type: 'script' as const }, true, [['D']], [], 0],
    ['a folder: nothing to open', FOLDER, true, [], [], 0],
  ])('%s', (_n, item, name, opened, focused, consumed) => {
    const ws = { justCreated: { id: item.id, name }, binder: [item], consumeCreated: vi.fn() };
    const open = vi.fn();
    const focus = vi.fn();
    const handled = { id: null };
    handleCreated(ws, handled, (i) => open(i.id), focus);
    handleCreated(ws, handled, (i) => open(i.id), focus);
    expect([open.mock.calls, focus.mock.calls, ws.consumeCreated.mock.calls.length]).toEqual([opened, focused, consumed]);
  });

  it('waits for the binder to hold the new item', () => {
    const open = vi.fn();
    const handled = { id: null };
    const ws = { justCreated: { id: 'D', name: false }, binder: [] as BinderItem[], consumeCreated: vi.fn() };
    handleCreated(ws, handled, open, () => undefined);
    expect(open).not.toHaveBeenCalled();
    handleCreated({ ...ws, binder: [DOC] }, handled, open, () => undefined);
    expect(open).toHaveBeenCalledTimes(1);
  });
});
