// Between the pane tree and the workspace: tab labels, which binder items may be tabs, pruning
// and reading material tabs, moving the one editor into the pane that shows the script,
// measuring the room the panes have, and what a closing tab or pane releases.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { announce } from '../../ui/announce/announce';
import { useToast } from '../../ui/toast/ToastHost';
import { requestPageFocus } from '../../ui/focus/page-focus-dom';
import { usePanes } from './panes/use-panes';
import { fitsIn, paneNeed, panesWithoutRoom, type PaneBox } from './panes/room';
import { allSurfaces, findLeaf, findNode, leaves, sameSurface, surfaceKey, viewPageId, type Direction, type DropZone, type PaneNode, type Surface } from './panes/tree';
import type { SwitcherView } from './keyboard/shortcuts';
import { titleOf, type BinderItem } from '../../workspace/binder-tree';
import type { Workspace } from '../workspace/types';
import type { TabDrag } from './PaneTree';

export const ADDABLE: readonly { surface: Surface; label: string }[] = [
  { surface: { kind: 'script' }, label: 'Script' },
  { surface: { kind: 'corkboard' }, label: 'Board' },
  { surface: { kind: 'outliner' }, label: 'Outline' },
  { surface: { kind: 'cast' }, label: 'Cast' },
  { surface: { kind: 'changes' }, label: 'Changes' },
  { surface: { kind: 'comments' }, label: 'Comments' },
];

const KIND_LABELS: Record<string, string> = { corkboard: 'Board', outliner: 'Outline', cast: 'Cast', changes: 'Changes', comments: 'Comments' };

function flatten(items: readonly BinderItem[]): BinderItem[] {
  return items.flatMap((i) => [i, ...flatten(i.children ?? [])]);
}

export function materialIds(binder: readonly BinderItem[]): Set<string> {
  return new Set(flatten(binder).filter((i) => i.type !== 'folder' && i.type !== 'script').map((i) => i.id));
}

export function labelFor(surface: Surface, scriptTitle: string, binder: readonly BinderItem[]): string {
  if (surface.kind === 'script') return scriptTitle || 'Script';
  if (surface.kind === 'material') {
    const item = flatten(binder).find((i) => i.id === surface.id);
    return item ? titleOf(item) : 'Sheet';
  }
  return KIND_LABELS[surface.kind] ?? surface.kind;
}

