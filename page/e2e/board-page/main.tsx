// The binder rail, the Board and the Outline over the real workspace record on the development
// host, on a page of their own until the shell mounts them. Served by the development server only.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useServices } from '../../src/app/services/services';
import { extractScenes, serialize } from '../../src/fountain';
import { scenePageMap } from '../../src/layout';
import { startPage } from '../../src/app/boot/start';
import { BinderRail } from '../../src/app/binder/BinderRail';
import { Corkboard } from '../../src/app/board/Corkboard';
import { OutlineNotes } from '../../src/app/board/OutlineNotes';
import { Outliner } from '../../src/app/board/Outliner';
import { useFormatRegistry } from '../../src/app/formats/use-format-registry';
import { useWorkspace } from '../../src/app/shell/use-workspace';
import { noteEditorMounted } from '../../src/app/shell/deferred-loader';
import type { Workspace } from '../../src/app/workspace/types';
import { Segmented } from '../../src/ui/controls/Segmented';
import { ToastHost, useToast } from '../../src/ui/toast/ToastHost';
import '../../src/ui/styles/kit.css';

// This page draws no script editor: an open must not wait for the shell's.
noteEditorMounted(true);

const params = new URLSearchParams(location.search);
const PLAY = params.get('play') ?? 'The Weight of Water';
const SCRIPT = 'The Weight of Water.fountain';

// The benchmark hands in a long play before the page opens it, and drives the page through these.
interface BenchWindow {
  __BOARD_BENCH_TEXT__?: string;
  __vorlandineQuietWrite?: (rel: string, text: string) => void;
  __boardBench?: unknown;
}
const benchWindow = window as unknown as BenchWindow;

/** After the frame's own work: the moment it is on screen. */
const nextFrame = () =>
  new Promise<void>((done) =>
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => done();
      ch.port2.postMessage(0);
    }),
  );

function Messages({ ws }: { ws: Workspace }) {
  const toast = useToast();
  useEffect(() => {
    if (ws.error === null) return;
    const e = ws.error;
    toast(typeof e === 'string' ? { kind: 'error', title: e } : { kind: 'error', title: e.title, detail: e.detail, code: e.code });
    ws.dismissError();
  }, [ws, toast]);
  return null;
}

