// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { readUi } from './ui-facts';

// jsdom lays nothing out: an element has a box unless it is marked as having none.
beforeEach(() => {
  Element.prototype.getBoundingClientRect = function (this: Element) {
    const none = this.hasAttribute('data-no-box');
    return { x: 0, y: 0, left: 0, top: 0, right: 10, bottom: 10, width: none ? 0 : 10, height: none ? 0 : 10, toJSON() {} } as DOMRect;
  };
});
afterEach(() => document.body.replaceChildren());

const html = (markup: string) => (document.body.innerHTML = markup);

describe('readUi', () => {
  it('lists the shown rows of the open menus only', () => {
    html(`<div class="menu"><div data-menu-id="format:a"></div><div data-menu-id="format:b" data-no-box></div>
      <div inert><div data-menu-id="inert"></div></div><div aria-hidden="true"><div data-menu-id="hidden"></div></div></div>`);
    expect(readUi().menu).toEqual(['format:a']);
  });

  it('takes the sheet from the topmost scrim only', () => {
    html(`<div class="modal-scrim"><input data-tutorial="export-range"></div><div class="modal-scrim"><p>other</p></div>`);
    expect(readUi().sheet).toBe('other');
    html(`<div class="modal-scrim"><textarea data-tutorial="opening-notes"></textarea></div>`);
    expect(readUi().sheet).toBe('opening-pages');
    html(`<div class="modal-scrim"><input data-tutorial="export-range"></div>`);
    expect(readUi().sheet).toBe('export');
    html('');
    expect(readUi().sheet).toBeNull();
  });

  it('names the marked control around the focus and what it holds', () => {
    html(`<div data-tutorial="scene-summary"><input id="s" value="A friend"></div><button id="b">x</button>`);
    expect(readUi()).toMatchObject({ focus: null, focusText: '' });
    (document.getElementById('s') as HTMLInputElement).focus();
    expect(readUi()).toMatchObject({ focus: 'scene-summary', focusText: 'A friend' });
    (document.getElementById('b') as HTMLButtonElement).focus();
    expect(readUi()).toMatchObject({ focus: null, focusText: '' });
  });

  it('reads the watched fields only while they are on screen', () => {
    html(`<input data-tutorial="tag-field" value="">`);
    expect(readUi().fields).toEqual({ 'tag-field': '' });
    html(`<input data-tutorial="tag-field" value="x" data-no-box>`);
    expect(readUi().fields).toEqual({});
  });

  it('sees the element menu only while it shows rows', () => {
    html(`<div class="pl-elementmenu" style="display:none"><div></div></div>`);
    expect(readUi().elementMenu).toBe(false);
    html(`<div class="pl-elementmenu"><div></div></div>`);
    expect(readUi().elementMenu).toBe(true);
  });
});
