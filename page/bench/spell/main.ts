// The page of the spelling keystroke bench: the play editor with every plug-in, a long play in
// it, and the time from each key event to the frame after its transaction.
import { EditorState, TextSelection, type Transaction } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { toEditorDoc } from '../../src/editor-model/bridge';
import { loadDoc } from '../../src/editor/history';
import { playPlugins } from '../../src/editor/plugins';
import { playSchema } from '../../src/editor-model/schema';
import { setSpeller, spellKey } from '../../src/editor/spelling';
import { parse } from '../../src/fountain';
import { loadDictionary } from '../../src/spell/load-dictionary';
import { createSpeller } from '../../src/spell/speller';
import { STAGE_WORDS } from '../../src/spell/stage-words';
import '../../src/editor/surface/spell/spell.css';

// ?bare: ProseMirror alone with the same text, the floor of any editor on this page.
const bare = new URLSearchParams(location.search).has('bare');
const keys: number[] = [];
let samples: number[] = [];

const view = new EditorView(document.getElementById('editor')!, {
  state: EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins: bare ? [] : playPlugins({ keyStyle: 'pc' }) }),
  attributes: { spellcheck: 'false' },
  dispatchTransaction(tr: Transaction) {
    view.updateState(view.state.apply(tr));
    const t0 = tr.docChanged ? keys.shift() : undefined;
    if (t0 !== undefined) requestAnimationFrame(() => samples.push(performance.now() - t0));
  },
});
// The key event's own time: a key that waited behind other work counts its wait.
view.dom.addEventListener('keydown', (e) => keys.push(e.timeStamp), true);

declare global {
  interface Window {
    bench: {
      load(text: string): number;
      spelling(on: boolean): Promise<void>;
      start(): void;
      stop(): number[];
      checked(): boolean;
    };
  }
}

window.bench = {
  load(text) {
    const doc = parse(text).doc;
    loadDoc(view, doc);
    // The caret at the end of the middle speech.
    let target = -1;
    const half = view.state.doc.childCount >> 1;
    view.state.doc.forEach((b, pos, i) => {
      if (target < 0 && i >= half && b.type.name === 'dialogue') target = pos + b.nodeSize - 1;
    });
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, target)).scrollIntoView());
    view.focus();
    return view.state.doc.childCount;
  },
  async spelling(on) {
    if (bare) return;
    const lexicon = on ? await loadDictionary('en-US') : null;
    setSpeller(lexicon ? createSpeller(lexicon, STAGE_WORDS) : null)(view.state, view.dispatch);
  },
  start() {
    keys.length = 0;
    samples = [];
  },
  stop: () => samples,
  checked() {
    const s = spellKey.getState(view.state);
    if (!s) return true;
    return s.speller !== null && s.sweep === null && s.news === null;
  },
};
