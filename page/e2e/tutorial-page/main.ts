// A small page for the browser tests: the guide's readings of the window against real boxes.
// Nothing here is part of the built page.
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { playPlugins, playSchema, toEditorDoc } from '../../src/editor';
import { ghostPlugin, showGhost } from '../../src/tutorial/ghost';
import { placeCard } from '../../src/tutorial/place';
import { resolveTarget, viewOf } from '../../src/tutorial/targets';
import { readUi } from '../../src/tutorial/ui-facts';

const doc = toEditorDoc({
  type: 'doc',
  content: [
    { type: 'character', content: [{ type: 'text', text: 'MARA' }] },
    { type: 'dialogue', content: [{ type: 'text', text: "You're" }] },
  ],
});
const editor = new EditorView(document.getElementById('editor')!, {
  state: EditorState.create({ schema: playSchema, doc, plugins: [...playPlugins({ keyStyle: 'pc' }), ghostPlugin('pc')] }),
});

Object.assign(window, { __tutorial: { placeCard, resolveTarget, viewOf, readUi, editor, showGhost } });
document.body.dataset.ready = 'true';
