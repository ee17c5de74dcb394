// The window's own keys and the menu bar's actions: panes, rails, sheets, scenes and zoom,
// bound at the window so they work wherever the writer is. Every key defers to an open menu,
// sheet or alert, but Ctrl+/ closing the overlay it opened.
import { saveInFormatDesigner } from '../../formats/designer/open';
import { useEffect, useRef } from 'react';
import { anyLayerOpen } from '../../../ui/layers/layer-stack';
import type { Keys } from '../../../ui/keys/chords';
import type { ClientLike } from './client-like';
import { allowWhileLayer, handleEditorAction, runUndoRedo } from './menu-actions';
import { updateIsInstalling } from '../../updates/install-lock';
import { checkForUpdatesNow } from '../../updates/update-store';
import { stepScene, VIEWS, VIEW_TO_SURFACE, type SwitcherView } from './shortcuts';
import type { Surface } from '../panes/tree';
import type { Workspace } from '../../workspace/types';
import type { ZoomMode } from '../zoom/zoom';

export type ExportRequest = { action?: 'export' | 'print'; type?: 'pdf' | 'docx' | 'odt'; sidesFor?: string };

export interface ShellActions {
  show(surface: Surface): void;
  binderVisible: boolean;
  setBinderOpen(open: boolean): void;
  inspectorVisible: boolean;
  setInspectorOpen(open: boolean): void;
  toggleComments(): void;
  splitFocused(dir: 'row' | 'col'): void;
  closeFocusedPane(): void;
  zoomBy(delta: number): void;
  zoomReset(): void;
  setZoomMode(mode: ZoomMode): void;
  openTitlePage(): void;
  openHistory(): void;
  askNewPlay(): void;
  showShortcuts: boolean;
  setShowShortcuts(on: boolean): void;
  toggleFocusMode(): void;
  openExport(request: ExportRequest): void;
  openGoToScene(): void;
  openSettings(section?: 'about' | 'updates'): void;
  openTutorials(): void;
  openFeedback(): void;
  copyDiagnostics(): void;
  /** Shows the open folder in the system's file manager. */
  reveal(): void;
  cycleRegion(direction: 1 | -1): void;
  updateInstalling: boolean;
}

export function runMenuAction(id: string, ws: Workspace, a: ShellActions): void {
  const inPlay = ws.mode === 'workspace' && !!ws.scriptPath;
  const exportUnlessRunning = (r: ExportRequest) => {
    if (!ws.exporting && inPlay) a.openExport(r);
  };
  const view = id.startsWith('view-') ? (id.slice(5) as SwitcherView) : null;
  if (view && VIEWS.includes(view)) {
    if (ws.mode === 'workspace') a.show(VIEW_TO_SURFACE[view]);
    return;
  }
  switch (id) {
    case 'import-draft':
      if (!anyLayerOpen()) window.dispatchEvent(new CustomEvent('vorlandine:import-draft'));
      return;
    case 'settings': return a.openSettings();
    case 'about': return a.openSettings('about');
    case 'check-updates':
      // The menu's word is a check now; the section shows how it goes.
      a.openSettings('updates');
      void checkForUpdatesNow();
      return;
    case 'tutorials': return a.openTutorials();
    case 'shortcuts': return a.setShowShortcuts(!a.showShortcuts);
    case 'copy-diagnostics': return a.copyDiagnostics();
    case 'report-problem': return a.openFeedback();
    case 'new-play':
      void ws.backToVault();
      a.askNewPlay();
      return;
    case 'all-plays': return void ws.backToVault();
    case 'open-vault': return void ws.openFolder();
    case 'save': return saveInFormatDesigner() ? undefined : void ws.onSaveShortcut();
    case 'reveal': return ws.mode === 'workspace' && ws.canReveal ? a.reveal() : undefined;
    case 'export-pdf': return exportUnlessRunning({ type: 'pdf' });
    case 'export-docx': return exportUnlessRunning({ type: 'docx' });
    case 'export-odt': return exportUnlessRunning({ type: 'odt' });
    case 'print': return exportUnlessRunning({ action: 'print' });
    case 'title-page': return inPlay ? a.openTitlePage() : undefined;
    case 'history': return inPlay ? a.openHistory() : undefined;
    case 'toggle-binder': return ws.mode === 'workspace' ? a.setBinderOpen(!a.binderVisible) : undefined;
    case 'toggle-inspector': return inPlay ? a.setInspectorOpen(!a.inspectorVisible) : undefined;
    case 'toggle-comments': return inPlay ? a.toggleComments() : undefined;
    case 'split-row': return inPlay ? a.splitFocused('row') : undefined;
    case 'split-col': return inPlay ? a.splitFocused('col') : undefined;
    case 'close-pane': return inPlay ? a.closeFocusedPane() : undefined;
    case 'zoom-in': return inPlay ? a.zoomBy(0.1) : undefined;
    case 'zoom-out': return inPlay ? a.zoomBy(-0.1) : undefined;
    case 'zoom-actual': return inPlay ? a.zoomReset() : undefined;
    case 'zoom-fit-width': return inPlay ? a.setZoomMode({ kind: 'fit-width' }) : undefined;
    case 'zoom-fit-page': return inPlay ? a.setZoomMode({ kind: 'fit-page' }) : undefined;
    case 'focus': return inPlay ? a.toggleFocusMode() : undefined;
    case 'find': return inPlay ? ws.openFind(false) : undefined;
    case 'find-replace': return inPlay ? ws.openFind(true) : undefined;
    case 'goto-scene': return inPlay ? a.openGoToScene() : undefined;
    case 'scene-prev':
    case 'scene-next': {
      if (!inPlay) return;
      const to = stepScene(ws.cards.map((c) => c.anchor.ordinal), ws.caretScene, id === 'scene-next');
      if (to !== null) ws.openScene(to);
      return;
    }
    default:
      return;
  }
}

