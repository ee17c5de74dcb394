// Opening what was just made: the new item's page is opened (a folder has none), and when it is
// not to be named first in the binder, the cursor goes to that page once it is ready.
import { useEffect, useRef } from 'react';
import { requestPageFocus } from '../../ui/focus/page-focus-dom';
import { findItem, type BinderItem } from '../../workspace/binder-tree';
import type { Workspace } from '../workspace/types';

type Made = Pick<Workspace, 'justCreated' | 'binder' | 'consumeCreated'>;

export function handleCreated(ws: Made, handled: { id: string | null }, open: (item: BinderItem) => void, focus: (id: string) => void = requestPageFocus): void {
  const made = ws.justCreated;
  if (!made || made.id === handled.id) return;
  // The binder may arrive a render after the id: tried again then.
  const item = findItem(ws.binder, made.id)?.item;
  if (!item) return;
  handled.id = made.id;
  if (item.type !== 'folder') open(item);
  // An item named first asks for its page itself, when the name is done.
  if (made.name) return;
  focus(made.id);
  ws.consumeCreated();
}

export function useCreatedPages(ws: Made, open: (item: BinderItem) => void): void {
  const handled = useRef<{ id: string | null }>({ id: null });
  const opener = useRef(open);
  opener.current = open;
  useEffect(() => handleCreated(ws, handled.current, (item) => opener.current(item)), [ws, ws.justCreated, ws.binder]);
}
