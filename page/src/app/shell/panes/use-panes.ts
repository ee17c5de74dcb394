// The pane tree of the open play as state: model operations applied and settled, the focused
// pane kept valid, the layout loaded and kept per play, and additions refused that the window
// has no room to draw.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { defaultTree, loadTree, saveTree } from './persist';
import {
  activateTab,
  closeNode,
  closeSurface,
  closeTab,
  findLeaf,
  findNode,
  focusSurface,
  leaves,
  leafWithSurface,
  moveTab,
  normalize,
  openSurface,
  pruneMissingMaterials,
  setSize,
  showSurface,
  splitLeaf,
  ZONE_SPLIT,
  hasSurface,
  type Direction,
  type DropZone,
  type Least,
  type PaneNode,
  type Surface,
} from './tree';

export interface Room {
  fits: (next: PaneNode) => boolean;
  refuse: () => void;
}

type Op = (tree: PaneNode) => PaneNode | null;

function storageOf(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function usePanes(root: string | null) {
  const [state, setState] = useState<{ tree: PaneNode; focused: string | null; root: string | null }>(() => {
    const tree = defaultTree();
    return { tree, focused: leaves(tree)[0]?.id ?? null, root: null };
  });
  const current = useRef(state);
  current.current = state;
  const room = useRef<Room>({ fits: () => true, refuse: () => undefined });
  const skipSave = useRef(false);

  // A new play's layout replaces the one shown, and that load is not written back.
  useEffect(() => {
    const tree = loadTree(storageOf(), root);
    skipSave.current = true;
    setState({ tree, focused: leaves(tree)[0]?.id ?? null, root });
  }, [root]);

  useEffect(() => {
    if (skipSave.current) {
      skipSave.current = false;
      return;
    }
    if (state.root !== root) return;
    saveTree(storageOf(), root, state.tree);
  }, [state.tree, state.root, root]);

  const settle = useCallback((next: PaneNode | null, focusOn?: (t: PaneNode) => string | null | undefined) => {
    setState((s) => {
      const settled = normalize(next) ?? defaultTree();
      const wanted = focusOn?.(settled);
      const focused =
        (wanted && findLeaf(settled, wanted) ? wanted : null) ??
        (s.focused && findLeaf(settled, s.focused) ? s.focused : null) ??
        leaves(settled)[0]?.id ??
        null;
      return { ...s, tree: settled, focused };
    });
  }, []);

  const apply = useCallback(
    (op: Op, focusOn?: (t: PaneNode) => string | null | undefined) => settle(op(current.current.tree), focusOn),
    [settle],
  );

  const applyAdding = useCallback(
    (op: Op, focusOn?: (t: PaneNode) => string | null | undefined) => {
      const tree = current.current.tree;
      const after = normalize(op(tree));
      if (after && leaves(after).length > leaves(tree).length && !room.current.fits(after)) {
        room.current.refuse();
        return;
      }
      settle(after, focusOn);
    },
    [settle],
  );

  const target = () => {
    const { tree, focused } = current.current;
    return (focused && findLeaf(tree, focused) ? focused : null) ?? leaves(tree)[0]?.id ?? null;
  };
  const holder = (s: Surface) => (t: PaneNode) => leafWithSurface(t, s)?.id;

  const api = useMemo(
    () => ({
      setFocusedLeaf: (id: string | null) => setState((s) => (s.focused === id ? s : { ...s, focused: id })),
      open(s: Surface) {
        const at = target();
        if (!at) return;
        apply((t) => openSurface(t, at, s), s.kind === 'script' ? holder(s) : undefined);
      },
      show(s: Surface) {
        const at = target();
        if (!at) return;
        apply((t) => showSurface(t, at, s), s.kind === 'script' ? holder(s) : undefined);
      },
      openInLeaf: (leafId: string, s: Surface) => apply((t) => openSurface(t, leafId, s)),
      focus: (s: Surface) => apply((t) => focusSurface(t, s), holder(s)),
      activate: (leafId: string, index: number) => apply((t) => activateTab(t, leafId, index)),
      close: (leafId: string, index: number) => apply((t) => closeTab(t, leafId, index)),
      closePane(nodeId: string, heirId?: string) {
        const heir = heirId ? findNode(current.current.tree, heirId) : null;
        const heirLeaf = heir ? leaves(heir)[0]?.id : undefined;
        apply(
          (t) => closeNode(t, nodeId, heirId),
          (t) => {
            const f = current.current.focused;
            if (f && findLeaf(t, f)) return f;
            return heirLeaf;
          },
        );
      },
      closeSurface: (s: Surface) => apply((t) => closeSurface(t, s)),
      resize: (splitId: string, index: number, fraction: number, next?: number, least?: Least) =>
        apply((t) => setSize(t, splitId, index, fraction, next, least)),
      splitWith: (leafId: string, dir: Direction, s: Surface, before?: boolean) =>
        applyAdding((t) => splitLeaf(t, leafId, dir, s, before)),
      dropTab(drag: { leafId: string; index: number }, targetId: string, zone: DropZone) {
        const tree = current.current.tree;
        const tab = findLeaf(tree, drag.leafId)?.tabs[drag.index];
        if (!tab) return;
        if (zone === 'center') {
          applyAdding((t) => moveTab(t, drag, targetId));
          return;
        }
        const { dir, before } = ZONE_SPLIT[zone];
        applyAdding((t) => {
          const out = closeTab(t, drag.leafId, drag.index);
          if (!out) return splitLeaf(t, targetId, dir, tab, before);
          const anchor = findLeaf(out, targetId)?.id ?? leaves(out)[0]!.id;
          return splitLeaf(out, anchor, dir, tab, before);
        });
      },
      dropSurface(s: Surface, leafId: string, zone: DropZone) {
        if (zone === 'center') {
          applyAdding((t) => openSurface(t, leafId, s));
          return;
        }
        const { dir, before } = ZONE_SPLIT[zone];
        applyAdding((t) => splitLeaf(t, leafId, dir, s, before));
      },
      openBeside(s: Surface, dir: Direction) {
        const tree = current.current.tree;
        if (hasSurface(tree, s)) {
          apply((t) => focusSurface(t, s), holder(s));
          return;
        }
        const at = target();
        if (!at) return;
        applyAdding((t) => splitLeaf(t, at, dir, s), () => current.current.focused);
      },
      prune: (live: ReadonlySet<string>) => apply((t) => pruneMissingMaterials(t, live)),
    }),
    [apply, applyAdding],
  );

  return { tree: state.tree, focusedLeaf: state.focused, room, ...api };
}

export type Panes = ReturnType<typeof usePanes>;
