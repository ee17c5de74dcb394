// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { leaderKey } from './leader';
import { playPlugins } from './plugins';
import { blocksOf, mountEditor, press, unmountEditors } from './test-support/view';

const said: string[] = [];
const editor = () => mountEditor({ type: 'doc', content: [{ type: 'action' }] }, playPlugins({ keyStyle: 'pc', announce: (w) => said.push(w) }));
const menu = () => document.querySelector<HTMLElement>('.pl-elementmenu')!;

afterEach(() => {
  unmountEditors();
  said.length = 0;
});

describe('the element menu', () => {
  it('opens on the suggested row, says its rows once, and a key handed back acts', () => {
    const view = editor();
    press(view, 'Enter');
    expect(menu().hidden).toBe(false);
    expect(menu().getAttribute('aria-label')).toBe('Element menu');
    const rows = [...menu().querySelectorAll<HTMLElement>('.pl-elementmenu__item')];
    expect(rows.map((r) => r.dataset.key).join('')).toBe('acdpst12l=>n-');
    expect(document.activeElement).toBe(rows[1]);
    expect(menu().querySelector('.pl-elementmenu__hint')!.textContent).toBe('press a key · esc cancels · Ctrl+Shift chords work anywhere');
    expect(said).toHaveLength(1);
    expect(said[0]).toMatch(/^Element menu\. A, Action; C, Character; .*equals, Scene Summary \(Not Printed\); greater than, Centered Text; N, Comment; hyphen, Page Break\. Escape cancels\.$/);
    rows[1]!.dispatchEvent(new KeyboardEvent('keydown', { key: 't', bubbles: true }));
    expect(blocksOf(view)).toEqual([['transition', '']]);
    expect(menu().hidden).toBe(true);
    expect(view.dom.hasAttribute('aria-controls')).toBe(false);
  });

  it('a click on a row runs it; Escape closes and types nothing', () => {
    const view = editor();
    press(view, ';');
    menu().querySelector<HTMLElement>('[data-key="d"]')!.click();
    expect(blocksOf(view)).toEqual([['dialogue', '']]);
    press(view, 'Tab');
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(leaderKey.getState(view.state)!.armed).toBe(false);
    // Tab's own step round the ring stays; Escape adds nothing to it.
    expect(blocksOf(view)).toEqual([['parenthetical', '']]);
  });
});