/** One menu action as it arrives: deferred to layers and an installing update, the editor's first. */
export function dispatchMenuAction(id: string, ws: Workspace, a: ShellActions): void {
  if (a.updateInstalling || updateIsInstalling()) return;
  if (anyLayerOpen() && !allowWhileLayer(id, a.showShortcuts)) return;
  if (id === 'undo' || id === 'redo') return runUndoRedo(ws.editor, id);
  if (id === 'cut' || id === 'copy' || id === 'paste' || id === 'select-all') return;
  if (handleEditorAction(ws.editor, id)) return;
  runMenuAction(id, ws, a);
}

/**
 * Listens to the menu bar once for the window's life; `handle` is read when an item arrives, so
 * no item is lost while what it acts on changes.
 */
export function useMenuActions(client: ClientLike, handle: (id: string) => void): void {
  const current = useRef(handle);
  current.current = handle;
  useEffect(() => {
    let stop: (() => void) | null = null;
    let mounted = true;
    client
      .listen<string>('menu://action', (id) => {
        if (typeof id === 'string') current.current(id);
      })
      .then(
        (unlisten) => {
          if (mounted) stop = unlisten;
          else unlisten();
        },
        () => undefined,
      );
    // The development host's stand-in for the menu bar.
    const fixture = (e: Event) => {
      const id = (e as CustomEvent<unknown>).detail;
      if (typeof id === 'string') current.current(id);
    };
    window.addEventListener('vorlandine:fixture-menu', fixture);
    return () => {
      mounted = false;
      stop?.();
      window.removeEventListener('vorlandine:fixture-menu', fixture);
    };
  }, [client]);
}

