// Finding a cue's target on screen, and the band of the window it shows in. The card follows what
// these answer every frame while a lesson runs.
import type { EditorView } from 'prosemirror-view';
import type { Target } from './coach';
import { isShown } from './ui-facts';
import { blockPos } from './perform';
import type { Band, Box, Side } from './place';

export interface Found {
  el: Element;
  box: Box;
  avoid: Box[];
  ring: boolean;
  prefer: Side[];
}

const NEAR: Side[] = ['below', 'above', 'right', 'left'];
const BESIDE: Side[] = ['right', 'left', 'below', 'above'];

const boxOf = (r: DOMRect | Box): Box => ({ left: r.left, top: r.top, width: r.width, height: r.height });

function firstShown(root: ParentNode, selector: string, test: (el: Element) => boolean = () => true): Element | null {
  for (const el of root.querySelectorAll(selector)) if (test(el) && isShown(el)) return el;
  return null;
}

const ui = (el: Element): Found => ({ el, box: boxOf(el.getBoundingClientRect()), avoid: [], ring: true, prefer: NEAR });
const within = (el: Element, menu: string): Found => {
  const holder = el.closest(menu);
  return { el, box: boxOf(el.getBoundingClientRect()), avoid: holder ? [boxOf(holder.getBoundingClientRect())] : [], ring: true, prefer: BESIDE };
};

/** The script line the caret stands in: the writer is typing there, so the card keeps off it too. */
function caretLine(editor: EditorView): Element | null {
  const { $head } = editor.state.selection;
  if ($head.depth < 1) return null;
  const el = editor.nodeDOM($head.before(1));
  return el instanceof Element && isShown(el) ? el : null;
}

function lineTarget(editor: EditorView, index: number): Found | null {
  const at = blockPos(editor.state, index);
  if (at === null) return null;
  const el = editor.nodeDOM(at);
  if (!(el instanceof Element) || !isShown(el)) return null;
  const own = boxOf(el.getBoundingClientRect());
  const caret = caretLine(editor);
  const line = caret && caret !== el ? [own, boxOf(caret.getBoundingClientRect())] : [own];
  const ghost = el.querySelector('.tutorial-ghost');
  const g = ghost?.getBoundingClientRect();
  if (g && g.width > 0) return { el, box: { left: g.left, top: own.top, width: g.width, height: Math.min(own.height, g.height) }, avoid: line, ring: false, prefer: NEAR };
  // A thin box where the block's text ends, where the caret would stand.
  const node = editor.state.doc.child(index);
  const end = at + 1 + node.content.size;
  let c: { left: number; top: number; bottom: number };
  try {
    c = editor.coordsAtPos(end);
  } catch {
    c = { left: own.left + own.width, top: own.top, bottom: own.top + own.height };
  }
  return { el, box: { left: c.left - 1, top: c.top, width: 2, height: Math.max(1, c.bottom - c.top) }, avoid: line, ring: false, prefer: NEAR };
}

export function resolveTarget(target: Target, editor: EditorView | null, doc: Document = document): Found | null {
  switch (target.kind) {
    case 'line':
      return editor ? lineTarget(editor, target.index) : null;
    case 'ui': {
      const sel = `[data-tutorial="${CSS.escape(target.id)}"]`;
      if (target.card !== undefined) {
        // Clear of the whole scene card, which the writer reads, types in and drags.
        const el = firstShown(doc, `[data-tutorial-card="${target.card}"] ${sel}`);
        return el ? { ...within(el, `[data-tutorial-card="${target.card}"]`), prefer: NEAR } : null;
      }
      const el =
        firstShown(doc, sel) ?? firstShown(doc, '[data-tutorial-folded]', (e) => (e.getAttribute('data-tutorial-folded') ?? '').split(/\s+/).includes(target.id));
      return el ? ui(el) : null;
    }
    case 'view': {
      const el = firstShown(doc, `.viewswitch [data-seg="${CSS.escape(target.view)}"]`);
      return el ? ui(el) : null;
    }
    case 'menu': {
      const el =
        target.id === 'format:other'
          ? firstShown(doc, '.menu [data-menu-id^="format:"]', (e) => e.getAttribute('aria-checked') !== 'true')
          : firstShown(doc, `.menu [data-menu-id="${CSS.escape(target.id)}"]`);
      return el ? within(el, '.menu') : null;
    }
    case 'element': {
      const el = firstShown(doc, `.pl-elementmenu [data-key="${CSS.escape(target.key)}"]`);
      return el ? within(el, '.pl-elementmenu') : null;
    }
    case 'focus': {
      const el = doc.activeElement;
      return el && el !== doc.body && isShown(el) ? ui(el) : null;
    }
    case 'none':
      return null;
  }
}

const px = (v: string) => Number.parseFloat(v) || 0;

/** The band of the window in which an element shows: its scrolling pane's, or the window's. */
export function viewOf(el: Element, win: Window = window): Band {
  let pinned = win.getComputedStyle(el).position === 'sticky';
  for (let at = el.parentElement; at; at = at.parentElement) {
    const style = win.getComputedStyle(at);
    if (style.position === 'sticky') pinned = true;
    if (['auto', 'scroll', 'overlay'].includes(style.overflowY)) {
      const top = at.getBoundingClientRect().top + px(style.borderTopWidth);
      const padTop = pinned ? 0 : px(style.scrollPaddingTop);
      const padBottom = pinned ? 0 : px(style.scrollPaddingBottom);
      return { top: Math.max(0, top + padTop), bottom: Math.min(win.innerHeight, top + at.clientHeight - padBottom) };
    }
  }
  return { top: 0, bottom: win.innerHeight };
}
