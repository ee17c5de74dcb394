// The application shell: toolbar, banners, the binder rail, the panes and the inspector, the
// parked editor, the status bar with zoom, and the dialogs host. It holds the view state that
// belongs to no document and no document logic of its own.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { EditorView } from 'prosemirror-view';
import { useKit, useSystemWords } from '../../ui/kit-context';
import { anyLayerOpen } from '../../ui/layers/layer-stack';
import { useSettings, useSettingsStore } from '../../ui/settings/settings-context';
import { useFocusToastAction, useToast } from '../../ui/toast/ToastHost';
import { openFeedback, openSettings, useSettingsSheet } from '../../ui/focus/openers';
import { Segmented } from '../../ui/controls/Segmented';
import { IconButton } from '../../ui/controls/IconButton';
import { Button } from '../../ui/controls/Button';
import { PopOutIcon } from '../../ui/icons/icons';
import { Sheet } from '../../ui/sheet/Sheet';
import { PlayEditor } from '../../editor/surface';
import type { ScenePageMap } from '../../layout';
import type { SceneCard } from '../../workspace/scene-cards';
import { flatten, titleOf, type BinderItem } from '../../workspace/binder-tree';
import { useFormatRegistry } from '../formats/use-format-registry';
import { useServices } from '../services';
import { QuitGate } from '../QuitGate';
import { RecoveryPanel } from '../RecoveryPanel';
import { useExportDialog } from '../export';
import { WatcherStatus } from '../WatcherStatus';
import { PlaysScreens, useWorkspace, type Workspace } from '../workspace';
import { BinderRail } from '../binder/BinderRail';
import { documentMenuEntries } from './document-menu';
import { GoToScene, HelpContent, LaunchScreen, ShortcutsOverlay } from './dialogs';
import { useShellCommands, type ExportRequest } from './keyboard/use-shell-commands';
import type { SceneRow } from './keyboard/shortcuts';
import { VIEW_TO_SURFACE } from './keyboard/shortcuts';
import { PaneTree } from './PaneTree';
import { cycleRegion } from './regions';
import { isNarrow, railsShown, readRails, writeRail, type InspectorTab, type NarrowRail } from './shell-state';
import { Banner, StatusBar, savedAt } from './StatusBar';
import { renderSurfaceFor } from './surfaces';
import { Toolbar } from './Toolbar';
import { useWorkspacePanes } from './use-workspace-panes';
import { findFitTarget, useZoom } from './zoom/use-zoom';
import { ZoomControl } from './zoom/ZoomControl';
import { leaves, findLeaf, type Surface } from './panes/tree';
import { surfaceEditor, type SurfaceEditor } from './window-editor';
import { SheetFacts, sheetDerived } from './SheetFacts';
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

export function AppShell() {
  const ws = useWorkspace();
  return <ShellFor ws={ws} />;
}

