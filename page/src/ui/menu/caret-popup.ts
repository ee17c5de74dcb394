// The editor's own popups at the caret: suggestion lists and command menus that live outside the
// component tree, with the same layer rules as every other menu.
import { registerLayer } from '../layers/layer-stack';

let counter = 0;
const CAUGHT = new Set(['Enter', ' ', 'Escape', 'Tab', 'ArrowDown', 'ArrowUp', 'Home', 'End', 'ArrowLeft', 'ArrowRight']);

/**
 * Ties a popup to the field or editor that owns it: a press inside does not move the caret, a
 * click on a row calls `select`, and the owner names the popup while linked.
 */
export function bindCaretPopup(popup: HTMLElement, owner: HTMLElement, select: (row: HTMLElement) => void) {
  popup.id = `caret-popup-${++counter}`;
  const keepCaret = (e: MouseEvent) => e.preventDefault();
  const click = (e: MouseEvent) => {
    const row = (e.target as Element | null)?.closest<HTMLElement>('[role="option"], [role^="menuitem"]');
    if (row && popup.contains(row)) select(row);
  };
  popup.addEventListener('mousedown', keepCaret);
  popup.addEventListener('click', click);
  const role = popup.getAttribute('role') || 'listbox';
  return {
    link(activeId?: string | null) {
      owner.setAttribute('aria-controls', popup.id);
      owner.setAttribute('aria-haspopup', role);
      owner.setAttribute('aria-expanded', 'true');
      if (activeId) {
        owner.setAttribute('aria-autocomplete', 'list');
        owner.setAttribute('aria-activedescendant', activeId);
      } else {
        owner.removeAttribute('aria-autocomplete');
        owner.removeAttribute('aria-activedescendant');
      }
    },
    unlink() {
      if (owner.getAttribute('aria-controls') !== popup.id) return;
      for (const a of ['aria-controls', 'aria-haspopup', 'aria-expanded', 'aria-autocomplete', 'aria-activedescendant']) {
        owner.removeAttribute(a);
      }
    },
    destroy() {
      popup.removeEventListener('mousedown', keepCaret);
      popup.removeEventListener('click', click);
    },
  };
}

/**
 * A command menu at the caret with real focus on its rows. Keys go to `fallback` unless they
 * move, choose or close; Return with any modifier always goes to `fallback`.
 */
export function openCaretMenu(
  popup: HTMLElement,
  owner: HTMLElement,
  close: () => void,
  fallback: (e: KeyboardEvent) => void,
  initial = 0,
): () => void {
  const layer = registerLayer();
  const rows = () => [...popup.querySelectorAll<HTMLElement>('[role^="menuitem"]')];
  rows().forEach((r) => (r.tabIndex = -1));
  rows()[initial]?.focus({ preventScroll: true });
  let done = false;
  const teardown = () => {
    if (done) return;
    done = true;
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('mousedown', onPress, true);
    layer.close();
  };
  const finish = () => {
    owner.focus({ preventScroll: true });
    teardown();
    close();
  };
  const move = (to: (at: number, n: number) => number) => {
    const list = rows();
    if (!list.length) return;
    const at = list.indexOf(document.activeElement as HTMLElement);
    list[to(at, list.length)]?.focus({ preventScroll: true });
  };
  function onKey(e: KeyboardEvent): void {
    if (!layer.isTop() || e.isComposing) return;
    const modified = e.shiftKey || e.ctrlKey || e.metaKey || e.altKey;
    const fallsThrough = (e.key === 'Enter' && modified) || !CAUGHT.has(e.key);
    if (fallsThrough) return fallback(e);
    e.preventDefault();
    e.stopPropagation();
    switch (e.key) {
      case 'Enter':
        (document.activeElement as HTMLElement | null)?.click();
        return;
      case ' ':
        (document.activeElement as HTMLElement | null)?.click();
        return;
      case 'Escape':
      case 'Tab':
        return finish();
      case 'ArrowDown':
        return move((at, n) => (at + 1) % n);
      case 'ArrowUp':
        return move((at, n) => (at - 1 + n) % n);
      case 'Home':
        return move(() => 0);
      case 'End':
        return move((_, n) => n - 1);
      case 'ArrowLeft':
      case 'ArrowRight':
        return; // no submenus; a pending leader key stays intact
    }
  }
  function onPress(e: MouseEvent): void {
    if (!popup.contains(e.target as Node)) {
      teardown();
      close();
    }
  }
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('mousedown', onPress, true);
  return teardown;
}
