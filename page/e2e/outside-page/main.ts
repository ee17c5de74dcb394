// A small page for the browser tests: the real workspace record inside a sample play on the
// development host, with the real editor and the judge of outside changes listening, until the
// shell shows the workspace's editor. Nothing here is part of the built page.
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { editorPort } from '../../src/app/script/editor-port';
import { createServices } from '../../src/app/services/services';
import { createWorkspace } from '../../src/app/workspace/controller';
import { playPlugins, playSchema, toEditorDoc } from '../../src/editor';
import { createDevHost } from '../../src/storage/dev-host/index';

const text = (id: string, value: string) => {
  document.getElementById(id)!.textContent = value;
};

const services = createServices({ kind: 'dev', loadDevHost: async () => createDevHost(), events: window, window });
const ws = createWorkspace({ client: services.client, ownWrites: services.ownWrites, machine: () => 'PC', pcWords: () => true });
const draw = () => {
  const r = ws.getSnapshot();
  text('status', r.status);
  const e = r.error;
  text('error-line', e === null ? '' : typeof e === 'string' ? e : `${e.title} ${e.detail} (${e.code})`);
  text('notice', r.notice ?? '');
  text('ledger', String(r.ledger.length));
  document.getElementById('banner')!.hidden = !r.gate;
};
ws.subscribe(draw);

const box: { port?: ReturnType<typeof editorPort> } = {};
const view = new EditorView(document.getElementById('editor')!, {
  state: EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: playPlugins({ keyStyle: 'pc' }) }),
  dispatchTransaction: (tr) => box.port!.dispatch(tr),
});
box.port = editorPort(view, { onChange: (doc) => ws.getSnapshot().onEditorChange(doc) });
ws.getSnapshot().onEditorReady(box.port);
document.getElementById('keep-mine')!.addEventListener('click', () => void ws.getSnapshot().keepMine());
document.getElementById('use-other')!.addEventListener('click', () => void ws.getSnapshot().loadTheirs());
window.addEventListener('blur', () => ws.windowBlur());

await ws.bootstrap();
ws.mountOutside(window);
await ws.getSnapshot().openDocumentsFolder();
const play = ws.getSnapshot().plays.find((p) => p.dir === 'The Weight of Water')!;
await ws.getSnapshot().enterPlay(play);
// Opening may add the script's speakers to its cast list: ready once those words have landed.
while (ws.getSnapshot().status !== 'saved') await new Promise((r) => setTimeout(r, 50));
draw();
document.body.dataset.ready = 'true';
Object.assign(window, { __workspace: ws, __scriptPath: ws.getSnapshot().scriptPath });
