// The newest change from outside drawn over the live script: decorations only, so nothing of it
// can be typed into the play or saved with it, and taking it away leaves the script as it was.
// The writer may have typed since the change arrived, so words are marked only on an element
// that still reads as the change left it: marks on words the change never wrote would credit it
// with the writer's own.

import { DOMSerializer, type Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Transaction } from 'prosemirror-state';
import { ReplaceStep } from 'prosemirror-transform';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import { dropRangeMarkers } from '../comments';
import { parse } from '../fountain';
import { redlineChanges, redlineRows, textToken, tokenTexts, type RedlineRow, type RedlineToken, type RedlineUnit } from '../review/redline';
import { toEditorDoc } from '../editor-model/bridge';
import { playSchema } from '../editor-model/schema';

export interface RedlineTexts {
  before: string;
  after: string;
}

export interface LiveRedline {
  decorations: DecorationSet;
  /** Elements the change cut, added or rewrote. */
  changes: number;
}

interface LiveToken extends RedlineToken {
  from: number;
  to: number;
  text: string;
}

interface LiveBlock extends RedlineUnit {
  tokens: LiveToken[];
  node: PMNode;
  /** Where the block starts in its document. */
  pos: number;
}

const WHOLE = new Set(['boneyard', 'pageBreak']);
const RANGE_MARKS = new Set(['commentRange', 'commentRangeEnd']);

function setAttrs(node: PMNode): string {
  const attrs = node.attrs as Record<string, unknown>;
  const set = Object.keys(attrs)
    .filter((k) => attrs[k] !== null && attrs[k] !== undefined && attrs[k] !== false && attrs[k] !== '')
    .sort()
    .map((k) => [k, attrs[k]]);
  return set.length ? JSON.stringify(set) : '';
}

/** The blocks of a document as the redline compares them; `withAttrs` false for the page itself. */
function liveBlocks(doc: PMNode, withAttrs: boolean): LiveBlock[] {
  const out: LiveBlock[] = [];
  doc.forEach((node, offset) => {
    const extra = withAttrs ? setAttrs(node) : '';
    const start = offset + 1;
    if (WHOLE.has(node.type.name)) {
      const text = node.textContent;
      out.push({ kind: node.type.name, extra, whole: true, node, pos: offset, tokens: [{ key: text, word: true, from: start, to: start + node.content.size, text }] });
      return;
    }
    const tokens: LiveToken[] = [];
    node.forEach((child, at) => {
      const from = start + at;
      if (child.isText) {
        const prefix =
          child.marks
            .filter((m) => !RANGE_MARKS.has(m.type.name))
            .map((m) => m.type.name)
            .sort()
            .join('+') + '\u0002';
        let p = from;
        for (const t of tokenTexts(child.text ?? '')) {
          tokens.push({ ...textToken(t, prefix + t), from: p, to: p + t.length, text: t });
          p += t.length;
        }
      } else if (child.type.name === 'lineBreak') {
        tokens.push({ key: '\n', word: false, space: true, from, to: from + child.nodeSize, text: '\n' });
      } else {
        const key = '\u0003' + child.type.name + '\u0002' + JSON.stringify(child.attrs) + '\u0002' + child.textContent;
        tokens.push({ key, word: true, from, to: from + child.nodeSize, text: child.textContent });
      }
    });
    out.push({ kind: node.type.name, extra, node, pos: offset, tokens });
  });
  return out;
}

/** A Fountain text as the editor would hold it, or null when it yields nothing the schema takes. */
function editorDocOf(text: string): PMNode | null {
  try {
    const doc = dropRangeMarkers(parse(text).doc);
    if (!doc.content.length) return null;
    const node = toEditorDoc(doc);
    node.check();
    return node;
  } catch {
    return null;
  }
}

const serializer = () => DOMSerializer.fromSchema(playSchema);

/** A cut element drawn as the element it was, struck through, never editable. */
function cutBlockWidget(node: PMNode): (view: EditorView) => HTMLElement {
  return (view) => {
    const doc = view.dom.ownerDocument;
    const el = serializer().serializeNode(node, { document: doc }) as HTMLElement;
    el.setAttribute('data-redline', 'del');
    el.setAttribute('contenteditable', 'false');
    if (!WHOLE.has(node.type.name)) {
      const del = doc.createElement('del');
      del.className = 'redline-del';
      del.append(...Array.from(el.childNodes));
      el.append(del);
    }
    return el;
  };
}

/** Cut words inside a rewritten element: set as text, never as markup (another program wrote them). */
function cutWordsWidget(text: string): (view: EditorView) => HTMLElement {
  return (view) => {
    const doc = view.dom.ownerDocument;
    const span = doc.createElement('span');
    span.className = 'redline-cut';
    const lead = /^\s*/.exec(text)![0];
    const trail = text.length > lead.length ? /\s*$/.exec(text)![0] : '';
    const core = text.slice(lead.length, text.length - trail.length);
    if (lead) span.append(doc.createTextNode(lead));
    if (core) {
      const del = doc.createElement('del');
      del.className = 'redline-del';
      del.textContent = core;
      span.append(del);
    }
    if (trail) span.append(doc.createTextNode(trail));
    return span;
  };
}

const INS = { nodeName: 'ins', class: 'redline-add' };

