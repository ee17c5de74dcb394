// An editor on a real DOM node for tests: the play schema, a loaded document, given plug-ins.

import { EditorState, TextSelection, type Plugin } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import type { Doc } from '../../fountain';
import { toEditorDoc } from '../../editor-model/bridge';
import { loadDoc } from '../history';
import { playSchema } from '../../editor-model/schema';

// jsdom lays nothing out; scrolling the caret into view needs rectangles all the same.
function giveRects(): void {
  const none = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  const zero = () => new DOMRect(0, 0, 0, 0);
  for (const proto of [Element.prototype, Range.prototype]) {
    if (!('getClientRects' in proto) || !proto.getClientRects) proto.getClientRects = none;
    if (!('getBoundingClientRect' in proto) || !proto.getBoundingClientRect) proto.getBoundingClientRect = zero;
  }
}

const mounted: EditorView[] = [];

/** Destroys every editor the test made, so no timer of theirs outlives the test's document. */
export function unmountEditors(): void {
  for (const view of mounted.splice(0)) view.destroy();
  document.body.replaceChildren();
}

export function mountEditor(doc: Doc | null, plugins: Plugin[] = []): EditorView {
  giveRects();
  const place = document.createElement('div');
  document.body.append(place);
  const state = EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [] }), plugins });
  const view = new EditorView(place, { state });
  mounted.push(view);
  if (doc) loadDoc(view, doc);
  return view;
}

/** Puts the caret at the `n`-th occurrence-free offset: the end of block `index` unless `offset` is given. */
export function caretIn(view: EditorView, index: number, offset?: number): void {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += view.state.doc.child(i).nodeSize;
  const block = view.state.doc.child(index);
  const at = pos + 1 + (offset ?? block.content.size);
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
}

export function typeText(view: EditorView, text: string): void {
  for (const ch of text) {
    const { from, to } = view.state.selection;
    const handled = view.someProp('handleTextInput', (f) => f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)));
    if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
  }
}

/** The blocks as [type, text] pairs, line breaks shown as "\n". */
export function blocksOf(view: EditorView): [string, string][] {
  const out: [string, string][] = [];
  view.state.doc.forEach((b) => {
    let text = '';
    b.descendants((n) => {
      if (n.isText) text += n.text;
      else if (n.type.name === 'lineBreak') text += '\n';
      return true;
    });
    out.push([b.type.name, text]);
  });
  return out;
}

/** A key pressed as the editor's key handlers see it; "Mod" is Ctrl here. */
export function press(view: EditorView, chord: string): boolean {
  const m = /^((?:(?:Mod|Ctrl|Shift|Alt|Meta)-)*)(.+)$/.exec(chord)!;
  const parts = m[1]!.split('-');
  const key = m[2]!;
  const init: KeyboardEventInit = {
    key,
    ctrlKey: parts.includes('Mod') || parts.includes('Ctrl'),
    shiftKey: parts.includes('Shift'),
    altKey: parts.includes('Alt'),
    metaKey: parts.includes('Meta'),
    bubbles: true,
    cancelable: true,
  };
  const event = new KeyboardEvent('keydown', init);
  return view.someProp('handleKeyDown', (f) => f(view, event)) ?? false;
}

/** Types text, "\n" pressing Enter; a key nobody takes on Enter splits the block, as the browser would. */
export function typeKeys(view: EditorView, text: string): void {
  for (const ch of text) {
    if (ch === '\n') {
      if (!press(view, 'Enter')) view.dispatch(view.state.tr.split(view.state.selection.from));
    } else typeText(view, ch);
  }
}