export function useShellCommands(client: ClientLike, keys: Keys, ws: Workspace, actions: ShellActions): void {
  const live = useRef({ ws, actions, keys });
  live.current = { ws, actions, keys };

  useMenuActions(client, (id) => dispatchMenuAction(id, live.current.ws, live.current.actions));

  useEffect(() => {
    const inPlay = () => live.current.ws.mode === 'workspace' && !!live.current.ws.scriptPath;
    const act = (e: KeyboardEvent, run: () => void) => {
      e.preventDefault();
      e.stopPropagation();
      run();
    };

    // Find: the web engine's own find would search the drawn pages, so it never gets the key.
    const onFind = (e: KeyboardEvent) => {
      const { keys: k, ws: w } = live.current;
      let replace: boolean | null = null;
      if (k.style === 'pc') {
        if (k.pressed(e, '⌘F')) replace = false;
        else if (k.pressed(e, '⌘H')) replace = true;
      } else if ((e.metaKey || e.ctrlKey) && e.key.toLowerCase() === 'f' && !(e.metaKey && e.ctrlKey)) {
        replace = e.altKey;
      }
      if (replace === null) return;
      e.preventDefault();
      if (anyLayerOpen() || !inPlay()) return;
      e.stopPropagation();
      w.openFind(replace);
    };

    const onComments = (e: KeyboardEvent) => {
      const { keys: k, actions: a } = live.current;
      const hit = k.style === 'pc' ? k.pressed(e, '⌘⇧M') : (e.metaKey || e.ctrlKey) && e.shiftKey && e.key.toLowerCase() === 'c';
      if (!hit || anyLayerOpen() || !inPlay()) return;
      act(e, a.toggleComments);
    };

    const onWindowKeys = (e: KeyboardEvent) => {
      const { keys: k, ws: w, actions: a } = live.current;
      if (!(e.ctrlKey || e.metaKey) || e.defaultPrevented) return;
      const key = e.key.toLowerCase();
      const pc = k.style === 'pc';
      if (anyLayerOpen()) {
        if (key === '/' && !e.altKey && a.showShortcuts) act(e, () => a.setShowShortcuts(false));
        return;
      }
      if (pc ? k.pressed(e, '⌘⇧F') : e.ctrlKey && e.metaKey && key === 'f') {
        if (inPlay()) act(e, a.toggleFocusMode);
        return;
      }
      if (key === ',' && !e.shiftKey && !e.altKey) return act(e, () => a.openSettings());
      if (key === '/' && !e.altKey) return act(e, () => a.setShowShortcuts(!a.showShortcuts));
      if (key === 'n' && !e.shiftKey && !e.altKey && !(e.ctrlKey && e.metaKey)) {
        return act(e, () => {
          w.backToVault();
          a.askNewPlay();
        });
      }
      if (pc && k.pressed(e, '⌘O')) return act(e, w.openFolder);
      if (e.shiftKey && key === 'o' && w.mode === 'workspace') return act(e, w.backToVault);
      if (!inPlay()) return;
      const digit = /^Digit([1-5])$/.exec(e.code)?.[1] ?? (/^[1-5]$/.test(e.key) ? e.key : null);
      if (digit && !e.altKey && !e.shiftKey) return act(e, () => a.show(VIEW_TO_SURFACE[VIEWS[Number(digit) - 1]!]));
      if (pc ? k.pressed(e, '⌘⇧B') : e.altKey && e.code === 'KeyB') return act(e, () => a.setBinderOpen(!a.binderVisible));
      if (pc ? k.pressed(e, '⌘⇧I') : e.altKey && e.code === 'KeyI') return act(e, () => a.setInspectorOpen(!a.inspectorVisible));
      if (e.shiftKey && key === 'e') return act(e, () => !w.exporting && a.openExport({ type: 'pdf' }));
      if (pc ? k.pressed(e, '⌘P') : e.metaKey && !e.ctrlKey && !e.altKey && !e.shiftKey && key === 'p')
        return act(e, () => !w.exporting && a.openExport({ action: 'print' }));
      if (e.shiftKey && key === 'j') return act(e, a.openGoToScene);
      const back = pc ? k.pressed(e, '⌘PageUp') : e.altKey && e.key === 'ArrowUp';
      const fwd = pc ? k.pressed(e, '⌘PageDown') : e.altKey && e.key === 'ArrowDown';
      if (back || fwd)
        act(e, () => {
          const to = stepScene(w.cards.map((c) => c.anchor.ordinal), w.caretScene, fwd);
          if (to !== null) w.openScene(to);
        });
    };

    const onRing = (e: KeyboardEvent) => {
      const ring = (e.key === 'Tab' && e.ctrlKey && !e.metaKey && !e.altKey) || (e.key === 'F6' && !e.metaKey && !e.ctrlKey && !e.altKey);
      if (!ring || anyLayerOpen()) return;
      act(e, () => live.current.actions.cycleRegion(e.shiftKey ? -1 : 1));
    };

    const onZoom = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || anyLayerOpen() || !inPlay() || e.defaultPrevented) return;
      const a = live.current.actions;
      if (e.key === '+' || e.key === '=') act(e, () => a.zoomBy(0.1));
      else if (e.key === '-') act(e, () => a.zoomBy(-0.1));
      else if (e.key === '0') act(e, a.zoomReset);
    };

    window.addEventListener('keydown', onFind);
    window.addEventListener('keydown', onComments);
    window.addEventListener('keydown', onWindowKeys);
    window.addEventListener('keydown', onRing, true);
    window.addEventListener('keydown', onZoom);
    return () => {
      window.removeEventListener('keydown', onFind);
      window.removeEventListener('keydown', onComments);
      window.removeEventListener('keydown', onWindowKeys);
      window.removeEventListener('keydown', onRing, true);
      window.removeEventListener('keydown', onZoom);
    };
  }, []);
}
