// The application shell: toolbar, banners, the binder rail, the panes and the inspector, the
// parked editor, the status bar with zoom, and the dialogs host. It holds the view state that
// belongs to no document and no document logic of its own.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { createPortal } from 'react-dom';
import type { EditorView } from 'prosemirror-view';
import { useKit, useSystemWords } from '../../ui/kit-context';
import { errorText } from '../../storage/error-text';
import { anyLayerOpen } from '../../ui/layers/layer-stack';
import { useSettings, useSettingsLoaded, useSettingsStore } from '../../ui/settings/settings-context';
import { useFocusToastAction, useToast } from '../../ui/toast/ToastHost';
import { pageEndedSentence } from './page-ended';
import { openFeedback, openSettings, useSettingsSheet } from '../../ui/focus/openers';
import { keepKeyboardOnPress, usePageTarget } from '../../ui/focus/page-focus-dom';
import { scriptPage } from './script-page';
import { useRedlineSteps } from '../../editor/redline-steps';
import type { ScenePageMap } from '../../layout';
import type { SceneCard } from '../../workspace/scene-cards';
import { flatten, titleOf } from '../../workspace/binder-tree';
import { useFormatRegistry } from '../formats/use-format-registry';
import { playsWithOpen } from '../formats/formats-list';
import { formatNameOf } from '../formats/removed-names';
import { openFormatDesigner } from '../formats/designer/open';
import { copyDiagnostics, formatsInUse, playOpened, surfaceShown, usePrivacyNotice, workspaceErrorToast } from '../../diagnostics';
import { FolderAccessNotice } from './FolderAccessNotice';
import { useServices } from '../services/services';
import { QuitGate } from '../quit/QuitGate';
import { useUpdateNotices } from '../updates/use-update-notices';
import { connectUpdates } from '../updates/update-store';
import { useExportDialog } from './open-export';
import { WatcherStatus } from './WatcherStatus';
import { PlaysScreens } from '../plays/PlaysScreens';
import { useWorkspace } from './use-workspace';
import type { Workspace } from '../workspace/types';
import { useCreatedPages } from '../binder/use-created-pages';
import { useImportQueue } from './import-queue';
import { OpenFileSheet } from '../plays/OpenFileSheet';
import { useFinderOpens } from '../plays/use-finder-opens';
import { frontInPlace } from '../plays/front';
import { useOpenAtLaunch } from '../plays/use-open-at-launch';
import { askAtBoot } from '../workspace/boot-asks';
import { documentMenuEntries } from './document-menu';
import { GoToScene, LaunchScreen, RawPlaySheet, ShortcutsOverlay } from './dialogs';
import { useShellCommands, type ExportRequest } from './keyboard/use-shell-commands';
import type { SceneRow } from './keyboard/shortcuts';
import { VIEW_TO_SURFACE } from './keyboard/shortcuts';
import { cycleRegion } from './regions';
import { isNarrow, railsShown, readRails, writeRail, type NarrowRail } from './shell-state';
import type { InspectorTab } from '../inspector/tabs';
import { Banner, StatusBar, savedAt, type StatusBarProps } from './StatusBar';
import { practiceStep, type PracticeChrome } from './practice-chrome';
import { useChangesSurface } from './changes-surface';
import { Toolbar } from './Toolbar';
import { useWorkspacePanes } from './use-workspace-panes';
import { findFitTarget, useZoom } from './zoom/use-zoom';
import { ZoomControl } from './zoom/ZoomControl';
import { leaves, findLeaf, type Surface } from './panes/tree';
import type { SurfaceEditor } from './window-editor';
import { holdDeferredCode, noteEditorMounted, useDeferredCode, useEditorCode, warmDeferredCode } from './deferred-loader';
import { browserStorage } from '../../storage/settings';
import { PaneTree } from './PaneTree';
import { BinderRail } from '../binder/BinderRail';
import { renderSurfaceFor } from './surfaces';
import { useCaretScene } from '../inspector/caret-scene';
import { useTutorial, type TutorialControls, type TutorialServices } from '../../tutorial/use-tutorial';
import { CueCard } from '../../tutorial/CueCard';
import { Catalogue, TutorialInvitation } from '../../tutorial/Catalogue';
import './shell.css';

/** The scene cards as the window's lists read them. */
export function sceneRows(cards: readonly SceneCard[]): SceneRow[] {
  return cards.map((c) => ({ id: c.id, ordinal: c.anchor.ordinal, heading: c.heading, synopsis: c.synopsis ?? null, act: c.act ?? null }));
}

