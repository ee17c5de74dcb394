// The prose editor's schema: the node and mark names of the Markdown bridge, so that its documents
// load as they are. No underline and no strikethrough: Markdown has the one and the dialect writes
// not the other. Every node is drawn from the model by toDOM: a sheet's text never becomes markup.
import { Schema, type DOMOutputSpec, type Node as PMNode, type NodeSpec } from 'prosemirror-model';

const align = (node: PMNode): Record<string, string> => {
  const a = node.attrs['textAlign'];
  return a === 'center' || a === 'right' ? { style: `text-align: ${a}` } : {};
};
const alignOf = (dom: HTMLElement): string | null => {
  const a = dom.style.textAlign;
  return a === 'center' || a === 'right' ? a : null;
};

const SAFE_HREF = /^(https?:|mailto:)/i;

const cellAttrs = {
  colspan: { default: 1 },
  rowspan: { default: 1 },
  colwidth: { default: null },
  align: { default: null },
};
const cellDom = (tag: 'td' | 'th') => (node: PMNode): DOMOutputSpec => {
  const a = node.attrs['align'];
  return [tag, a === 'center' || a === 'right' || a === 'left' ? { style: `text-align: ${a}` } : {}, 0];
};
const cellParse = (tag: 'td' | 'th') => ({
  tag,
  getAttrs: (dom: HTMLElement) => {
    const a = dom.style.textAlign;
    return { align: a === 'center' || a === 'right' || a === 'left' ? a : null };
  },
});

const nodes: Record<string, NodeSpec> = {
  doc: { content: 'block+' },
  paragraph: {
    group: 'block',
    content: 'inline*',
    attrs: { textAlign: { default: null } },
    parseDOM: [{ tag: 'p', getAttrs: (dom) => ({ textAlign: alignOf(dom as HTMLElement) }) }],
    toDOM: (node) => ['p', align(node), 0],
  },
  heading: {
    group: 'block',
    content: 'inline*',
    defining: true,
    attrs: { level: { default: 1 }, textAlign: { default: null } },
    parseDOM: [1, 2, 3, 4, 5, 6].map((level) => ({
      tag: `h${level}`,
      getAttrs: (dom: HTMLElement) => ({ level, textAlign: alignOf(dom) }),
    })),
    toDOM: (node) => [`h${Math.min(6, Math.max(1, Number(node.attrs['level'])))}`, align(node), 0],
  },
  blockquote: {
    group: 'block',
    content: 'block+',
    defining: true,
    parseDOM: [{ tag: 'blockquote' }],
    toDOM: () => ['blockquote', 0],
  },
  horizontalRule: {
    group: 'block',
    parseDOM: [{ tag: 'hr' }],
    toDOM: () => ['hr'],
  },
  codeBlock: {
    group: 'block',
    content: 'text*',
    marks: '',
    code: true,
    defining: true,
    attrs: { language: { default: null } },
    parseDOM: [{ tag: 'pre', preserveWhitespace: 'full' }],
    toDOM: () => ['pre', ['code', 0]],
  },
  bulletList: {
    group: 'block',
    content: 'listItem+',
    parseDOM: [{ tag: 'ul' }],
    toDOM: () => ['ul', 0],
  },
  orderedList: {
    group: 'block',
    content: 'listItem+',
    attrs: { start: { default: 1 }, continues: { default: false } },
    parseDOM: [{ tag: 'ol', getAttrs: (dom) => ({ start: Number((dom as HTMLElement).getAttribute('start') ?? 1) || 1 }) }],
    // The numbers are drawn from a counter reset to one below the list's start.
    toDOM: (node) => {
      const start = Number(node.attrs['start']);
      return ['ol', { start: String(start), style: `counter-reset: prose-item ${start - 1}` }, 0];
    },
  },
  listItem: {
    content: 'paragraph block*',
    defining: true,
    parseDOM: [{ tag: 'li' }],
    toDOM: () => ['li', 0],
  },
  table: {
    group: 'block',
    content: 'tableRow+',
    tableRole: 'table',
    isolating: true,
    parseDOM: [{ tag: 'table' }],
    toDOM: () => ['table', ['tbody', 0]],
  },
  tableRow: {
    content: '(tableCell | tableHeader)*',
    tableRole: 'row',
    parseDOM: [{ tag: 'tr' }],
    toDOM: () => ['tr', 0],
  },
  tableCell: {
    content: 'paragraph+',
    attrs: cellAttrs,
    tableRole: 'cell',
    isolating: true,
    parseDOM: [cellParse('td')],
    toDOM: cellDom('td'),
  },
  tableHeader: {
    content: 'paragraph+',
    attrs: cellAttrs,
    tableRole: 'header_cell',
    isolating: true,
    parseDOM: [cellParse('th')],
    toDOM: cellDom('th'),
  },
  // The app-maintained marker line of a character sheet: kept where it is and written back exactly.
  managedMarker: {
    group: 'block',
    atom: true,
    selectable: false,
    attrs: { source: { default: '' } },
    parseDOM: [{ tag: 'div[data-managed-marker]', getAttrs: (dom) => ({ source: (dom as HTMLElement).dataset['source'] ?? '' }) }],
    toDOM: (node) => ['div', { 'data-managed-marker': '', 'data-source': String(node.attrs['source']), hidden: '' }],
  },
  text: { group: 'inline' },
  hardBreak: {
    inline: true,
    group: 'inline',
    selectable: false,
    parseDOM: [{ tag: 'br' }],
    toDOM: () => ['br'],
  },
};

export const proseSchema = new Schema({
  nodes,
  marks: {
    // A link never opens on click; its destination is shown, not followed.
    link: {
      attrs: { href: {} },
      inclusive: false,
      parseDOM: [{ tag: 'a[href]', getAttrs: (dom) => ({ href: (dom as HTMLElement).getAttribute('href') }) }],
      toDOM: (mark) => {
        const href = String(mark.attrs['href']);
        // Only a web or mail address is ever put where the page could follow it.
        return ['a', { ...(SAFE_HREF.test(href) ? { href } : {}), title: href, rel: 'noopener noreferrer nofollow' }, 0];
      },
    },
    bold: {
      parseDOM: [{ tag: 'strong' }, { tag: 'b' }],
      toDOM: () => ['strong', 0],
    },
    italic: {
      parseDOM: [{ tag: 'em' }, { tag: 'i' }],
      toDOM: () => ['em', 0],
    },
    code: {
      excludes: '_',
      parseDOM: [{ tag: 'code' }],
      toDOM: () => ['code', 0],
    },
  },
});

/** The names the editor is built from, for building the schema without a page. */
export const PROSE_EXTENSIONS = Object.freeze({
  nodes: Object.keys(nodes),
  marks: ['link', 'bold', 'italic', 'code'],
});
