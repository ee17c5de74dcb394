// What the formatting bar does, as commands on a bare state, so each can be tried without a page.
import { lift, setBlockType, toggleMark, wrapIn } from 'prosemirror-commands';
import type { Node as PMNode, NodeType } from 'prosemirror-model';
import type { Command, EditorState } from 'prosemirror-state';
import { liftListItem, wrapInList } from 'prosemirror-schema-list';
import { proseSchema } from './schema';

const node = (name: string) => proseSchema.nodes[name]!;
const mark = (name: string) => proseSchema.marks[name]!;

export type ParagraphStyle = 'body' | 'h1' | 'h2' | 'h3' | 'quote' | 'code';
export const PARAGRAPH_STYLES: readonly { value: ParagraphStyle; label: string }[] = [
  { value: 'body', label: 'Body Text' },
  { value: 'h1', label: 'Heading 1' },
  { value: 'h2', label: 'Heading 2' },
  { value: 'h3', label: 'Heading 3' },
  { value: 'quote', label: 'Quote' },
  { value: 'code', label: 'Code Block' },
];

function ancestor(state: EditorState, type: NodeType): { depth: number; node: PMNode } | null {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) if ($from.node(d).type === type) return { depth: d, node: $from.node(d) };
  return null;
}

export function paragraphStyleAt(state: EditorState): ParagraphStyle {
  const block = state.selection.$from.parent;
  const inQuote = ancestor(state, node('blockquote')) !== null;
  if (block.type === node('paragraph') && !inQuote) return 'body';
  if (block.type === node('heading')) {
    const level = Number(block.attrs['level']);
    if (level >= 1 && level <= 3) return `h${level}` as ParagraphStyle;
  }
  if (inQuote) return 'quote';
  if (block.type === node('codeBlock')) return 'code';
  return 'body';
}

export function setParagraphStyle(style: ParagraphStyle): Command {
  return (state, dispatch) => {
    switch (style) {
      case 'body':
        return setBlockType(node('paragraph'))(state, dispatch) || true;
      case 'h1':
      case 'h2':
      case 'h3':
        return setBlockType(node('heading'), { level: Number(style.slice(1)) })(state, dispatch);
      case 'quote':
        return ancestor(state, node('blockquote')) ? lift(state, dispatch) : wrapIn(node('blockquote'))(state, dispatch);
      case 'code':
        return state.selection.$from.parent.type === node('codeBlock')
          ? setBlockType(node('paragraph'))(state, dispatch)
          : setBlockType(node('codeBlock'))(state, dispatch);
    }
  };
}

export const toggleBold = toggleMark(mark('bold'));
export const toggleItalic = toggleMark(mark('italic'));
export const toggleCode = toggleMark(mark('code'));

export function markActive(state: EditorState, name: string): boolean {
  const type = mark(name);
  const { from, to, empty, $from } = state.selection;
  if (empty) return !!type.isInSet(state.storedMarks ?? $from.marks());
  return state.doc.rangeHasMark(from, to, type);
}

/** On a link it removes the link; elsewhere the answer becomes the link of the selection. */
export function linkCommand(href: string | null): Command {
  return (state, dispatch) => {
    const type = mark('link');
    const { from, to, empty, $from } = state.selection;
    if (markActive(state, 'link')) {
      if (!dispatch) return true;
      let start = from;
      let end = to;
      if (empty) {
        // The whole link the caret stands in.
        const parent = $from.parent;
        const at = $from.parentOffset;
        let offset = 0;
        parent.forEach((child, pos) => {
          if (pos <= at && at <= pos + child.nodeSize && type.isInSet(child.marks)) {
            offset = $from.start();
            start = offset + pos;
            end = offset + pos + child.nodeSize;
          }
        });
      }
      dispatch(state.tr.removeMark(start, end, type));
      return true;
    }
    const target = href?.trim() ?? '';
    if (empty || target === '') return false;
    dispatch?.(state.tr.addMark(from, to, type.create({ href: target })));
    return true;
  };
}

export type Alignment = 'left' | 'center' | 'right';

export function alignmentAt(state: EditorState): Alignment {
  const a = state.selection.$from.parent.attrs['textAlign'];
  return a === 'center' || a === 'right' ? a : 'left';
}

export function inList(state: EditorState): boolean {
  return ancestor(state, node('listItem')) !== null;
}

export function setAlignment(value: Alignment): Command {
  return (state, dispatch) => {
    if (inList(state)) return false;
    const tr = state.tr;
    state.doc.nodesBetween(state.selection.from, state.selection.to, (n, pos) => {
      if (n.type === node('paragraph') || n.type === node('heading')) {
        tr.setNodeMarkup(pos, null, { ...n.attrs, textAlign: value === 'left' ? null : value });
      }
    });
    dispatch?.(tr);
    return true;
  };
}

export function listKindAt(state: EditorState): 'bulletList' | 'orderedList' | null {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) {
    const name = $from.node(d).type.name;
    if (name === 'bulletList' || name === 'orderedList') return name;
  }
  return null;
}

export function toggleList(kind: 'bulletList' | 'orderedList'): Command {
  return (state, dispatch) => {
    const current = listKindAt(state);
    if (current === kind) {
      // Out of every level of the list, as one step.
      let s = state;
      const tr = state.tr;
      let moved = false;
      while (listKindAt(s) !== null) {
        let took = false;
        liftListItem(node('listItem'))(s, (t) => {
          for (const step of t.steps) tr.step(step);
          s = s.apply(t);
          took = true;
        });
        if (!took) break;
        moved = true;
      }
      if (moved) dispatch?.(tr);
      return moved;
    }
    if (current !== null) {
      const $from = state.selection.$from;
      for (let d = $from.depth; d > 0; d--) {
        if ($from.node(d).type.name === current) {
          dispatch?.(state.tr.setNodeMarkup($from.before(d), node(kind), kind === 'orderedList' ? { start: 1, continues: false } : null));
          return true;
        }
      }
    }
    return wrapInList(node(kind))(state, dispatch);
  };
}

export const insertTable: Command = (state, dispatch) => {
  const cell = (type: string) => node(type).createAndFill()!;
  const row = (type: string) => node('tableRow').create(null, [cell(type), cell(type), cell(type)]);
  const table = node('table').create(null, [row('tableHeader'), row('tableCell'), row('tableCell')]);
  dispatch?.(state.tr.replaceSelectionWith(table).scrollIntoView());
  return true;
};

export const insertDivider: Command = (state, dispatch) => {
  dispatch?.(state.tr.replaceSelectionWith(node('horizontalRule').create()).scrollIntoView());
  return true;
};