/** Where each scene starts and how many pages it runs, by its ordinal. */
export function scenePageIndex(map: ScenePageMap | null): ReadonlyMap<number, { first: number; count: number }> {
  return new Map((map?.scenes ?? []).map((s) => [s.ordinal, { first: s.firstPage, count: s.pages }]));
}

function storage(): Storage | null {
  try {
    return localStorage;
  } catch {
    return null;
  }
}

function useNarrowLayout(): boolean {
  const [narrow, setNarrow] = useState(() => typeof window !== 'undefined' && isNarrow(window.innerWidth));
  useEffect(() => {
    const read = () => setNarrow(isNarrow(window.innerWidth));
    const mq = window.matchMedia?.(`(max-width: 999px)`);
    mq?.addEventListener?.('change', read);
    window.addEventListener('resize', read);
    read();
    return () => {
      mq?.removeEventListener?.('change', read);
      window.removeEventListener('resize', read);
    };
  }, []);
  return narrow;
}

/** Pads the window's foot by what an on-screen keyboard covers; nothing on the desktop. */
function useKeyboardInset(): void {
  useEffect(() => {
    const vv = window.visualViewport;
    if (!vv) return;
    const root = document.documentElement;
    const write = () => {
      const inset = Math.max(0, Math.round(window.innerHeight - vv.height - vv.offsetTop));
      root.style.setProperty('--kb-inset', `${inset}px`);
    };
    write();
    vv.addEventListener('resize', write);
    vv.addEventListener('scroll', write);
    window.addEventListener('resize', write);
    return () => {
      vv.removeEventListener('resize', write);
      vv.removeEventListener('scroll', write);
      window.removeEventListener('resize', write);
      root.style.removeProperty('--kb-inset');
    };
  }, []);
}

/** The status bar, its save words drawn anew on their own when only the save status moves. */
function LiveStatusBar({ ws, inPlay, surface, ...bar }: Omit<StatusBarProps, 'status' | 'savedTime'> & { ws: Workspace; inPlay: boolean; surface: string | null }) {
  // The words follow the surface the writer is in, not the binder's selection.
  const now = useCallback(() => ws.statusFor(surface), [ws, surface]);
  const status = useSyncExternalStore(ws.subscribeStatus, now, now);
  // The save words keep the time the save landed, not the time of each draw.
  const [savedTime, setSavedTime] = useState<string | null>(null);
  useEffect(() => {
    if (status === 'saved') setSavedTime(savedAt());
  }, [status]);
  return <StatusBar {...bar} status={inPlay ? status : null} savedTime={savedTime} />;
}

export function AppShell() {
  const ws = useWorkspace();
  return <ShellFor ws={ws} />;
}

