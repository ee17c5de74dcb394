// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { anyLayerOpen } from '../layers/layer-stack';
import { bindCaretPopup, openCaretMenu } from './caret-popup';

function fixture(role: 'listbox' | 'menu', rowRole: string) {
  document.body.replaceChildren();
  const owner = document.createElement('div');
  owner.contentEditable = 'true';
  owner.tabIndex = 0;
  const popup = document.createElement('div');
  popup.setAttribute('role', role);
  const rows = ['Hamlet', 'Horatio', 'Ophelia'].map((name, i) => {
    const row = document.createElement('div');
    row.setAttribute('role', rowRole);
    row.id = `row-${i}`;
    row.textContent = name;
    popup.appendChild(row);
    return row;
  });
  document.body.append(owner, popup);
  return { owner, popup, rows };
}

const key = (k: string, init: KeyboardEventInit = {}) =>
  window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init }));

describe('caret popups', () => {
  test('the owner names its popup while linked; a press inside keeps the caret; a row click selects', () => {
    const { owner, popup, rows } = fixture('listbox', 'option');
    const select = vi.fn();
    const bound = bindCaretPopup(popup, owner, select);
    expect(popup.id).toMatch(/^caret-popup-\d+$/);
    bound.link('row-1');
    expect([owner.getAttribute('aria-controls'), owner.getAttribute('aria-haspopup'), owner.getAttribute('aria-activedescendant')]).toEqual([
      popup.id,
      'listbox',
      'row-1',
    ]);
    const press = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    rows[0]!.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    rows[2]!.click();
    expect(select).toHaveBeenCalledWith(rows[2]);
    owner.setAttribute('aria-controls', 'someone-else');
    bound.unlink();
    expect(owner.getAttribute('aria-controls')).toBe('someone-else');
    bound.destroy();
  });

  test('a command menu owns the keys on its layer: moves, chooses, hands modified Return on, and closes to the owner', () => {
    const { owner, popup, rows } = fixture('menu', 'menuitem');
    const close = vi.fn();
    const fallback = vi.fn();
    const clicked = vi.fn();
    rows[2]!.addEventListener('click', clicked);
    const teardown = openCaretMenu(popup, owner, close, fallback, 1);
    expect(anyLayerOpen()).toBe(true);
    expect(document.activeElement).toBe(rows[1]);
    key('ArrowDown');
    key('Enter');
    expect(clicked).toHaveBeenCalledTimes(1);
    key('Enter', { shiftKey: true });
    key('x');
    expect(fallback.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(['Enter', 'x']);
    key('ArrowRight');
    expect(document.activeElement).toBe(rows[2]);
    key('Escape');
    expect(document.activeElement).toBe(owner);
    expect(close).toHaveBeenCalledTimes(1);
    expect(anyLayerOpen()).toBe(false);
    teardown();
  });
});
