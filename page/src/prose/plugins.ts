// The prose editor's behaviour, one plug-in per concern.
import { baseKeymap, chainCommands, exitCode, setBlockType, toggleMark, wrapIn } from 'prosemirror-commands';
import { history, redo, undo } from 'prosemirror-history';
import { inputRules, textblockTypeInputRule, wrappingInputRule } from 'prosemirror-inputrules';
import { keymap } from 'prosemirror-keymap';
import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, TextSelection, type EditorState } from 'prosemirror-state';
import { goToNextCell, tableEditing } from 'prosemirror-tables';
import type { EditorView } from 'prosemirror-view';
import { boxScale, readPointsThroughZoom } from '../ui/pointer/zoomed-points';
import { documentCaret } from './caret';
import { documentLists, settleListsPlugin, type ListKeysOptions } from './lists';
import { proseSchema } from './schema';

const n = proseSchema.nodes as Record<string, NonNullable<(typeof proseSchema.nodes)[string]>>;
const m = proseSchema.marks as Record<string, NonNullable<(typeof proseSchema.marks)[string]>>;

function blockRules(): Plugin {
  return inputRules({
    rules: [
      wrappingInputRule(/^\s*>\s$/, n['blockquote']!),
      // "7." and a space start a numbered list at 7.
      wrappingInputRule(
        /^(\d+)\.\s$/,
        n['orderedList']!,
        (match) => ({ start: Number(match[1]) }),
        (match, node) => node.childCount + Number(node.attrs['start']) === Number(match[1]),
      ),
      wrappingInputRule(/^\s*([-+*])\s$/, n['bulletList']!),
      textblockTypeInputRule(/^```$/, n['codeBlock']!),
      textblockTypeInputRule(/^(#{1,6})\s$/, n['heading']!, (match) => ({ level: match[1]!.length })),
    ],
  });
}

/** The framework's spare empty paragraph after a last block that is not one, except after a list. */
function trailingParagraph(): Plugin {
  const needs = (doc: PMNode) => {
    const last = doc.lastChild;
    return !!last && last.type !== n['paragraph'] && last.type !== n['bulletList'] && last.type !== n['orderedList'];
  };
  return new Plugin({
    appendTransaction: (_trs, _old, state) => (needs(state.doc) ? state.tr.insert(state.doc.content.size, n['paragraph']!.create()).setMeta('addToHistory', false) : null),
  });
}

/** A click on the paper beside or below the words puts the caret at the nearest place in the text. */
export function paperClick(view: EditorView, event: MouseEvent): boolean {
  if (event.button !== 0 || event.target !== view.dom || event.detail > 1) return false;
  const dom = view.dom;
  const last = dom.lastElementChild as HTMLElement | null;
  const first = dom.firstElementChild as HTMLElement | null;
  if (!last || !first) return false;
  // The event is in the window's pixels; under WebKit the boxes of a zoomed sheet are not.
  const k = boxScale(dom);
  const bottom = last.getBoundingClientRect().bottom * k;
  let pos: number;
  if (event.clientY > bottom) pos = TextSelection.atEnd(view.state.doc).from;
  else {
    const box = dom.getBoundingClientRect();
    const style = getComputedStyle(dom);
    const left = (box.left + parseFloat(style.paddingLeft || '0')) * k + 1;
    const right = (box.right - parseFloat(style.paddingRight || '0')) * k - 1;
    const top = first.getBoundingClientRect().top * k + 1;
    const x = Math.min(right, Math.max(left, event.clientX));
    const y = Math.min(bottom - 1, Math.max(top, event.clientY));
    const found = view.posAtCoords({ left: x, top: y });
    if (!found) return false;
    pos = found.pos;
  }
  event.preventDefault();
  const $pos = view.state.doc.resolve(pos);
  view.dispatch(view.state.tr.setSelection(TextSelection.near($pos)).scrollIntoView());
  view.focus();
  return true;
}

export interface ProsePluginOptions extends ListKeysOptions {
  mac?: boolean;
}

export function prosePlugins(options: ProsePluginOptions = {}): Plugin[] {
  const hardBreak = chainCommands(exitCode, (state: EditorState, dispatch) => {
    dispatch?.(state.tr.replaceSelectionWith(n['hardBreak']!.create()).scrollIntoView());
    return true;
  });
  return [
    blockRules(),
    keymap({ Tab: goToNextCell(1), 'Shift-Tab': goToNextCell(-1) }),
    documentLists(options),
    keymap({
      'Mod-z': undo,
      'Shift-Mod-z': redo,
      'Mod-y': redo,
      'Mod-b': toggleMark(m['bold']!),
      'Mod-i': toggleMark(m['italic']!),
      'Mod-e': toggleMark(m['code']!),
      'Shift-Enter': hardBreak,
      'Mod-Enter': hardBreak,
      'Shift-Ctrl-0': setBlockType(n['paragraph']!),
      // Markdown has no underline and the dialect writes no strikethrough: their chords do nothing.
      'Mod-u': () => true,
      'Mod-Shift-x': () => true,
      'Mod-Shift-s': () => true,
      'Ctrl->': wrapIn(n['blockquote']!),
    }),
    keymap(baseKeymap),
    history(),
    tableEditing(),
    settleListsPlugin(),
    trailingParagraph(),
    new Plugin({
      props: {
        handleDOMEvents: {
          mousedown: (view, event) => paperClick(view, event),
          // A link never opens on click.
          click: (_view, event) => {
            if ((event.target as HTMLElement | null)?.closest?.('a')) {
              event.preventDefault();
              return true;
            }
            return false;
          },
        },
      },
    }),
    documentCaret({ mac: options.mac ?? false }),
    // Clicks, drags and double-clicks in a zoomed sheet land on the letter under the pointer.
    new Plugin({ view: (view) => ({ destroy: readPointsThroughZoom(view) }) }),
  ];
}