export function ShellFor({ ws }: { ws: Workspace }) {
  const { client, system } = useServices();
  connectUpdates(client.updates);
  useUpdateNotices(ws.settleForQuit, ws.confirmSaveState);
  const kit = useKit();
  const words = useSystemWords();
  const settings = useSettings();
  const settingsStore = useSettingsStore();
  const toast = useToast();
  const focusToastAction = useFocusToastAction();
  const settingsSheet = useSettingsSheet();
  const settingsLoaded = useSettingsLoaded();
  const setLastPlay = useCallback((id: string | null) => settingsStore.update({ lastPlay: id }), [settingsStore]);
  const getLastVault = useCallback(() => askAtBoot(client, settingsStore, browserStorage(), warmDeferredCode).lastVault, [client, settingsStore]);

  const [rails, setRails] = useState(() => readRails(storage()));
  const [narrowRail, setNarrowRail] = useState<NarrowRail>(null);
  const [focusMode, setFocusMode] = useState(false);
  const [peeking, setPeeking] = useState(false);
  const [showShortcuts, setShowShortcuts] = useState(false);
  const [showGoToScene, setShowGoToScene] = useState(false);
  const [showTitlePage, setShowTitlePage] = useState(false);
  const [showRecovery, setShowRecovery] = useState(false);
  const [newPlayAsk, setNewPlayAsk] = useState(0);
  // The script the Play Language sheet opened on: its answer is for that script only.
  const [languageFor, setLanguageFor] = useState<string | null>(null);
  const [castFocus, setCastFocus] = useState<{ paragraphId: string | null } | null>(null);
  const formats = useFormatRegistry();
  const formatsOfPlays = () =>
    [...ws.plays.map((p) => p.format ?? null), ...(ws.playId ? [ws.format.id] : [])].filter((f): f is string => !!f);
  // The open play counted by the format its file names now: the list may have been read before it was chosen.
  const playsForFormats = playsWithOpen(ws.plays, ws.playId ? { id: ws.playId, title: ws.playTitle, format: ws.playFormat } : null);
  const missingFormat =
    ws.mode === 'workspace' && ws.playFormat && !formats.has(ws.playFormat) ? { name: formatNameOf(ws.playFormat), fallback: ws.format.name } : null;
  const exportDialog = useExportDialog(ws.scriptPath ? ws : null);
  const imports = useImportQueue(ws);
  // Where nothing can show the folder, the writer is told rather than left with a click that did nothing.
  const revealOpenFolder = () =>
    void client.vault.reveal(null).catch((e: unknown) =>
      toast({ kind: 'error', title: `The folder could not be shown in ${words.words.fileManager}.`, detail: errorText(e), code: 'E-REVEAL' }),
    );
  const opened = useFinderOpens(ws, toast, (path) => imports.beginImport([path]));
  const cardRows = useMemo(() => sceneRows(ws.cards), [ws.cards]);
  const pageIndex = useMemo(() => scenePageIndex(ws.scenePages), [ws.scenePages]);
  const stripCards = useMemo(() => ws.cards.map((c) => ({ ordinal: c.anchor.ordinal, heading: c.heading, color: c.card.color })), [ws.cards]);
  const narrow = useNarrowLayout();

  const inPlay = ws.mode === 'workspace';
  const scriptOpen = inPlay && !!ws.scriptPath;
  const { binderVisible, inspectorVisible } = railsShown({ ...rails, scriptOpen, narrow, narrowRail });

  const setBinderOpen = useCallback((open: boolean) => {
    setRails((r) => ({ ...r, binderOpen: open }));
    writeRail(storage(), 'binder', open);
    if (open) setNarrowRail('binder');
  }, []);
  const setInspectorOpen = useCallback((open: boolean) => {
    setRails((r) => ({ ...r, inspectorOpen: open }));
    writeRail(storage(), 'inspector', open);
    if (open) setNarrowRail('inspector');
  }, []);
  const setInspectorTab = useCallback((tab: InspectorTab) => {
    setRails((r) => ({ ...r, inspectorTab: tab }));
    writeRail(storage(), 'tab', tab);
  }, []);

  // Practice: focus mode off while it runs; the binder and focus mode as they were once it ends.
  const practicing = ws.practicing === true;
  const practice = useRef<{ was: boolean; held: PracticeChrome | null }>({ was: false, held: null });
  useEffect(() => {
    const p = practice.current;
    const step = practiceStep(p.was, practicing, p.held, { binderOpen: rails.binderOpen, focusMode });
    practice.current = { was: practicing, held: step.held };
    if (step.apply?.focusMode !== undefined) setFocusMode(step.apply.focusMode);
    // Put back without writing the stored key: the guide's reveal never reached it either.
    if (step.apply?.binderOpen !== undefined) setRails((r) => ({ ...r, binderOpen: step.apply!.binderOpen! }));
    // Only a change of practice acts.
  }, [practicing]);

  const wp = useWorkspacePanes(ws);
  const { panes, tree } = wp;
  useCreatedPages(ws, wp.onSelectBinderItem);
  // A scene chosen on the board, the outline or the rail shows in the script.
  const showScene = (ordinal: number) => {
    panes.show({ kind: 'script' });
    ws.openScene(ordinal);
  };

  // Telemetry: a play entered once, and each change of what the switcher shows.
  const TELEMETRY_SURFACE = { script: 'script', corkboard: 'board', outliner: 'outline', cast: 'cast', changes: 'changes' } as const;
  useEffect(() => {
    if (ws.playId) playOpened(ws.plays.length);
    // Once per play entered, not again on a rescan of the folder.
  }, [ws.playId]);
  const switcher = scriptOpen ? wp.switcherView : null;
  useEffect(() => {
    if (switcher) surfaceShown(TELEMETRY_SURFACE[switcher]);
  }, [switcher]);
  // A writer who never meets the Welcome screen (straight into a folder or a play) is told here.
  const privacyDue = usePrivacyNotice(true, ws.vaultRoot !== null, {
    configured: client.telemetry.configured,
    settingsLoaded,
    noticeSeen: settings.privacyNoticeSeen,
    markSeen: () => void settingsStore.update({ privacyNoticeSeen: true }),
    toast,
    openPrivacySettings: () => openSettings('privacy'),
  });
  useKeyboardInset();

  // The workspace's errors and notices become the app's one transient surface.
  useEffect(() => {
    if (!ws.error) return;
    toast(workspaceErrorToast(ws.error));
    ws.dismissError();
  }, [ws.error, ws, toast]);
  useEffect(() => {
    if (!ws.notice) return;
    toast({ kind: 'ok', title: ws.notice });
    ws.dismissNotice();
  }, [ws.notice, ws, toast]);
  // Once, after the host reloaded a page whose web process ended; a later reload says nothing.
  useEffect(() => {
    const said = pageEndedSentence(window.location.search);
    if (!said) return;
    toast({ kind: 'plain', title: said, ms: 20_000 });
    window.history.replaceState(null, '', window.location.pathname);
  }, [toast]);

  const layoutToken = `${binderVisible}|${inspectorVisible}|${panes.focusedLeaf}|${JSON.stringify(tree)}|${[...wp.hiddenPanes].join(',')}`;
  const zoom = useZoom({
    temporary: false,
    target: () => findFitTarget(wp.scriptVisible ? wp.scriptScrollerRef.current : null, wp.paneRootRef.current),
    format: ws.format,
    active: scriptOpen,
    layout: layoutToken,
  });

  // A step in that cannot show a larger page says why, from the keys as from the button.
  const zoomBy = (delta: number) => {
    const why = zoom.zoomBy(delta);
    if (why) toast({ kind: 'plain', title: why });
  };

  const commentsPaned = leaves(tree).some((l) => l.tabs.some((t) => t.kind === 'comments'));
  const toggleComments = useCallback(() => {
    if (commentsPaned) panes.closeSurface({ kind: 'comments' });
    else if (inspectorVisible && rails.inspectorTab === 'comments') setInspectorOpen(false);
    else {
      setInspectorTab('comments');
      setInspectorOpen(true);
    }
  }, [commentsPaned, panes, inspectorVisible, rails.inspectorTab, setInspectorOpen, setInspectorTab]);
  // The comments feed is drawn in the comments pane, else in the inspector's Comments tab.
  const [feedHost, setFeedHost] = useState<HTMLElement | null>(null);

  // A comment typed where the margin has no room is typed in the list.
  const showComments = useCallback(() => {
    if (commentsPaned) return;
    setInspectorTab('comments');
    setInspectorOpen(true);
  }, [commentsPaned, setInspectorOpen, setInspectorTab]);

  const focusedLeaf = findLeaf(tree, panes.focusedLeaf ?? '') ?? leaves(tree)[0];
  const focusedSurface = focusedLeaf?.tabs[focusedLeaf.active];
  const focusedMaterial = focusedSurface?.kind === 'material' ? flatten(ws.binder).find((b) => b.id === focusedSurface.id) : undefined;
  const focusedTitle = focusedMaterial ? titleOf(focusedMaterial) : ws.scriptTitle;

  const { openExport: openExportDialog } = exportDialog;
  const openExport = useCallback(
    (r: ExportRequest) => openExportDialog({ sidesFor: r.sidesFor ?? null, ...(r.action ? { action: r.action } : {}), ...(r.type ? { type: r.type } : {}) }),
    [openExportDialog],
  );

  // The one editor: made by its surface, handed to the session once, reached by the menus.
  const handed = useRef<SurfaceEditor | null>(null);
  const [editorView, setEditorView] = useState<EditorView | null>(null);
  // Asked for once the first screen is up, or at once by an open; the rest of the code after it.
  const editorCode = useEditorCode();
  const deferred = useDeferredCode();
  // Live, so the rail's scene row and the inspector follow the caret between the record's draws.
  const caretScene = useCaretScene(editorView);
  // The editor is the page of the binder row whose file is the open script's.
  const scriptRow = scriptOpen ? (flatten(ws.binder).find((b) => b.type === 'script' && b.path === ws.scriptPath)?.id ?? null) : null;
  const scriptTarget = useMemo(() => (editorView ? scriptPage(editorView) : null), [editorView]);
  usePageTarget(scriptRow, scriptTarget);
  const onEditorReady = useCallback(
    (view: EditorView) => {
      handed.current?.release();
      handed.current = editorCode!.surfaceEditor(view);
      setEditorView(view);
      ws.onEditorReady(handed.current);
      noteEditorMounted(true);
    },
    // The record's operations keep their identity for the window's life.
    [ws.onEditorReady, editorCode],
  );
  useEffect(
    () => () => {
      noteEditorMounted(false);
      handed.current?.release();
    },
    [],
  );

  const changes = useChangesSurface(ws, {
    showScript: () => panes.show({ kind: 'script' }),
    openBeside: (item) => {
      void ws.selectItem(item);
      panes.openBeside(item.type === 'script' ? { kind: 'script' } : { kind: 'material', id: item.id }, 'row');
    },
  });
  const openHistory = () => {
    changes.openHistory({ material: focusedMaterial?.id ?? null, outlineShown: focusedSurface?.kind === 'outliner' });
    panes.show({ kind: 'changes' });
  };
  const redlineSteps = useRedlineSteps(editorView, scriptOpen && ws.showTracked);

  // The guided tutorials: mounted for the life of the window; outside practice they watch nothing.
  const tutorialServices = useMemo<TutorialServices>(
    () => ({
      progress: { read: () => client.tutorials.read(), write: (c, h, p) => client.tutorials.write(c, h, p) },
      sessions: () => client.tutorials.sessions(),
      trash: (id) => client.tutorials.trash(id),
      keyStyle: kit.keys.style,
      onMacWords: words.onMacWords,
      trashName: words.moveToTrash.replace(/^Move to /u, ''),
    }),
    [client, kit.keys.style, words.onMacWords, words.moveToTrash],
  );
  const focusedContent = focusedMaterial ? ws.openMaterials.get(focusedMaterial.id) : undefined;
  const tutorialControls: TutorialControls = {
    show: (s) => panes.show(s),
    view: scriptOpen ? (wp.switcherView ?? null) : null,
    // The guide's reveal is not the writer's choice: the stored rail is left as it was.
    revealBinder: () => setRails((r) => ({ ...r, binderOpen: true })),
    openExport: () => openExport({}),
    closeDialogs: () => {
      exportDialog.close();
      setShowTitlePage(false);
    },
    writing: () => {
      if (inPlay) return editorView && scriptOpen ? (editorView.dom as HTMLElement) : null;
      return document.querySelector<HTMLElement>('.plays__heading') ?? document.querySelector<HTMLElement>('.welcome__door');
    },
    welcomeReady: !privacyDue,
    material: focusedMaterial && focusedContent ? { item: focusedMaterial, content: focusedContent.content } : null,
    formats: () => formats.list(),
    settingsLoaded,
    keptWords: ws.recoveryOffer !== null,
  };
  const tutorial = useTutorial(ws, tutorialControls, editorView, tutorialServices);

  useShellCommands(client, kit.keys, ws, {
    show: (s: Surface) => wp.showView(s),
    binderVisible,
    setBinderOpen,
    inspectorVisible,
    setInspectorOpen,
    toggleComments,
    splitFocused: wp.splitFocused,
    closeFocusedPane: wp.closeFocusedPane,
    zoomBy,
    zoomReset: zoom.reset,
    setZoomMode: zoom.setMode,
    openTitlePage: () => setShowTitlePage(true),
    openHistory,
    askNewPlay: () => setNewPlayAsk((n) => n + 1),
    showShortcuts,
    setShowShortcuts,
    toggleFocusMode: () => setFocusMode((f) => !f),
    openExport,
    openGoToScene: () => setShowGoToScene(true),
    openSettings: (section) => openSettings(section),
    openTutorials: () => tutorial.setOpen(true),
    // Send Feedback… and Copy Diagnostics name the formats of every play in the folder and the open one.
    openFeedback: () => openFeedback(formatsInUse(formatsOfPlays())),
    copyDiagnostics: () => copyDiagnostics((formats) => client.diagnostics.copy(formats), formatsOfPlays(), toast),
    reveal: () => revealOpenFolder(),
    cycleRegion: (d) => cycleRegion(d, focusToastAction),
    updateInstalling: false,
  });

  // Focus mode: a moving pointer shows the chrome for two seconds; Escape leaves.
  const peekTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (!focusMode) {
      setPeeking(false);
      return;
    }
    const move = () => {
      setPeeking(true);
      if (peekTimer.current) clearTimeout(peekTimer.current);
      peekTimer.current = setTimeout(() => setPeeking(false), 2000);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey && !anyLayerOpen()) setFocusMode(false);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('keydown', key, true);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('keydown', key, true);
      if (peekTimer.current) clearTimeout(peekTimer.current);
    };
  }, [focusMode]);
  const chromeInert = focusMode && !peeking;
  const shell = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const root = shell.current;
    if (!root) return;
    for (const el of root.querySelectorAll<HTMLElement>('.pane__strip')) el.inert = focusMode;
    if (!focusMode) return;
    const at = document.activeElement as HTMLElement | null;
    if (at && root.contains(at) && at.closest('[inert]')) ws.editor?.focus();
  });

  const designerPlay = scriptOpen && ws.document
    ? {
        title: ws.plays.find((p) => p.id === ws.playId)?.title ?? ws.scriptTitle,
        getDoc: () => ws.document,
        meta: ws.layoutMeta,
        formatId: ws.format.id,
        onUseFormat: (id: string) => void ws.setFormat(id),
      }
    : null;
  const documentMenu = scriptOpen
    ? documentMenuEntries(
        {
          allPlays: ws.backToVault,
          canReveal: ws.canReveal,
          reveal: () => revealOpenFolder(),
          fileManager: words.words.fileManager,
          formats: formats.list().map((f) => ({ id: f.id, name: f.name })),
          formatOrder: settings.formatOrder as string[],
          formatInUse: ws.format.id,
          useFormat: (id) => void ws.setFormat(id),
          manageFormats: () => openSettings('formats'),
          editFormat: () => openFormatDesigner({ kind: 'edit', formatId: ws.format.id }),
          paginated: ws.paginated,
          setPaginated: ws.setPaginated,
          spellcheck: settings.spellcheck,
          setSpellcheck: (on) => settingsStore.update({ spellcheck: on }),
          openingPages: () => setShowTitlePage(true),
          versions: openHistory,
          settings: () => openSettings(),
          exporting: ws.exporting,
          exportAs: (type) => openExport({ type }),
          print: () => openExport({ action: 'print' }),
        },
        () => setLanguageFor(ws.openScriptKey),
      )
    : undefined;

  const shellClass = ['app-shell', focusMode && 'is-focus', focusMode && peeking && 'is-peeking'].filter(Boolean).join(' ');
  const launch = useOpenAtLaunch({
    booted: ws.booted,
    practicing,
    mode: ws.mode,
    root: ws.root,
    vaultRoot: ws.vaultRoot,
    plays: ws.plays,
    enterPlay: ws.enterPlay,
    inPlace: frontInPlace({
      playSettled: ws.playSettled,
      error: ws.error !== null,
      drawn: leaves(tree)
        .filter((l) => !wp.hiddenPanes.has(l.id))
        .map((l) => l.tabs[l.active]),
      hasBuffer: (id) => ws.openMaterials.has(id),
      needsBuffer: (id) => flatten(ws.binder).find((b) => b.id === id)?.type !== 'outline',
    }),
    settingsLoaded,
    openAtLaunch: settings.openAtLaunch,
    lastPlay: settings.lastPlay,
    setLastPlay,
    getLastVault,
    walkedBack: ws.launchWalk,
    warm: warmDeferredCode,
  });
  const launching = launch.launching;
  // The sheets' and dialogs' code is parsed after the frame that shows the play walked into, not before it.
  useEffect(() => (launching ? holdDeferredCode() : undefined), [launching]);

  return (
    <div ref={shell} className={shellClass} data-testid="app-root" data-keys={system.keyStyle()} data-file-manager={words.words.fileManager} aria-busy={launching || undefined}>
      <div inert={chromeInert} className="app-shell__top" onMouseDown={keepKeyboardOnPress}>
        <Toolbar
          title={inPlay ? focusedTitle || 'Vorlandine' : 'Vorlandine'}
          binderOpen={binderVisible}
          onToggleBinder={() => setBinderOpen(!binderVisible)}
          inspectorOpen={inspectorVisible}
          onToggleInspector={() => setInspectorOpen(!inspectorVisible)}
          view={scriptOpen ? wp.switcherView : null}
          // Stepped through by the keyboard, the switcher keeps the keys; a click or a chord sends them into the view.
          onSetView={(v) => (document.activeElement?.closest('header.toolbar [role="tablist"]') ? panes.show(VIEW_TO_SURFACE[v]) : wp.showView(VIEW_TO_SURFACE[v]))}
          addable={wp.toolbarAddable}
          onAddSurface={(s) => panes.open(s)}
          pendingChanges={changes.pendingChanges}
          hasTrackedChanges={ws.hasTrackedChanges}
          showTracked={ws.showTracked}
          onSetShowTracked={ws.setShowTracked}
          trackedSteps={{
            index: redlineSteps.index < 0 ? null : redlineSteps.index,
            count: redlineSteps.count,
            prev: () => redlineSteps.go(-1),
            next: () => redlineSteps.go(1),
          }}
          onSplit={wp.splitFocused}
          document={documentMenu}
          scriptOpen={scriptOpen}
          onHelp={() => tutorial.setOpen(true)}
          onFeedback={() => openFeedback()}
        />
      </div>
      {inPlay && ws.gate ? (
        <Banner
          region="Another version of this script"
          text="This script changed somewhere else. Your writing is safe — both versions are kept."
          label="Which version to keep"
          actions={[
            { text: 'Keep this one', onClick: () => void ws.keepMine() },
            { text: 'Use the other', onClick: () => void ws.loadTheirs(), primary: true },
          ]}
        />
      ) : null}
      {inPlay && ws.recoveryOffer ? (
        <Banner
          region="Changes from before Vorlandine closed"
          text="Vorlandine closed before these changes were saved."
          label="What to do with these changes"
          actions={[
            { text: 'Discard', onClick: () => void ws.discardOffer() },
            { text: 'Review…', onClick: () => setShowRecovery(true), primary: true },
          ]}
        />
      ) : null}
      <div className="workspace-body">
        {inPlay && binderVisible ? (
          <BinderRail
            ws={ws}
            inert={chromeInert}
            scenePages={ws.scenePages}
            caretScene={caretScene}
            onOpenScene={showScene}
            onSelect={wp.onSelectBinderItem}
            onOpenInNewPane={(item) => {
              void ws.selectItem(item);
              panes.openBeside(item.type === 'script' ? { kind: 'script' } : { kind: 'material', id: item.id }, 'row');
            }}
            onImport={(parentId) => void imports.beginImport([], ws.playTitle, parentId)}
            onImportFiles={(files, parentId) => void imports.beginImport(files, ws.playTitle, parentId)}
          />
        ) : null}
        {inPlay ? (
          <main ref={wp.setPaneRoot} className="paneroot" aria-label="Play" style={{ ['--zoom' as string]: String(zoom.zoom) }}>
            <PaneTree
              node={tree}
              root={tree}
              renderSurface={(s) =>
                renderSurfaceFor(s, ws, wp.setScriptSlot, showScene, changes.render, zoom.zoom, {
                  focus: castFocus,
                  onFocusHandled: () => setCastFocus(null),
                  onExportSides: scriptOpen && !ws.exporting ? (name) => openExport({ sidesFor: name }) : null,
                  onOpenSheet: wp.onSelectBinderItem,
                }, setFeedHost)
              }
              labelFor={wp.labelFor}
              addable={wp.addableFor}
              activeLeafId={panes.focusedLeaf}
              onFocusLeaf={panes.setFocusedLeaf}
              onActivateTab={wp.onActivateTab}
              onCloseTab={wp.onCloseTab}
              onClosePane={wp.onClosePane}
              hidden={wp.hiddenPanes}
              onResize={panes.resize}
              onAddSurface={panes.openInLeaf}
              onDropTab={wp.onDropTab}
              onDropBinderItem={wp.onDropBinderItem}
            />
          </main>
        ) : (
          <main className="editor-frame" aria-label="Plays">
            {launching ? null : <PlaysScreens ws={ws} newPlayAsk={newPlayAsk} tutorialInvitation={<TutorialInvitation guide={tutorial} />} />}
          </main>
        )}
        {inspectorVisible && editorCode ? (
          <editorCode.Inspector
            ws={ws}
            view={editorView}
            caretScene={caretScene}
            tab={rails.inspectorTab}
            onTab={setInspectorTab}
            commentsPaned={commentsPaned}
            setFeedHost={setFeedHost}
            materialInFront={focusedMaterial ?? null}
            onExportSides={scriptOpen && !ws.exporting ? (name) => openExport({ sidesFor: name }) : null}
            onOpenCast={scriptOpen ? () => panes.show({ kind: 'cast' }) : null}
            onShowComments={showComments}
            onReviewChange={() => panes.show({ kind: 'changes' })}
            onPopOut={() => {
              panes.openBeside({ kind: 'comments' }, 'row');
              setInspectorTab('scene');
            }}
            onBringBack={() => panes.closeSurface({ kind: 'comments' })}
            inert={chromeInert}
          />
        ) : null}
      </div>
      <div ref={wp.editorParkRef} className="editor-park" aria-hidden={wp.scriptVisible ? undefined : true} hidden />
      {ws.editorHost && editorCode
        ? createPortal(
            <editorCode.PlayEditor
              editable={ws.editable}
              onChange={ws.onEditorChange}
              onReady={onEditorReady}
              onSaveShortcut={() => void ws.onSaveShortcut()}
              cast={ws.cast}
              format={ws.format}
              paginated={ws.paginated}
              layoutMeta={ws.layoutMeta}
              frontMatter={ws.frontMatter}
              onEditTitlePage={() => setShowTitlePage(true)}
              redline={ws.trackedRedline}
              onEditCharactersPage={(paragraphId) => {
                setCastFocus({ paragraphId });
                panes.show({ kind: 'cast' });
              }}
              zoom={zoom.zoom}
              commentsOpen={commentsPaned || (inspectorVisible && rails.inspectorTab === 'comments')}
              onToggleComments={toggleComments}
              onShowComments={showComments}
              feedHost={feedHost}
              language={ws.playLanguage ?? 'en-US'}
              cards={stripCards}
              showRunningTime={settings.runningTimeStrip}
              scenePages={ws.scenePages}
              onJumpToScene={ws.openScene}
            />,
            ws.editorHost,
          )
        : null}
      <div inert={chromeInert} className="app-shell__foot" onMouseDown={keepKeyboardOnPress}>
        <LiveStatusBar
          ws={ws}
          inPlay={inPlay}
          surface={focusedMaterial?.id ?? null}
          root={ws.root}
          onReveal={() => revealOpenFolder()}
          formatWarnings={inPlay ? ws.formatWarnings : []}
          missingFormat={missingFormat}
          onFormatWarnings={() => openSettings('formats')}
          conflictCopies={inPlay ? ws.conflictCopies.length : 0}
          preserved={inPlay ? ws.preserved.length : 0}
          watcher={ws.root ? <WatcherStatus root={ws.root} port={client.watcherHealth} /> : null}
          onOpenChanges={() => panes.show({ kind: 'changes' })}
          onOpenVersions={openHistory}
        >
          {scriptOpen ? <ZoomControl mode={zoom.mode} label={zoom.label} onDelta={zoomBy} onSetMode={zoom.setMode} onReset={zoom.reset} /> : null}
        </LiveStatusBar>
      </div>
      {imports.element}
      {opened.request ? <OpenFileSheet request={opened.request} onAnswer={opened.answer} /> : null}
      {ws.rawPlay ? (
        <RawPlaySheet
          play={ws.rawPlay.play.title}
          text={ws.rawPlay.text}
          message={ws.rawPlay.message}
          onClose={() => void ws.closeRawPlay()}
          onRetry={() => void ws.retryRawPlay()}
          onReveal={() => void ws.revealRawPlay()}
        />
      ) : null}
      {focusMode && !peeking ? <div className="focus-hint">esc leaves focus</div> : null}
      {showShortcuts ? <ShortcutsOverlay onClose={() => setShowShortcuts(false)} /> : null}
      {showGoToScene ? (
        <GoToScene
          cards={cardRows}
          scenePages={pageIndex}
          onClose={() => setShowGoToScene(false)}
          onPick={(ordinal) => {
            setShowGoToScene(false);
            ws.openScene(ordinal);
          }}
        />
      ) : null}
      {exportDialog.element}
      {showRecovery && ws.recoveryOffer && editorCode ? (
        <editorCode.RecoveryPanel
          offer={ws.recoveryOffer}
          currentScriptText={ws.currentScriptText}
          onRecover={ws.recoverOffer}
          onDiscard={ws.discardOffer}
          onClose={() => setShowRecovery(false)}
        />
      ) : null}
      {showTitlePage && ws.frontMatter && ws.openScriptKey && deferred ? (
        <deferred.FrontMatterPanel frontMatter={ws.frontMatter} scriptKey={ws.openScriptKey} onSave={ws.patchFrontMatter} onClose={() => setShowTitlePage(false)} />
      ) : null}
      {languageFor !== null && scriptOpen && deferred ? (
        <deferred.LanguageSheet language={ws.playLanguage ?? 'en-US'} onSave={(v) => ws.savePlayLanguage(v, languageFor)} onClose={() => setLanguageFor(null)} />
      ) : null}
      {settingsSheet.section && deferred ? (
        <deferred.SettingsSheet
          section={settingsSheet.section}
          onSection={settingsSheet.setSection}
          onClose={settingsSheet.close}
          panels={deferred.SECTION_PANELS}
          playsFolder={ws.vaultRoot}
          wherePlaysLive={ws.wherePlaysLive}
          onChangePlaysFolder={() => {
            settingsSheet.close();
            void ws.openFolder();
          }}
          canReveal={ws.canReveal}
          plays={playsForFormats}
          onOpenDesigner={settingsSheet.close}
          host={client.settings}
          copyDiagnostics={() => copyDiagnostics((formats) => client.diagnostics.copy(formats), formatsOfPlays(), toast)}
          sendFeedback={() => openFeedback(formatsInUse(formatsOfPlays()))}
        />
      ) : null}
      {deferred ? <deferred.FormatDesignerHost play={designerPlay} /> : null}
      <Catalogue guide={tutorial} practicing={practicing} />
      <CueCard guide={tutorial} editor={editorView} />
      <FolderAccessNotice access={client.folderAccess} chooseFolder={() => void ws.openFolder()} />
      <QuitGate settle={ws.settleForQuit} />
      {launching ? <LaunchScreen play={launch.opening} /> : null}
    </div>
  );
}