export function ShellFor({ ws }: { ws: Workspace }) {
  const { client, system } = useServices();
  const kit = useKit();
  const words = useSystemWords();
  const settings = useSettings();
  const settingsStore = useSettingsStore();
  const toast = useToast();
  const focusToastAction = useFocusToastAction();
  const settingsSheet = useSettingsSheet();

  const [rails, setRails] = useState(() => readRails(storage()));
  const [narrowRail, setNarrowRail] = useState<NarrowRail>(null);
  const [focusMode, setFocusMode] = useState(false);
  const [peeking, setPeeking] = useState(false);
  const [showShortcuts, setShowShortcuts] = useState(false);
  const [showGoToScene, setShowGoToScene] = useState(false);
  const [showTitlePage, setShowTitlePage] = useState(false);
  const [showRecovery, setShowRecovery] = useState(false);
  const [savedTime, setSavedTime] = useState<string | null>(null);
  const [newPlayAsk, setNewPlayAsk] = useState(0);
  const formats = useFormatRegistry();
  const exportDialog = useExportDialog(ws.scriptPath ? ws : null);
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

  const wp = useWorkspacePanes(ws);
  const { panes, tree } = wp;
  // A scene chosen on the board, the outline or the rail shows in the script.
  const showScene = (ordinal: number) => {
    panes.show({ kind: 'script' });
    ws.openScene(ordinal);
  };

  // Telemetry: a play entered once, and each change of what the switcher shows.
  const TELEMETRY_SURFACE = { script: 'script', corkboard: 'board', outliner: 'outline', cast: 'cast', changes: 'changes' } as const;
  useEffect(() => {
    if (ws.playId) client.telemetry.record({ name: 'play_opened', playsInFolder: ws.plays.length });
    // Once per play entered, not again on a rescan of the folder.
  }, [ws.playId, client.telemetry]);
  const switcher = scriptOpen ? wp.switcherView : null;
  useEffect(() => {
    if (switcher) client.telemetry.record({ name: 'surface_shown', surface: TELEMETRY_SURFACE[switcher] });
  }, [switcher, client.telemetry]);
  useKeyboardInset();

  // The save words keep the time the save landed, not the time of each draw.
  useEffect(() => {
    if (ws.status === 'saved') setSavedTime(savedAt());
  }, [ws.status]);

  // The workspace's errors and notices become the app's one transient surface.
  useEffect(() => {
    if (!ws.error) return;
    if (typeof ws.error === 'string') toast({ kind: 'error', title: ws.error, code: 'E-OTHER' });
    else toast({ kind: 'error', title: ws.error.title, detail: ws.error.detail, code: ws.error.code, ms: 12_000 });
    ws.dismissError();
  }, [ws.error, ws, toast]);
  useEffect(() => {
    if (!ws.notice) return;
    toast({ kind: 'ok', title: ws.notice });
    ws.dismissNotice();
  }, [ws.notice, ws, toast]);

  const layoutToken = `${binderVisible}|${inspectorVisible}|${panes.focusedLeaf}|${JSON.stringify(tree)}|${[...wp.hiddenPanes].join(',')}`;
  const zoom = useZoom({
    temporary: false,
    target: () => findFitTarget(wp.scriptVisible ? wp.scriptScrollerRef.current : null, wp.paneRootRef.current),
    format: ws.format,
    active: scriptOpen,
    layout: layoutToken,
  });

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
  // A comment made with no room beside the page is typed in the feed: it must be showing.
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
  const onEditorReady = useCallback(
    (view: EditorView) => {
      handed.current?.release();
      handed.current = surfaceEditor(view);
      ws.onEditorReady(handed.current);
    },
    // The record's operations keep their identity for the window's life.
    [ws.onEditorReady],
  );
  useEffect(() => () => handed.current?.release(), []);

  useShellCommands(client, kit.keys, ws, {
    show: (s: Surface) => panes.show(s),
    binderVisible,
    setBinderOpen,
    inspectorVisible,
    setInspectorOpen,
    toggleComments,
    splitFocused: wp.splitFocused,
    closeFocusedPane: wp.closeFocusedPane,
    zoomBy: zoom.zoomBy,
    zoomReset: zoom.reset,
    setZoomMode: zoom.setMode,
    openTitlePage: () => setShowTitlePage(true),
    openHistory: () => panes.show({ kind: 'changes' }),
    askNewPlay: () => setNewPlayAsk((n) => n + 1),
    showShortcuts,
    setShowShortcuts,
    toggleFocusMode: () => setFocusMode((f) => !f),
    openExport,
    openGoToScene: () => setShowGoToScene(true),
    openSettings: (section) => openSettings(section),
    openTutorials: () => toast({ kind: 'plain', title: 'Help & Tutorials', detail: 'The tutorials open here once they are installed.' }),
    openFeedback: () => openFeedback(),
    copyDiagnostics: () => {
      client.diagnostics.copy([ws.format.id]).then(
        () => toast({ kind: 'ok', title: 'Diagnostics copied' }),
        () => toast({ kind: 'error', title: 'The diagnostics could not be copied.', code: 'E-OTHER' }),
      );
    },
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

  const documentMenu = scriptOpen
    ? documentMenuEntries(
        {
          allPlays: ws.backToVault,
          canReveal: ws.canReveal,
          reveal: () => void client.vault.reveal(null).catch(() => undefined),
          fileManager: words.words.fileManager,
          formats: formats.list().map((f) => ({ id: f.id, name: f.name })),
          formatOrder: settings.formatOrder as string[],
          formatInUse: ws.format.id,
          useFormat: (id) => void ws.setFormat(id),
          manageFormats: () => openSettings('formats'),
          editFormat: () => openSettings('formats'),
          paginated: ws.paginated,
          setPaginated: ws.setPaginated,
          spellcheck: settings.spellcheck,
          setSpellcheck: (on) => settingsStore.update({ spellcheck: on }),
          openingPages: () => setShowTitlePage(true),
          versions: () => panes.show({ kind: 'changes' }),
          settings: () => openSettings(),
          exporting: ws.exporting,
          exportAs: (type) => openExport({ type }),
          print: () => openExport({ action: 'print' }),
        },
        () => undefined,
      )
    : undefined;

  const shellClass = ['app-shell', focusMode && 'is-focus', focusMode && peeking && 'is-peeking'].filter(Boolean).join(' ');
  const launching = !ws.booted;

  return (
    <div ref={shell} className={shellClass} data-testid="app-root" data-keys={system.keyStyle()} data-file-manager={words.words.fileManager} aria-busy={launching || undefined}>
      <div inert={chromeInert} className="app-shell__top">
        <Toolbar
          title={inPlay ? focusedTitle || 'Vorlandine' : 'Vorlandine'}
          binderOpen={binderVisible}
          onToggleBinder={() => setBinderOpen(!binderVisible)}
          inspectorOpen={inspectorVisible}
          onToggleInspector={() => setInspectorOpen(!inspectorVisible)}
          view={scriptOpen ? wp.switcherView : null}
          onSetView={(v) => panes.show(VIEW_TO_SURFACE[v])}
          addable={wp.toolbarAddable}
          onAddSurface={(s) => panes.open(s)}
          pendingChanges={0}
          hasTrackedChanges={false}
          showTracked={false}
          onSetShowTracked={() => undefined}
          onSplit={wp.splitFocused}
          document={documentMenu}
          scriptOpen={scriptOpen}
          onHelp={() => toast({ kind: 'plain', title: 'Help & Tutorials', detail: 'The tutorials open here once they are installed.' })}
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
            caretScene={ws.caretScene}
            onOpenScene={showScene}
            onSelect={wp.onSelectBinderItem}
            onOpenInNewPane={(item) => {
              void ws.selectItem(item);
              panes.openBeside(item.type === 'script' ? { kind: 'script' } : { kind: 'material', id: item.id }, 'row');
            }}
          />
        ) : null}
        {inPlay ? (
          <main ref={wp.setPaneRoot} className="paneroot" aria-label="Play" style={{ ['--zoom' as string]: String(zoom.zoom) }}>
            <PaneTree
              node={tree}
              root={tree}
              renderSurface={(s) => renderSurfaceFor(s, ws, wp.setScriptSlot, showScene, setFeedHost)}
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
            {launching ? null : <PlaysScreens ws={ws} newPlayAsk={newPlayAsk} />}
          </main>
        )}
        {inspectorVisible ? (
          <Inspector
            ws={ws}
            tab={rails.inspectorTab}
            onTab={setInspectorTab}
            commentsPaned={commentsPaned}
            setFeedHost={setFeedHost}
            materialInFront={focusedMaterial ?? null}
            onExportSides={scriptOpen && !ws.exporting ? (name) => openExport({ sidesFor: name }) : null}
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
      {ws.editorHost
        ? createPortal(
            <PlayEditor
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
              zoom={zoom.zoom}
              commentsOpen={commentsPaned || (inspectorVisible && rails.inspectorTab === 'comments')}
              onToggleComments={toggleComments}
              onShowComments={showComments}
              feedHost={feedHost}
              language={ws.playLanguage ?? 'en-US'}
              cards={stripCards}
              scenePages={ws.scenePages}
              onJumpToScene={ws.openScene}
            />,
            ws.editorHost,
          )
        : null}
      <div inert={chromeInert} className="app-shell__foot">
        <StatusBar
          root={ws.root}
          onReveal={() => void client.vault.reveal(null).catch(() => undefined)}
          status={inPlay ? ws.status : null}
          savedTime={savedTime}
          formatWarnings={inPlay ? ws.formatWarnings : []}
          conflictCopies={inPlay ? ws.conflictCopies.length : 0}
          preserved={inPlay ? ws.preserved.length : 0}
          watcher={ws.root ? <WatcherStatus root={ws.root} port={client.watcherHealth} /> : null}
        >
          {scriptOpen ? <ZoomControl mode={zoom.mode} label={zoom.label} onDelta={zoom.zoomBy} onSetMode={zoom.setMode} onReset={zoom.reset} /> : null}
        </StatusBar>
      </div>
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
      {showRecovery && ws.recoveryOffer ? (
        <RecoveryPanel
          offer={ws.recoveryOffer}
          currentScriptText={ws.currentScriptText}
          onRecover={ws.recoverOffer}
          onDiscard={ws.discardOffer}
          onClose={() => setShowRecovery(false)}
        />
      ) : null}
      {showTitlePage ? (
        <Sheet title="Opening Pages" width={640} onClose={() => setShowTitlePage(false)} footer={<><span className="sheet__spacer" /><Button treatment="primary" onClick={() => setShowTitlePage(false)}>Close</Button></>}>
          <p>The opening pages editor arrives with the inspectors.</p>
        </Sheet>
      ) : null}
      {settingsSheet.section ? (
        <Sheet title="Settings" width={640} onClose={settingsSheet.close} footer={<><span className="sheet__spacer" /><Button treatment="primary" onClick={settingsSheet.close}>Done</Button></>}>
          {settingsSheet.section === 'help' ? <HelpContent onOpen={settingsSheet.close} /> : <p>Settings arrive with the Settings sheet.</p>}
        </Sheet>
      ) : null}
      <QuitGate settle={ws.settleForQuit} />
      {launching ? <LaunchScreen play={null} /> : null}
    </div>
  );
}

function Inspector(props: {
  ws: Workspace;
  tab: InspectorTab;
  onTab: (tab: InspectorTab) => void;
  commentsPaned: boolean;
  setFeedHost: (el: HTMLElement | null) => void;
  materialInFront: BinderItem | null;
  onExportSides: ((name: string) => void) | null;
  onPopOut: () => void;
  onBringBack: () => void;
  inert: boolean;
}) {
  const { ws, tab, onTab, commentsPaned, materialInFront, onPopOut, onBringBack } = props;
  const scene = ws.cards.find((c) => c.anchor.ordinal === (ws.caretScene ?? 0));
  return (
    <aside className="inspector" aria-label="Inspector" inert={props.inert}>
      <div className="inspector__head">
        <Segmented
          size="small"
          tight
          label="Inspector"
          value={tab}
          onChange={(id) => onTab(id as InspectorTab)}
          options={[
            { id: 'scene', label: materialInFront ? 'Sheet' : 'Scene' },
            { id: 'comments', label: 'Comments' },
          ]}
        />
        {tab === 'comments' ? (
          <IconButton label="Open as a pane" title="Move this tab into a pane of its own" size="small" neutral onClick={onPopOut}>
            <PopOutIcon size={14} />
          </IconButton>
        ) : null}
      </div>
      <div className="inspector__body">
        {tab === 'scene' && materialInFront ? (
          <SheetFacts key={materialInFront.id} item={materialInFront} derived={sheetDerived(materialInFront, ws)} onExportSides={props.onExportSides} />
        ) : tab === 'scene' ? (
          scene ? (
            <div className="inspector__scene">
              <div className="inspector__label">{[scene.act, `Scene ${scene.anchor.ordinal + 1}`].filter(Boolean).join(' · ')}</div>
              <h3>{scene.heading || 'Untitled scene'}</h3>
              {scene.synopsis ? <p>{scene.synopsis}</p> : null}
            </div>
          ) : (
            <p className="inspector__empty">No scene here</p>
          )
        ) : commentsPaned ? (
          <div className="inspector__note">
            <p>The comment list is open in a pane</p>
            <p>It kept everything — this rail is just not where it lives right now.</p>
            <Button size="small" onClick={onBringBack}>
              Bring It Back Here
            </Button>
          </div>
        ) : (
          <div ref={props.setFeedHost} className="inspector__feed" />
        )}
      </div>
    </aside>
  );
}
