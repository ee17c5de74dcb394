// A small page for the browser tests: the play editor with its spelling and comments, the
// margin beside the sheet and the feed, on the development server only. `window.notes` reads
// the script the editor would write.
import { StrictMode, useCallback, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { CommentsFeed, CommentsMargin } from '../../src/editor/surface/comments';
import type { MarginState } from '../../src/comments/margin';
import { fromEditorDoc, toEditorDoc } from '../../src/editor-model/bridge';
import { loadDoc } from '../../src/editor/history';
import { playPlugins } from '../../src/editor/plugins';
import { playSchema } from '../../src/editor-model/schema';
import { parse, serialize } from '../../src/fountain';
import { SpellMenu } from '../../src/editor/surface/spell/SpellMenu';
import { useSpellcheck } from '../../src/editor/surface/spell/use-spellcheck';
import { applyPatch, createSettingsStore, readSettings } from '../../src/storage/settings';
import { ensureAnnouncer } from '../../src/ui/announce/announce';
import { KitProvider } from '../../src/ui/kit-context';
import { PC_WORDS } from '../../src/ui/keys/system-words';
import { SettingsProvider } from '../../src/ui/settings/settings-context';
import '../../src/ui/styles/kit.css';

const params = new URLSearchParams(location.search);
document.documentElement.setAttribute('data-theme', params.get('theme') === 'dark' ? 'dark' : 'light');

let saved = readSettings({});
const settings = createSettingsStore(
  {
    get: () => Promise.resolve(saved),
    update: (p) => {
      saved = applyPatch(saved, p);
      return Promise.resolve(saved);
    },
  },
  null,
);

declare global {
  interface Window {
    notes: { fountain(): string; load(text: string): void; roundTrip(text: string): string };
  }
}

function write(view: EditorView): string {
  return serialize({ frontMatter: {}, doc: fromEditorDoc(view.state.doc) });
}

function Page() {
  const mount = useRef<HTMLDivElement>(null);
  const sheet = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<EditorView | null>(null);
  const [margin, setMargin] = useState<MarginState>({ show: false, reserve: 0 });
  const [feed, setFeed] = useState(params.has('feed'));

  useEffect(() => {
    const v = new EditorView(mount.current!, {
      state: EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: playPlugins({ keyStyle: 'pc' }) }),
      attributes: { spellcheck: 'false', class: 'notes-editor' },
    });
    loadDoc(v, parse(params.get('script') ?? '').doc);
    window.notes = {
      fountain: () => write(v),
      load: (text) => loadDoc(v, parse(text).doc),
      // A script read into a fresh editor and written back, as the next session would.
      roundTrip(text) {
        const other = new EditorView(document.createElement('div'), { state: EditorState.create({ schema: playSchema, doc: toEditorDoc(parse(text).doc) }) });
        const out = write(other);
        other.destroy();
        return out;
      },
    };
    setView(v);
    ensureAnnouncer();
    return () => v.destroy();
  }, []);

  const { learn, ignore } = useSpellcheck(view, { language: params.get('lang') ?? 'en-US', cast: ['Mara'] });
  const wantFeed = useCallback(() => setFeed(true), []);

  return (
    <div style={{ display: 'flex', height: '100vh', background: 'var(--desk)' }}>
      <div className="notes-desk" style={{ flex: 1, padding: 24, overflow: 'auto', position: 'relative' }}>
        <div className={margin.show ? 'notes-surface comments-shown' : 'notes-surface'} style={{ position: 'relative', width: 672, margin: '0 auto', transform: `translateX(${-margin.reserve / 2}px)` }}>
          <div ref={sheet} className="notes-sheet" style={{ background: 'var(--surface-paper)', padding: '72px 72px 72px 96px', minHeight: 600, boxShadow: 'var(--shadow-control)' }}>
            <div ref={mount} style={{ color: 'var(--ink)', fontFamily: "'Courier Prime', 'Courier New', monospace", fontSize: 16, lineHeight: '20px', outline: 'none', whiteSpace: 'pre-wrap' }} />
          </div>
          {view ? <CommentsMargin editor={view} onReport={setMargin} onWantFeed={wantFeed} sheet={() => sheet.current} /> : null}
        </div>
      </div>
      {feed ? (
        <aside style={{ width: 300, borderLeft: '1px solid var(--line)', background: 'var(--surface-chrome)', overflow: 'auto' }}>
          <CommentsFeed editor={view} onJump={(pos) => view?.focus() ?? pos} />
        </aside>
      ) : null}
      <SpellMenu editor={view} onLearn={learn} onIgnore={ignore} />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <SettingsProvider store={settings}>
        <Page />
      </SettingsProvider>
    </KitProvider>
  </StrictMode>,
);
