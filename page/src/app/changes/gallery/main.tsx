// The review screens with fixtures: the live redline on the script, the redline pages and the
// Changes surface. Served by the development server only, never built into the release page.
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { StrictMode, useEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { loadDoc, playPlugins, playSchema, setLiveRedline, toEditorDoc, useRedlineSteps } from '../../../editor';
import { builtinFormats, formatToCss } from '../../../format';
import { parse } from '../../../fountain';
import { marginRuleCss } from '../../../review';
import { PC_WORDS } from '../../../ui/keys/system-words';
import { KitProvider } from '../../../ui/kit-context';
import { loadDevHost } from '../../../storage/host';
import { createServices, ServicesProvider } from '../../services/services';
import { Button } from '../../../ui/controls/Button';
import '../../../ui/styles/kit.css';
import { ChangesView } from '../ChangesView';
import { RedlineScript } from '../RedlineScript';
import { RedlineDocument } from '../redline-views';
import { AFTER, BEFORE, HISTORY, LEDGER, NOTES_AFTER, NOTES_BEFORE, VERSION_TEXTS } from './fixtures';

const params = new URLSearchParams(location.search);
const root = document.documentElement;
root.setAttribute('data-theme', params.get('theme') === 'dark' ? 'dark' : 'light');
root.style.colorScheme = root.getAttribute('data-theme')!;
const format = builtinFormats()[0]!;
const css = formatToCss(format) + '\n' + marginRuleCss(format);

function LiveScript() {
  const place = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<EditorView | null>(null);
  useEffect(() => {
    const v = new EditorView(place.current!, {
      state: EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: playPlugins({ keyStyle: 'pc' }) }),
    });
    loadDoc(v, parse(AFTER).doc);
    setLiveRedline(v, { before: BEFORE, after: AFTER });
    setView(v);
    (window as unknown as { reviewEditor: EditorView }).reviewEditor = v;
    return () => v.destroy();
  }, []);
  const steps = useRedlineSteps(view, true);
  return (
    <div className="review-gallery">
      <div className="review-gallery__bar" role="toolbar" aria-label="Changes in text">
        <Button size="small" onClick={() => steps.go(-1)}>
          Previous
        </Button>
        <span data-steps>{steps.count ? `${steps.index + 1} of ${steps.count}` : 'none'}</span>
        <Button size="small" onClick={() => steps.go(1)}>
          Next
        </Button>
        <Button size="small" onClick={() => view && setLiveRedline(view, null)}>
          Hide Changes
        </Button>
      </div>
      <div className="editor-surface">
        <div className="play-page review-gallery__page" ref={place} />
      </div>
    </div>
  );
}

function Pages() {
  return (
    <div className="review-gallery review-gallery--pages">
      <section style={{ width: 640 }}>
        <RedlineScript before={BEFORE} after={AFTER} format={format} label="The Kettle.fountain, with its changes marked" />
      </section>
      <section style={{ width: 380 }}>
        <RedlineScript before={BEFORE} after={AFTER} format={format} label="A narrow pane" />
      </section>
      <section style={{ width: 520 }}>
        <RedlineDocument before={NOTES_BEFORE} after={NOTES_AFTER} format={format} label="Ideas.md, with its changes marked" />
      </section>
    </div>
  );
}

function Changes() {
  const [entries, setEntries] = useState(LEDGER);
  return (
    <div style={{ width: params.get('narrow') ? 620 : 1180 }}>
      <ChangesView
        entries={entries}
        otherVersions={['The Kettle (Sam conflicted copy 2025-03-14).fountain']}
        savedCopies={[{ id: 'c1', rel: 'The Kettle.fountain', hash: '', createdMs: Date.now() - 3600_000 }]}
        savedCopiesError={null}
        readSavedCopy={async () => BEFORE}
        loadDiff={async (ids) => (ids.some((id) => id.endsWith('A1')) ? { before: NOTES_BEFORE, after: NOTES_AFTER } : { before: BEFORE, after: AFTER })}
        onSeen={(ids) => setEntries((list) => list.map((e) => (ids.includes(e.id) && e.status === 'pending' ? { ...e, status: 'kept' } : e)))}
        onSeenCopies={() => {}}
        onRevert={async () => true}
        canRevert={async () => true}
        loadOther={async () => ({ theirs: AFTER, ours: BEFORE })}
        onKeepOther={async () => true}
        onTrashOther={async () => true}
        history={{
          load: async () => HISTORY,
          read: async (_id, name) => VERSION_TEXTS[name] ?? '',
          target: () => null,
          open: () => {},
        }}
        scriptPage={(before, after, label) => <RedlineScript before={before} after={after} format={format} label={label} />}
        documentPage={(before, after, label) => <RedlineDocument before={before} after={after} format={format} label={label} />}
        inScript={{ ids: LEDGER.slice(1).map((e) => e.id), show: () => {} }}
        lookStore={null}
      />
    </div>
  );
}

const screens = { live: LiveScript, pages: Pages, changes: Changes };
const Screen = screens[(params.get('view') ?? 'changes') as keyof typeof screens] ?? Changes;

const services = createServices({ kind: 'dev', loadDevHost, events: window, window });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ServicesProvider services={services}>
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <style>{css}</style>
      <style>{`
        body { margin: 0; background: var(--surface-chrome, #ecebe8); color: var(--ink); font-family: system-ui, sans-serif; font-size: var(--text-body, 13px); }
        .review-gallery { padding: 16px; display: flex; flex-direction: column; gap: 12px; }
        .review-gallery--pages { flex-direction: row; align-items: flex-start; }
        .review-gallery__bar { display: flex; gap: 8px; align-items: center; }
        .review-gallery__page { background: var(--surface-paper, #fff); color: var(--ink, #1d1d1f); box-shadow: 0 1px 3px rgba(0,0,0,.2); margin: 0 auto; }
        .review-gallery__page .ProseMirror { outline: none; white-space: pre-wrap; }
      `}</style>
      <div data-review-gallery>
        <Screen />
      </div>
    </KitProvider>
    </ServicesProvider>
  </StrictMode>,
);