/** The decorations that draw the change from `before` to `after` on `doc`, the page as it stands. */
export function liveRedline(doc: PMNode, before: string, after: string): LiveRedline {
  const none: LiveRedline = { decorations: DecorationSet.empty, changes: 0 };
  const was = editorDocOf(before);
  const now = editorDocOf(after);
  if (!was || !now) return none;
  const a = liveBlocks(was, true);
  const b = liveBlocks(now, true);
  const rows = redlineRows(a, b);
  const changes = redlineChanges(rows);
  if (!changes) return none;

  // Where each block of the after-text stands on the page, and whether it was rewritten since.
  const page = liveBlocks(doc, false);
  const plain = liveBlocks(now, false);
  const onPage = new Map<number, { block: LiveBlock; rewritten: boolean }>();
  for (const r of redlineRows(plain, page)) {
    if (r.state === 'same') onPage.set(r.a, { block: page[r.b]!, rewritten: false });
    else if (r.state === 'mod') onPage.set(r.a, { block: page[r.b]!, rewritten: true });
  }

  const decos: Decoration[] = [];
  let order = 0;
  const widget = (pos: number, before: boolean, toDOM: (view: EditorView) => HTMLElement) => {
    order++;
    decos.push(Decoration.widget(pos, toDOM, { side: before ? -100000 + order : order, ignoreSelection: true, key: `redline-${order}` }));
  };
  const nextOnPage = (from: number): LiveBlock | null => {
    for (let j = from; j < rows.length; j++) {
      const r = rows[j]!;
      if (r.state === 'del') continue;
      const at = onPage.get(r.b);
      if (at) return at.block;
    }
    return null;
  };

  rows.forEach((row: RedlineRow, i) => {
    if (row.state === 'same') return;
    if (row.state === 'del') {
      const next = nextOnPage(i + 1);
      const old = a[row.a]!.node;
      if (next) widget(next.pos, true, cutBlockWidget(old));
      else widget(doc.content.size, false, cutBlockWidget(old));
      return;
    }
    const at = onPage.get(row.b);
    if (!at) return;
    const el = at.block;
    decos.push(Decoration.node(el.pos, el.pos + el.node.nodeSize, { 'data-redline': row.state }));
    if (at.rewritten) return;
    if (row.state === 'add') {
      if (!el.whole && el.node.content.size > 0) decos.push(Decoration.inline(el.pos + 1, el.pos + 1 + el.node.content.size, INS));
      return;
    }
    const old = a[row.a]!;
    let anchor = el.pos + 1;
    for (const part of row.parts) {
      if (part.state === 'del') {
        const text = part.a.map((k) => old.tokens[k]!.text).join('');
        if (text) widget(anchor, true, cutWordsWidget(text));
        continue;
      }
      const toks = part.b.map((k) => el.tokens[k]!).filter(Boolean);
      if (toks.length) anchor = toks[toks.length - 1]!.to;
      if (part.state === 'add') {
        const words = toks.filter((t) => !t.space);
        if (words.length) decos.push(Decoration.inline(words[0]!.from, words[words.length - 1]!.to, INS));
      }
    }
  });
  return { decorations: DecorationSet.create(doc, decos), changes };
}

interface LayerState {
  texts: RedlineTexts | null;
  decorations: DecorationSet;
}

const liveRedlineKey = new PluginKey<LayerState>('liveRedline');

/** A step that put a whole new document in place of one that was not empty. */
function replacedWhole(tr: Transaction): boolean {
  return tr.steps.some((step, i) => {
    if (!(step instanceof ReplaceStep)) return false;
    const before = tr.docs[i]!;
    const s = step as unknown as { from: number; to: number };
    return before.content.size > 0 && s.from === 0 && s.to === before.content.size;
  });
}

/** The layer the live editor always loads; it draws nothing until texts are set. */
export function LiveRedline(): Plugin<LayerState> {
  return new Plugin<LayerState>({
    key: liveRedlineKey,
    state: {
      init: () => ({ texts: null, decorations: DecorationSet.empty }),
      apply(tr, value, _old, state) {
        const meta = tr.getMeta(liveRedlineKey) as { texts: RedlineTexts | null } | undefined;
        if (meta) {
          if (!meta.texts) return { texts: null, decorations: DecorationSet.empty };
          return { texts: meta.texts, decorations: liveRedline(state.doc, meta.texts.before, meta.texts.after).decorations };
        }
        if (!value.texts || !tr.docChanged) return value;
        if (replacedWhole(tr)) return { texts: value.texts, decorations: liveRedline(state.doc, value.texts.before, value.texts.after).decorations };
        return { texts: value.texts, decorations: value.decorations.map(tr.mapping, tr.doc) };
      },
    },
    props: {
      decorations: (state) => liveRedlineKey.getState(state)?.decorations ?? DecorationSet.empty,
    },
  });
}

/** The texts drawn now, or null. */
export function liveRedlineTexts(view: EditorView): RedlineTexts | null {
  return liveRedlineKey.getState(view.state)?.texts ?? null;
}

/** Draws the change between the two texts, or takes it off with null; never an undo step. */
export function setLiveRedline(view: EditorView, texts: RedlineTexts | null): void {
  if (view.isDestroyed) return;
  const state = liveRedlineKey.getState(view.state);
  if (!state) return;
  const now = state.texts;
  if (now === texts) return;
  if (now && texts && now.before === texts.before && now.after === texts.after) return;
  if (!now && !texts) return;
  view.dispatch(view.state.tr.setMeta(liveRedlineKey, { texts: texts ? { before: texts.before, after: texts.after } : null }).setMeta('addToHistory', false));
}
