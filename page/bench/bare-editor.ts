// What the real-window benchmark loads into the program's own web view: the editing framework
// alone, the play's text as paragraphs, on a layer over the page, with every keystroke timed from
// its event to the frame that shows it. One classic script (bundle-bare-editor.ts) defines
// `VorlandineBareEditor`.
import { baseKeymap } from 'prosemirror-commands';
import { keymap } from 'prosemirror-keymap';
import { Schema } from 'prosemirror-model';
import { EditorState, TextSelection } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';

const schema = new Schema({
  nodes: { doc: { content: 'block+' }, paragraph: { group: 'block', content: 'text*', toDOM: () => ['p', 0] }, text: {} },
});

/** Wall-clock stamps (ms since the epoch), comparable with the X server's sender on the same machine. */
const stamp = () => performance.timeOrigin + performance.now();

export interface KeyStamp {
  key: string;
  seen: number;
  /** When the frame that shows the key began: before it, the key's handling and the wait for a frame. */
  frame: number;
  painted: number;
}

export const keys: KeyStamp[] = [];
let armed = false;
const waiting: (() => void)[] = [];

/** Arms the timing: from the page's first sight of a key to the moment its frame is on screen. Arming again starts a new count. */
export function armKeyTimer(): void {
  keys.length = 0;
  if (armed) return;
  armed = true;
  window.addEventListener(
    'keydown',
    (event) => {
      const entry = { key: event.key, seen: stamp(), frame: 0, painted: 0 };
      keys.push(entry);
      requestAnimationFrame(() => {
        entry.frame = stamp();
        // After the frame's own work: the moment it is on screen.
        const ch = new MessageChannel();
        ch.port1.onmessage = () => {
          entry.painted = stamp();
          for (const w of waiting.splice(0)) w();
        };
        ch.port2.postMessage(0);
      });
    },
    true,
  );
}

/** Spans in which the page's main thread answered nothing for over 40 ms: a tick every 10 ms that came late. */
export const stalls: { start: number; end: number }[] = [];
let watching: ReturnType<typeof setInterval> | undefined;

/** Starts (or with `false` stops) noting the main thread's stalls. */
export function watchStalls(on = true): void {
  clearInterval(watching);
  watching = undefined;
  if (!on) return;
  stalls.length = 0;
  let last = stamp();
  watching = setInterval(() => {
    const now = stamp();
    if (now - last > 40) stalls.push({ start: last, end: now });
    last = now;
  }, 10);
}

/** Resolves true once `n` keys have been seen and painted, false after `limitMs`. */
export function painted(n: number, limitMs: number): Promise<boolean> {
  const done = () => keys.length >= n && keys.slice(0, n).every((k) => k.painted > 0);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(done()), limitMs);
    const check = () => {
      if (done()) {
        clearTimeout(timer);
        resolve(true);
      } else waiting.push(check);
    };
    check();
  });
}

let mounted: { view: EditorView; layer: HTMLElement } | null = null;

/** Takes the framework's layer away again, so the page beneath is the one typed into next. */
export function unmount(): void {
  mounted?.view.destroy();
  mounted?.layer.remove();
  mounted = null;
}

/** Mounts the framework over the page with the text, the caret at the end of a long line near the middle. */
export function mount(text: string): number {
  return mountParagraphs(text.split('\n'));
}

/** Mounts the framework over the page with one paragraph a line, the caret at the end of a long line near the middle. */
export function mountParagraphs(lines: readonly string[]): number {
  const layer = document.createElement('div');
  Object.assign(layer.style, { position: 'fixed', inset: '0', overflow: 'auto', background: '#fff', color: '#000', zIndex: '2147483647', font: '12pt Courier, monospace', whiteSpace: 'pre-wrap' });
  document.body.append(layer);
  const doc = schema.node('doc', null, lines.map((l) => schema.node('paragraph', null, l ? [schema.text(l)] : [])));
  const view = new EditorView(layer, { state: EditorState.create({ doc, plugins: [keymap(baseKeymap)] }) });
  mounted = { view, layer };
  let pos = 0;
  let i = 0;
  const half = Math.floor(doc.childCount / 2);
  for (; i < half; i++) pos += doc.child(i).nodeSize;
  for (; i < doc.childCount && doc.child(i).content.size < 30; i++) pos += doc.child(i).nodeSize;
  const end = pos + 1 + doc.child(Math.min(i, doc.childCount - 1)).content.size;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
  view.focus();
  view.domAtPos(end).node.parentElement?.scrollIntoView({ block: 'center' });
  return doc.childCount;
}