function Stage() {
  const ws = useWorkspace();
  const formats = useFormatRegistry();
  const [view, setView] = useState(params.get('view') ?? 'corkboard');
  const asked = useRef({ folder: false, play: false });
  useEffect(() => {
    if (ws.booted && ws.vaultRoot === null && !asked.current.folder) {
      asked.current.folder = true;
      void ws.openDocumentsFolder();
    } else if (ws.mode === 'picker' && ws.plays.length > 0 && !asked.current.play) {
      const play = ws.plays.find((p) => p.dir === PLAY);
      if (!play) return;
      asked.current.play = true;
      const text = benchWindow.__BOARD_BENCH_TEXT__;
      if (text !== undefined) benchWindow.__vorlandineQuietWrite?.(`${PLAY}/${SCRIPT}`, text);
      void ws.enterPlay(play);
    }
  }, [ws]);
  const { client } = useServices();
  const live = useRef(ws);
  live.current = ws;
  useEffect(() => {
    if (benchWindow.__BOARD_BENCH_TEXT__ === undefined) return;
    // The peer: the same script serialized and written alone, with nothing of the board around it.
    const writeAgain = async (rel: string) => {
      const now = await client.vault.read(rel);
      const doc = live.current.document;
      const t0 = performance.now();
      if (doc) serialize({ frontMatter: {}, doc });
      // The bytes on disk go back unchanged, so the page's own expectation still holds.
      await client.vault.write(rel, now.content, now.hash);
      return performance.now() - t0;
    };
    benchWindow.__boardBench = {
      cards: () => live.current.cards.length,
      async showBoard() {
        flushSync(() => setView('script'));
        await nextFrame();
        const t0 = performance.now();
        flushSync(() => setView('corkboard'));
        document.body.getBoundingClientRect();
        const rendered = performance.now() - t0;
        await nextFrame();
        return { rendered, shown: performance.now() - t0 };
      },
      async reorder(from: number, to: number) {
        // When the script's own write goes out and lands, seen from the client every write passes through.
        const vault = client.vault as { write: typeof client.vault.write };
        const write = vault.write;
        let sent = NaN;
        let landed = NaN;
        vault.write = async (rel, ...rest) => {
          if (rel === SCRIPT) sent = performance.now();
          const answer = await write(rel, ...rest);
          if (rel === SCRIPT) landed = performance.now();
          return answer;
        };
        const t0 = performance.now();
        try {
          const pending = live.current.reorderScene(from, to);
          const ok = await pending;
          return { sent: sent - t0, landed: landed - t0, whole: performance.now() - t0, ok };
        } finally {
          vault.write = write;
        }
      },
      async writes() {
        return { script: await writeAgain(SCRIPT) };
      },
    };
  }, [client]);
  const toScript = useCallback(() => setView('script'), []);
  const scenePages = useMemo(() => (ws.document ? scenePageMap(ws.document, formats.resolve(null).spec) : null), [ws.document, formats]);
  if (ws.mode !== 'workspace') return <p data-testid="opening">Opening…</p>;
  const board = {
    cards: ws.cards,
    onReorder: ws.reorderScene,
    onSetCard: ws.setCard,
    onEditSynopsis: ws.editSynopsis,
    onOpenScene: toScript,
    scenePages,
  };
  const headings = ws.document ? extractScenes(ws.document).map((s) => s.heading) : [];
  return (
    <div className="test-window">
      <Messages ws={ws} />
      <BinderRail ws={ws} scenePages={scenePages} onOpenScene={() => setView('script')} />
      <main className="test-main">
        <div className="test-toolbar">
          <Segmented
            label="View"
            value={view}
            onChange={setView}
            options={[
              { id: 'script', label: 'Script' },
              { id: 'corkboard', label: 'Board' },
              { id: 'outliner', label: 'Outline' },
            ]}
          />
          <span data-testid="save-status">{ws.status}</span>
        </div>
        {view === 'corkboard' ? <Corkboard {...board} onAddScene={() => ws.addScene()} /> : null}
        {view === 'outliner' ? <Outliner {...board} notes={<ScratchNotes />} /> : null}
        {view === 'script' ? (
          <ol className="test-script" aria-label="Script scenes">
            {headings.map((h, i) => (
              <li key={i}>{h}</li>
            ))}
          </ol>
        ) : null}
      </main>
    </div>
  );
}

// The outline session lands with the material sessions; until then the scratchpad keeps its words here.
function ScratchNotes() {
  const [kept, setKept] = useState('');
  return (
    <OutlineNotes
      notes={kept}
      notesPath={kept === '' ? null : 'Outline.md'}
      onEditNotes={(body) => (setKept(body), true)}
      onNotesDirty={() => undefined}
      notesReset={0}
      notesReady
      notesGate={null}
      onResolveNotesGate={() => undefined}
    />
  );
}

function Root() {
  return (
    <ToastHost>
      <style>{`
        html, body, #root { height: 100%; margin: 0; }
        body { background: var(--desk); font-family: var(--font-ui); }
        .test-window { display: flex; height: 100%; }
        .test-main { flex: 1; min-width: 0; display: flex; flex-direction: column; }
        .test-toolbar { display: flex; align-items: center; justify-content: center; gap: 12px; height: var(--toolbar-h); background: var(--surface-chrome); border-bottom: var(--hairline) solid var(--line); }
        .test-toolbar [data-testid='save-status'] { position: absolute; right: 16px; font-size: var(--text-small); color: var(--ink-3); }
        .test-script { padding: 24px 48px; color: var(--ink); }
      `}</style>
      <Stage />
    </ToastHost>
  );
}

await startPage(Root);