export function useWorkspacePanes(ws: Workspace) {
  const panes = usePanes(ws.mode === 'workspace' ? ws.root : null);
  const toast = useToast();
  const { tree, focusedLeaf } = panes;
  const [box, setBox] = useState<PaneBox | null>(null);
  const paneRoot = useRef<HTMLElement | null>(null);
  const scriptSlot = useRef<HTMLElement | null>(null);
  const scriptScroller = useRef<HTMLElement | null>(null);
  const editorPark = useRef<HTMLDivElement | null>(null);
  const label = useCallback((s: Surface) => labelFor(s, ws.scriptTitle, ws.binder), [ws.scriptTitle, ws.binder]);

  const hidden = useMemo(() => (box ? panesWithoutRoom(tree, box, focusedLeaf) : new Set<string>()), [tree, box, focusedLeaf]);

  panes.room.current = {
    fits: (next: PaneNode) => !box || fitsIn(paneNeed(next), box),
    refuse: () => toast({ kind: 'plain', title: 'No room for another pane', detail: 'Make the window larger, or close a pane first.' }),
  };

  // The room the main area has, re-measured on every resize.
  const [rootEl, setRootEl] = useState<HTMLElement | null>(null);
  const setPaneRoot = useCallback((el: HTMLElement | null) => {
    paneRoot.current = el;
    setRootEl(el);
  }, []);
  useLayoutEffect(() => {
    if (!rootEl) {
      setBox(null);
      return;
    }
    const measure = () => {
      const r = rootEl.getBoundingClientRect();
      setBox((b) => (b && Math.abs(b.width - r.width) < 0.5 && Math.abs(b.height - r.height) < 0.5 ? b : { width: r.width, height: r.height }));
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(rootEl);
    window.addEventListener('resize', measure);
    return () => {
      ro.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [rootEl]);

  const drawnLeaves = leaves(tree).filter((l) => !hidden.has(l.id));
  const visibleSurfaces = drawnLeaves.map((l) => l.tabs[l.active]).filter((s): s is Surface => !!s);
  const scriptVisible = ws.mode === 'workspace' && visibleSurfaces.some((s) => s.kind === 'script');

  // Pruning waits for the binder to change after the play's layout arrived.
  const binderAtRoot = useRef<{ root: string | null; binder: readonly BinderItem[] }>({ root: null, binder: [] });
  useEffect(() => {
    const seen = binderAtRoot.current;
    if (seen.root !== ws.root) {
      binderAtRoot.current = { root: ws.root, binder: ws.binder };
      return;
    }
    if (seen.binder === ws.binder) return;
    binderAtRoot.current = { root: ws.root, binder: ws.binder };
    panes.prune(materialIds(ws.binder));
  }, [ws.root, ws.binder, panes]);

  // A restored material tab that is active gets its buffer read, once: a read that fails is said, not retried.
  const asked = useRef<{ root: string | null; ids: Set<string> }>({ root: null, ids: new Set() });
  useEffect(() => {
    if (asked.current.root !== ws.root) asked.current = { root: ws.root, ids: new Set() };
    const items = flatten(ws.binder);
    for (const l of leaves(tree)) {
      const s = l.tabs[l.active];
      if (s?.kind !== 'material' || ws.openMaterials.has(s.id) || asked.current.ids.has(s.id)) continue;
      const item = items.find((i) => i.id === s.id);
      if (!item) continue;
      asked.current.ids.add(s.id);
      void ws.selectItem(item);
    }
  }, [tree, ws.binder, ws.openMaterials, ws]);

  // The one editor goes where the script is shown, else back to its parking place. Parked, it
  // takes the keyboard with it; when the script comes back to a keyboard left on nothing, the
  // caret comes back too, so the next key is typed, not dropped.
  const wasShown = useRef(false);
  useLayoutEffect(() => {
    const host = ws.editorHost;
    if (!host) return;
    const slot = scriptVisible ? scriptSlot.current : null;
    const place = slot ?? editorPark.current;
    if (place && host.parentElement !== place) place.append(host);
    const cameBack = !!slot && !wasShown.current;
    wasShown.current = !!slot;
    if (cameBack && keyboardStranded(editorPark.current)) ws.editor?.focus();
  });
  useEffect(
    () => () => {
      if (editorPark.current && ws.editorHost) editorPark.current.append(ws.editorHost);
    },
    [ws.editorHost],
  );
  const setScriptSlot = useCallback((el: HTMLElement | null) => {
    scriptSlot.current = el;
    scriptScroller.current = el?.closest<HTMLElement>('.pane__body') ?? null;
    if (el && ws.editorHost && el.firstChild !== ws.editorHost) el.append(ws.editorHost);
  }, [ws.editorHost]);

  // Said aloud, since nothing takes focus when a window is resized; a drawing must hold a moment
  // first, so a rail folding away in the same resize does not say a pane went and came back.
  const settled = useRef<{ drawn: Map<string, string>; hidden: Set<string> } | null>(null);
  useEffect(() => {
    const now = { drawn: new Map(drawnLeaves.map((l) => [l.id, l.tabs[l.active] ? label(l.tabs[l.active]!) : ''])), hidden: new Set(hidden) };
    if (!settled.current) {
      settled.current = now;
      return;
    }
    const timer = setTimeout(() => {
      const prev = settled.current!;
      settled.current = now;
      const lost = [...now.hidden].filter((id) => prev.drawn.has(id));
      if (lost.length) {
        announce(`No room for ${lost.map((id) => prev.drawn.get(id) ?? labelOfLeaf(tree, id, label)).join(', ')}. Hidden until there is.`);
        return;
      }
      const back = [...prev.hidden].filter((id) => now.drawn.has(id));
      if (back.length) announce(`${back.map((id) => now.drawn.get(id)).join(', ')} back.`);
    }, 150);
    return () => clearTimeout(timer);
  }, [tree, hidden]);

  const afterClose = useRef(false);
  useEffect(() => {
    if (!afterClose.current) return;
    afterClose.current = false;
    const at = document.activeElement;
    if (!at || at === document.body || !at.isConnected) playLandingFocus();
  }, [tree]);

  const onCloseTab = useCallback(
    (leafId: string, index: number) => {
      const l = findLeaf(tree, leafId);
      const tab = l?.tabs[index];
      if (!l || !tab) return;
      afterClose.current = l.tabs.length === 1;
      panes.close(leafId, index);
      if (tab.kind === 'material') {
        const rest = allSurfaces(tree).filter((s) => sameSurface(s, tab)).length - 1;
        if (rest <= 0) ws.closeMaterial(tab.id);
      }
    },
    [tree, panes, ws],
  );

  const onClosePane = useCallback(
    (nodeId: string, heirId?: string) => {
      const node = findNode(tree, nodeId);
      if (!node || node.id === tree.id) return;
      const closed = leaves(node);
      panes.closePane(nodeId, heirId);
      const closedIds = new Set(closed.map((l) => l.id));
      const rest = leaves(tree).filter((l) => !closedIds.has(l.id)).flatMap((l) => l.tabs);
      for (const l of closed)
        for (const s of l.tabs) if (s.kind === 'material' && !rest.some((r) => sameSurface(r, s))) ws.closeMaterial(s.id);
      afterClose.current = true;
      announce(`Closed ${closed.map((l) => (l.tabs[l.active] ? label(l.tabs[l.active]!) : '')).join(', ')}.`);
    },
    [tree, panes, ws, label],
  );

  const focusedOrFirst = () => (focusedLeaf && findLeaf(tree, focusedLeaf) ? focusedLeaf : leaves(tree)[0]?.id ?? null);

  const addableFor = useCallback(
    (leafId: string) => {
      const l = findLeaf(tree, leafId);
      return ADDABLE.filter((a) => !l?.tabs.some((t) => sameSurface(t, a.surface)));
    },
    [tree],
  );

  const activeOfFocused = (() => {
    const l = findLeaf(tree, focusedOrFirst() ?? '');
    return l?.tabs[l.active] ?? null;
  })();
  const switcherView: SwitcherView | null =
    activeOfFocused && ['script', 'corkboard', 'outliner', 'cast', 'changes'].includes(activeOfFocused.kind) ? (activeOfFocused.kind as SwitcherView) : null;

  // Back where the writer was in that view, or in the script with the caret where it stood.
  const keysTo = (s: Surface) => {
    const script = s.kind === 'script' ? flatten(ws.binder).find((i) => i.type === 'script' && i.path === ws.scriptPath) : undefined;
    const page = script?.id ?? viewPageId(s);
    if (page) requestPageFocus(page, true);
  };

  const openMaterialTab = useCallback(
    (item: BinderItem) => {
      void ws.selectItem(item);
      panes.open({ kind: 'material', id: item.id });
    },
    [ws, panes],
  );

  return {
    panes,
    tree,
    hiddenPanes: hidden,
    visibleSurfaces,
    scriptVisible,
    labelFor: label,
    toolbarAddable: addableFor(focusedOrFirst() ?? ''),
    addableFor,
    switcherView,
    editorParkRef: editorPark,
    scriptScrollerRef: scriptScroller,
    setScriptSlot,
    paneRootRef: paneRoot,
    setPaneRoot,
    openMaterialTab,
    onActivateTab(leafId: string, index: number) {
      panes.activate(leafId, index);
      const s = findLeaf(tree, leafId)?.tabs[index];
      if (!s) return;
      if (s.kind === 'material') {
        const item = flatten(ws.binder).find((i) => i.id === s.id);
        if (item && !ws.openMaterials.has(s.id)) ws.selectItem(item);
        // The writer went to that page: the keys go there once it is drawn, not to the tab.
        requestPageFocus(s.id, true);
      } else if (s.kind !== 'comments') {
        ws.setView(s.kind === 'script' ? 'editor' : s.kind);
        keysTo(s);
      }
    },
    /** The writer's own switch of the focused pane: the keyboard follows it into the view. */
    showView(s: Surface) {
      panes.show(s);
      keysTo(s);
    },
    onCloseTab,
    onClosePane,
    closeFocusedPane() {
      const id = focusedOrFirst();
      if (id) onClosePane(id);
    },
    onSelectBinderItem(item: BinderItem) {
      if (item.type === 'script') {
        ws.selectItem(item);
        panes.open({ kind: 'script' });
      } else openMaterialTab(item);
    },
    onDropBinderItem(itemId: string, leafId: string, zone: DropZone) {
      const item = flatten(ws.binder).find((i) => i.id === itemId);
      if (!item || item.type === 'folder') return;
      ws.selectItem(item);
      panes.dropSurface(item.type === 'script' ? { kind: 'script' } : { kind: 'material', id: item.id }, leafId, zone);
    },
    onDropTab: (drag: TabDrag, leafId: string, zone: DropZone) => panes.dropTab(drag, leafId, zone),
    splitFocused(dir: Direction) {
      const id = focusedOrFirst();
      if (!id) return;
      const shown = new Set(visibleSurfaces.map(surfaceKey));
      const pick = ADDABLE.find((a) => !shown.has(surfaceKey(a.surface)))?.surface ?? { kind: 'corkboard' };
      panes.splitWith(id, dir, pick);
    },
  };
}

function labelOfLeaf(tree: PaneNode, id: string, label: (s: Surface) => string): string {
  const l = findLeaf(tree, id);
  const s = l?.tabs[l.active];
  return s ? label(s) : '';
}

/** Focus on nothing, on an element gone, or on something hidden away in `park`. */
export function keyboardStranded(park: HTMLElement | null): boolean {
  const at = document.activeElement;
  return !at || at === document.body || !at.isConnected || (!!park && park.contains(at));
}

/** Where the keyboard lands in the open play: the editor of the focused pane, else its first control. */
export function playLandingFocus(): boolean {
  const main = document.querySelector<HTMLElement>('main.paneroot');
  const pane = main?.querySelector<HTMLElement>('.pane.is-focused') ?? main?.querySelector<HTMLElement>('.pane');
  if (!pane) return false;
  const editor = pane.querySelector<HTMLElement>('[contenteditable="true"]');
  const target = editor ?? pane.querySelector<HTMLElement>('button, [tabindex="0"], input, textarea');
  target?.focus({ preventScroll: true });
  return !!target;
}
