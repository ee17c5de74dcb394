// The rail over the workspace record: its rows, its scenes and every change handed to the
// workspace's binder operations; a file sent to the bin comes with Undo where its bytes were kept.
import { useMemo } from 'react';
import type { ScenePageMap } from '../../layout';
import { useSystemWords } from '../../ui/kit-context';
import { useToast } from '../../ui/toast/ToastHost';
import type { BinderItem } from '../../workspace/binder-tree';
import { headingOf, pageSpan, scenePagesOf } from '../parts/scene-words';
import type { Workspace } from '../workspace/types';
import { Binder, type BinderProps, type NewKind } from './Binder';
import type { BinderScene } from './rows';

export interface BinderRailProps {
  ws: Workspace;
  /** Opening a file row; the workspace's own selection without it. */
  onSelect?(item: BinderItem): void;
  /** The window has a layer up: the rail takes no input. */
  inert?: boolean;
  scenePages?: ScenePageMap | null;
  caretScene?: number | null;
  onOpenScene?(ordinal: number): void;
  onOpenInNewPane?(item: BinderItem): void;
  onImport?(parentId: string | null): void;
  onImportFiles?(files: File[], parentId: string | null): void;
}

export function BinderRail({ ws, onSelect, inert, scenePages, caretScene, onOpenScene, onOpenInNewPane, onImport, onImportFiles }: BinderRailProps) {
  const toast = useToast();
  const system = useSystemWords();
  const scenes = useMemo<BinderScene[]>(
    () =>
      ws.cards.map((c) => {
        const pages = scenePagesOf(scenePages, c.anchor.ordinal);
        return { id: c.id, ordinal: c.anchor.ordinal, label: headingOf(c), color: c.card.color, pages: pages ? pageSpan(pages) : null };
      }),
    [ws.cards, scenePages],
  );
  const missingIds = useMemo(() => new Set(ws.missingItems.map((m) => m.id)), [ws.missingItems]);

  const onNew = (kind: NewKind, parentId: string | null, atIndex: number) => {
    if (kind === 'document') void ws.createMaterial(parentId, 'document', 'Untitled', atIndex, { name: false });
    else if (kind === 'character') void ws.createMaterial(parentId, 'character', 'New Character', atIndex, { name: true });
    else if (kind === 'script') void ws.createScript(parentId, 'Untitled Script', atIndex);
    else void ws.createFolder(parentId, 'New Folder', atIndex);
  };

  const onDelete = async (id: string) => {
    const result = await ws.remove(id);
    if (!result) return;
    toast({
      kind: 'trash',
      title: `\u201c${result.title}\u201d moved to ${system.theTrash}`,
      detail: result.undo ? `It's in ${system.theTrash} if you need it later.` : `It's in ${system.theTrash}; put it back from there if you need it.`,
      ...(result.undo ? { action: { label: 'Undo', run: () => void result.undo!() } } : {}),
    });
  };

  const props: BinderProps = {
    binder: ws.binder,
    activeId: ws.activeId,
    playTitle: ws.playTitle,
    readOnly: ws.readOnly,
    justCreated: ws.justCreated,
    onConsumeCreated: ws.consumeCreated,
    onSelect: onSelect ?? ((item) => void ws.selectItem(item)),
    onReorder: (id, toIndex) => void ws.reorder(id, toIndex),
    onMove: (id, parentId, atIndex) => void ws.moveTo(id, parentId, atIndex),
    onRename: (id, title) => void ws.renameTo(id, title),
    onDelete: (id) => void onDelete(id),
    onDuplicate: (id) => void ws.duplicate(id),
    ...(ws.canReveal ? { onReveal: (id: string) => void ws.revealItem(id) } : {}),
    ...(onOpenInNewPane ? { onOpenInNewPane } : {}),
    onNew,
    ...(onImport ? { onImport } : {}),
    ...(onImportFiles ? { onImportFiles } : {}),
    scenes,
    caretScene: caretScene ?? null,
    ...(onOpenScene ? { onOpenScene } : {}),
    ...(!ws.readOnly ? { onSetSceneColor: (sceneId: string, color) => void ws.setCard(sceneId, { color }) } : {}),
    newlyFiled: ws.newlyFiled,
    missingIds,
    onAcknowledgeFiled: ws.acknowledgeFiled,
  };
  return <Binder {...props} {...(inert ? { inert } : {})} />;
}
