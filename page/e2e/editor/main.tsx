// A page of its own for the play editor in Chromium: the surface on a scroller as a pane gives
// it, a script from the query or from the test, and a window hook the test reads the words
// back through. Served by the development server, or built for the benchmark.
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { Schema } from 'prosemirror-model';
import { baseKeymap } from 'prosemirror-commands';
import { keymap } from 'prosemirror-keymap';
import { StrictMode, useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { parse, serialize, type Doc, type FrontMatter } from '../../src/fountain';
import { builtinFormats } from '../../src/format/builtins';
import { fromEditorDoc } from '../../src/editor-model/bridge';
import { loadDoc } from '../../src/editor/history';
import { finishLoad, loadPending } from '../../src/editor/load-tail';
import { PlayEditor } from '../../src/editor/surface/PlayEditor';
import { paginationStorage, relayoutNow } from '../../src/editor/pagination';
import { scrollPosIntoView } from '../../src/editor/scenes';
import { spellKey } from '../../src/editor/spelling';
import '../../src/editor/surface/spell/spell.css';
import { useTutorial, type TutorialControls, type TutorialServices, type TutorialWorkspace } from '../../src/tutorial/use-tutorial';
import { CueCard } from '../../src/tutorial/CueCard';
import { layoutDoc, scenePageMap } from '../../src/layout';
import { PC_WORDS } from '../../src/ui/keys/system-words';
import { KitProvider } from '../../src/ui/kit-context';
import '../../src/ui/styles/kit.css';
import { holdIdleCallbacks } from '../hold-idle';

const params = new URLSearchParams(location.search);
const root = document.documentElement;
const theme = params.get('theme') === 'dark' ? 'dark' : 'light';
root.setAttribute('data-theme', theme);
root.setAttribute('data-appearance', theme);
root.style.colorScheme = theme;
const format = builtinFormats().find((f) => f.id === (params.get('format') ?? 'dg-modern'))!;
const paged = params.get('paged') !== '0';
// `hold=1`: a long script's rest waits for `__releaseIdle()`.
if (params.get('hold') === '1') holdIdleCallbacks();

interface Hook {
  view: EditorView | null;
  setFrontMatter: (fm: FrontMatter) => void;
  edits: number;
  frontMatter: FrontMatter;
  fountain(): string;
  roundTrip(): { fountain: string; equal: boolean; doc: Doc; back: Doc };
  load(text: string): number;
  relayout(): void;
  timeRead(text: string): number;
  timePaginate(text: string): number;
  pageCount(): number;
  scrollTo(pos: number): void;
  /** Waits until a long script's rest is in; how long that took from the call. */
  whole(): Promise<number>;
  loadPending(): boolean;
  /** With `spell=1`: waits for the surface's speller (en-US); false without one. */
  spelling(): Promise<boolean>;
}

function warm(work: () => unknown): number {
  work();
  const t0 = performance.now();
  work();
  return performance.now() - t0;
}

const hook: Hook = {
  view: null,
  setFrontMatter: () => {},
  edits: 0,
  frontMatter: {},
  fountain() {
    return serialize({ frontMatter: hook.frontMatter, doc: fromEditorDoc(hook.view!.state.doc) });
  },
  roundTrip() {
    const doc = fromEditorDoc(hook.view!.state.doc);
    const fountain = serialize({ frontMatter: hook.frontMatter, doc });
    const back = parse(fountain).doc;
    return { fountain, equal: JSON.stringify(back) === JSON.stringify(doc), doc, back };
  },
  load(text: string) {
    const t0 = performance.now();
    const parsed = parse(text);
    hook.frontMatter = parsed.frontMatter;
    hook.setFrontMatter(parsed.frontMatter);
    loadDoc(hook.view!, parsed.doc);
    // `whole=1`: the whole script goes in at once, as before a long one came in by its first pages.
    if (params.get('whole') === '1') finishLoad(hook.view!);
    return performance.now() - t0;
  },
  relayout() {
    relayoutNow(hook.view!);
  },
  // The read and the layout the load itself does, timed the second time: the load finds the code
  // warm, and a first, cold run would subtract more than the load spends on them.
  timeRead(text: string) {
    return warm(() => parse(text));
  },
  timePaginate(text: string) {
    const parsed = parse(text);
    // The engine's call the page view makes at a load.
    return warm(() => layoutDoc(parsed.doc, format, { ...META, frontMatter: parsed.frontMatter }));
  },
  pageCount() {
    return paginationStorage(hook.view!.state).total;
  },
  scrollTo(pos: number) {
    scrollPosIntoView(hook.view!, pos, { center: true });
  },
  loadPending: () => loadPending(hook.view!.state),
  async whole() {
    const t0 = performance.now();
    while (loadPending(hook.view!.state)) await new Promise((done) => setTimeout(done, 10));
    return performance.now() - t0;
  },
  async spelling() {
    if (params.get('spell') !== '1') return false;
    // The surface loads the dictionary and installs the speller itself.
    for (let i = 0; i < 200 && !spellKey.getState(hook.view!.state)?.speller; i++) await new Promise((done) => setTimeout(done, 50));
    return !!spellKey.getState(hook.view!.state)?.speller;
  },
};
(window as unknown as { __selection: (view: EditorView, pos: number) => TextSelection }).__selection = (view, pos) => TextSelection.create(view.state.doc, pos);
(window as unknown as { __editor: Hook }).__editor = hook;

const CAST = ['MARA', 'MARGARET', 'IVO'];
const META = { title: 'The Tide Table', author: 'A. Writer' };

// With `tutorial=1`: the guide mounted beside the editor as the shell mounts it, no lesson running,
// drawn again after every edit as the shell is, so its cost to a writer's keystroke is measured.
const NO_PRACTICE_WS: TutorialWorkspace = {
  mode: 'workspace',
  booted: true,
  vaultRoot: '/plays',
  playId: 'P',
  playSettled: true,
  status: 'saved',
  gate: false,
  editable: true,
  readOnly: false,
  recoveryOffer: null,
  binder: [],
  cards: [],
  lookingBelow: false,
  playsFolderHint: null,
  openMaterials: new Map(),
  sheets: { hasGate: () => false, saveMaterial: async () => true, editMaterialTags: async () => true },
  outlineNotes: { outlineGate: null },
  selectItem: async () => undefined,
  frontMatter: null,
  openScriptKey: 'P:S',
  format: { id: 'dg-modern' },
  onSaveShortcut: async () => undefined,
  setFormat: async () => undefined,
  addScene: async () => undefined,
  editSynopsis: async () => true,
  reorderScene: async () => true,
  patchFrontMatter: () => true,
  saveCharacters: () => true,
  createMaterial: async () => undefined,
  renameTo: async () => undefined,
  practicing: false,
};
const QUIET_SERVICES: TutorialServices = {
  progress: { read: async () => ({ content: null, hash: '' }), write: async () => 'h' },
  sessions: async () => [],
  trash: async () => undefined,
  keyStyle: 'pc',
  onMacWords: false,
};
const guideCell: { edited: (() => void) | null; ready: ((v: EditorView) => void) | null } = { edited: null, ready: null };
function Guide() {
  const [edits, setEdits] = useState(0);
  const [view, setView] = useState<EditorView | null>(hook.view ?? null);
  guideCell.edited = () => setEdits((n) => n + 1);
  guideCell.ready = setView;
  const controls: TutorialControls = {
    show: () => undefined,
    view: 'script',
    revealBinder: () => undefined,
    openExport: () => undefined,
    closeDialogs: () => undefined,
    writing: () => null,
    welcomeReady: true,
    material: null,
    formats: () => [],
    settingsLoaded: true,
  };
  const guide = useTutorial({ ...NO_PRACTICE_WS, status: edits % 2 ? 'unsaved' : 'saved' }, controls, view, QUIET_SERVICES);
  return <CueCard guide={guide} editor={view} />;
}

function Page() {
  const [scenes, setScenes] = useState<ReturnType<typeof scenePageMap> | null>(null);
  const [frontMatter, setFrontMatter] = useState<FrontMatter | null>(null);
  hook.setFrontMatter = (fm) => flushSync(() => setFrontMatter(fm));
  return (
    <div className="pane__body" style={{ position: 'fixed', inset: 0, overflow: 'auto' }}>
      <PlayEditor
        format={format}
        paginated={paged}
        spellcheck={params.get('spell') === '1'}
        layoutMeta={META}
        frontMatter={frontMatter}
        cast={CAST}
        cards={[]}
        scenePages={scenes}
        onJumpToScene={() => {}}
        onReady={(view) => {
          hook.view = view;
          guideCell.ready?.(view);
        }}
        onChange={(doc) => {
          hook.edits++;
          guideCell.edited?.();
          if (params.get('map') === '1') setScenes(scenePageMap(doc, format));
        }}
      />
      {params.get('tutorial') === '1' ? <Guide /> : null}
    </div>
  );
}

// The floor the editor is measured against: the framework alone, paragraphs of the same text.
const bareSchema = new Schema({ nodes: { doc: { content: 'block+' }, paragraph: { group: 'block', content: 'text*', toDOM: () => ['p', 0] }, text: {} } });

function mountBare(text: string): EditorView {
  const place = document.getElementById('root')!;
  const lines = text.split('\n');
  const doc = bareSchema.node('doc', null, lines.map((l) => bareSchema.node('paragraph', null, l ? [bareSchema.text(l)] : [])));
  const view = new EditorView(place, { state: EditorState.create({ doc, plugins: [keymap(baseKeymap)] }) });
  hook.view = view;
  return view;
}
(window as unknown as { __bare: typeof mountBare }).__bare = mountBare;

if (params.get('bare') !== '1') {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <KitProvider keyStyle="pc" words={PC_WORDS}>
        <Page />
      </KitProvider>
    </StrictMode>,
  );
}
