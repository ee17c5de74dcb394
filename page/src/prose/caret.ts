// The caret drawn from the text's geometry, so that at a line wrap it stands on the side the
// writer's last move says, and stays two screen pixels wide at any zoom.
import { Plugin, PluginKey } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';

export const CARET_WIDTH = 2;
const REDRAW_AFTER_PRESS_MS = 60;

export interface Stand {
  left: number;
  top: number;
  bottom: number;
}

export type Hint =
  | { kind: 'line-end' }
  | { kind: 'vertical'; down: boolean; from: Stand }
  | { kind: 'point'; y: number }
  | null;

/** Which side of a wrap the caret stands on: the upper stand (the end of the line above) or the lower. */
export function wrapSide(upper: Stand, lower: Stand, hint: Hint): 'upper' | 'lower' {
  if (!hint) return 'lower';
  const half = (lower.bottom - lower.top) / 2;
  if (hint.kind === 'line-end') return 'upper';
  if (hint.kind === 'point') return hint.y < lower.top ? 'upper' : 'lower';
  const fromMid = (hint.from.top + hint.from.bottom) / 2;
  if (hint.down) return (upper.top + upper.bottom) / 2 - fromMid > half ? 'upper' : 'lower';
  return fromMid - (lower.top + lower.bottom) / 2 <= half ? 'lower' : 'upper';
}

/** A length on the screen's device pixels. */
const snap = (v: number, ratio: number) => Math.round(v * ratio) / ratio;

export interface CaretOptions {
  /** The window's key style: Cmd+Right and Control+E are line ends on a Mac. */
  mac?: boolean;
}

const caretKey = new PluginKey('documentCaret');

class CaretView {
  private readonly bar: HTMLDivElement;
  private hint: Hint = null;
  private phase = false;
  private pressTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => this.draw());
  private readonly onWindow = () => this.draw();

  constructor(
    private readonly view: EditorView,
    private readonly options: CaretOptions,
  ) {
    this.bar = document.createElement('div');
    this.bar.className = 'prose-caret';
    this.bar.setAttribute('aria-hidden', 'true');
    view.dom.classList.add('prose--caret-drawn');
    const host = view.dom.parentElement;
    host?.appendChild(this.bar);
    this.resize?.observe(view.dom);
    window.addEventListener('resize', this.onWindow);
    window.addEventListener('focus', this.onWindow);
    window.addEventListener('blur', this.onWindow);
    view.dom.addEventListener('keydown', this.onKey, true);
    view.dom.addEventListener('mousedown', this.onPress, true);
    view.dom.addEventListener('focus', this.onWindow);
    view.dom.addEventListener('blur', this.onWindow);
    this.draw();
  }

  private readonly onKey = (e: KeyboardEvent) => {
    const lineEnd = e.key === 'End' || (this.options.mac && ((e.metaKey && e.key === 'ArrowRight') || (e.ctrlKey && e.key === 'e')));
    if (lineEnd) this.hint = { kind: 'line-end' };
    else if ((e.key === 'ArrowUp' || e.key === 'ArrowDown') && !e.metaKey && !e.ctrlKey) {
      const from = this.stand(this.view.state.selection.head, 1);
      this.hint = from ? { kind: 'vertical', down: e.key === 'ArrowDown', from } : null;
    } else this.hint = null;
    this.phase = !this.phase;
  };

  private readonly onPress = (e: MouseEvent) => {
    this.hint = { kind: 'point', y: e.clientY };
    const hint = this.hint;
    const release = () => {
      window.removeEventListener('mouseup', release, true);
      if (this.pressTimer) clearTimeout(this.pressTimer);
      this.pressTimer = setTimeout(() => {
        if (this.hint === hint) this.draw();
      }, REDRAW_AFTER_PRESS_MS);
    };
    window.addEventListener('mouseup', release, true);
  };

  private stand(pos: number, side: -1 | 1): Stand | null {
    try {
      const c = this.view.coordsAtPos(pos, side);
      return { left: c.left, top: c.top, bottom: c.bottom };
    } catch {
      return null;
    }
  }

  update(): void {
    this.draw();
  }

  draw(): void {
    const { view, bar } = this;
    const sel = view.state.selection;
    const show = view.hasFocus() && document.hasFocus() && view.editable && sel.empty && sel.$head.parent.inlineContent;
    if (!show) {
      bar.style.display = 'none';
      return;
    }
    const lower = this.stand(sel.head, 1);
    const upper = this.stand(sel.head, -1);
    if (!lower) {
      bar.style.display = 'none';
      return;
    }
    let at = lower;
    if (upper && Math.abs(upper.top - lower.top) > (lower.bottom - lower.top) / 2 && wrapSide(upper, lower, this.hint) === 'upper') at = upper;
    // Shown before it is measured against: a hidden bar has no offset parent, and the window's
    // corner would stand in for the sheet's.
    bar.style.display = 'block';
    const host = bar.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
    const ratio = window.devicePixelRatio || 1;
    const zoom = view.dom.getBoundingClientRect().width / (view.dom.offsetWidth || 1) || 1;
    bar.style.left = `${snap((at.left - host.left) / zoom - CARET_WIDTH / 2, ratio)}px`;
    bar.style.top = `${snap((at.top - host.top) / zoom, ratio)}px`;
    bar.style.height = `${Math.max(1 / ratio, snap((at.bottom - at.top) / zoom, ratio))}px`;
    // Two identical animations: switching restarts the blink solid.
    bar.dataset['phase'] = this.phase ? 'b' : 'a';
  }

  destroy(): void {
    this.resize?.disconnect();
    window.removeEventListener('resize', this.onWindow);
    window.removeEventListener('focus', this.onWindow);
    window.removeEventListener('blur', this.onWindow);
    this.view.dom.removeEventListener('keydown', this.onKey, true);
    this.view.dom.removeEventListener('mousedown', this.onPress, true);
    this.view.dom.removeEventListener('focus', this.onWindow);
    this.view.dom.removeEventListener('blur', this.onWindow);
    if (this.pressTimer) clearTimeout(this.pressTimer);
    this.bar.remove();
  }
}

export function documentCaret(options: CaretOptions = {}): Plugin {
  return new Plugin({
    key: caretKey,
    view: (view) => new CaretView(view, options),
  });
}
