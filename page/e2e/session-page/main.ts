// A small page for the browser tests: the real editor with the script session on the development
// host, until the shell shows the editor. Nothing here is part of the built page.
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { editorPort } from '../../src/app/script/editor-port';
import { createServices } from '../../src/app/services/services';
import { createSessionServices } from '../../src/app/script/session-services';
import { loadPending, playPlugins, playSchema, toEditorDoc } from '../../src/editor';
import { createDevHost } from '../../src/storage/dev-host/index';
import { createRefusedSaves } from '../../src/storage/refused-saves';
import type { SaveProblem } from '../../src/storage/save-refusal';
import { readPlayFile } from '../../src/workspace/play-file';
import { holdIdleCallbacks } from '../hold-idle';

const PLAY_DIR = 'The Weight of Water';
const PLAY_FILE = `${PLAY_DIR}/${PLAY_DIR}.vorlandine`;

const text = (id: string, value: string) => {
  document.getElementById(id)!.textContent = value;
};
const say = (m: string | SaveProblem | null) => text('error-line', m === null ? '' : typeof m === 'string' ? m : `${m.title} ${m.detail} (${m.code})`);

const services = createServices({ kind: 'dev', loadDevHost: async () => createDevHost(), events: window, window });
const { client } = services;
await client.vault.open((await client.vault.pickFolder())!);
const play = await readPlayFile(client.vault, PLAY_FILE);
if (play.status !== 'valid') throw new Error('the sample play is not there');
const script = play.data.binder.find((i) => i.type === 'script')!;
const item = { id: script.id, path: `${PLAY_DIR}/${script.path}`, title: 'The Weight of Water' };
const params = new URLSearchParams(location.search);
// `long=1`: the script is a long one, which goes into the editor by its first pages.
if (params.get('long') === '1') {
  const scene = (i: number) => `INT. ROOM ${i} - DAY\n\nMara waits by the window, counting the boats as they come in.\n\nMARA\nThe tide is late tonight.\n`;
  const long = Array.from({ length: 300 }, (_, i) => scene(i + 1)).join('\n');
  (window as unknown as { __vorlandineExternalChange: (rel: string, content: string) => void }).__vorlandineExternalChange(item.path, long);
}
// `hold=1`: idle callbacks wait for `__releaseIdle()`, so the test can act while the rest is still out.
if (params.get('hold') === '1') holdIdleCallbacks();
const refused = createRefusedSaves({
  showProblem: say,
  showText: say,
  showNotice: (t) => text('notice', t),
  pcWords: () => services.capabilities.pcWords(),
  playFolder: () => PLAY_DIR,
});
const generation = 1;
const session = createSessionServices(client, window).scriptSession({
  refused,
  playId: () => play.data.id,
  playFolder: () => PLAY_DIR,
  readOnly: () => false,
  generation: () => generation,
  closing: () => false,
  lookup: (id) => (id === item.id ? item : null),
  say,
  notice: (t) => text('notice', t),
  changed: () => {
    text('status', session.status);
    text('gate', session.gate ? 'The script changed somewhere else.' : '');
  },
});

const box: { port?: ReturnType<typeof editorPort> } = {};
const view = new EditorView(document.getElementById('editor')!, {
  state: EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: playPlugins({ keyStyle: 'pc' }) }),
  dispatchTransaction: (tr) => box.port!.dispatch(tr),
});
box.port = editorPort(view, { onChange: (doc) => session.onEditorChange(doc) });
session.onEditorReady(box.port);
window.addEventListener('keydown', (e) => {
  if (e.key.toLowerCase() === 's' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    void session.onSaveShortcut();
  }
});
window.addEventListener('focus', () => session.onFocus());
// The judge of outside changes, reduced to the open script.
await client.onExternalChange((change) => {
  if (change.relPath === item.path) void session.onOutsideChange(change.hash);
});
window.addEventListener('blur', () => session.onBlur());
await session.openScript(item);
document.body.dataset.ready = 'true';
Object.assign(window, { __session: session, __scriptPath: item.path, __loadPending: () => loadPending(view.state) });
