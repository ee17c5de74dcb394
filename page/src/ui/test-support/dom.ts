// jsdom lays nothing out: give every element outside a hidden subtree a box, so focus rules that
// skip boxless nodes can be tested, and let tests say how big a menu measures.
import { afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';

export const measured = { width: 200, height: 300 };

HTMLElement.prototype.getClientRects = function (this: HTMLElement) {
  const rect = this.getBoundingClientRect();
  return (this.closest('[hidden]') ? [] : [rect]) as unknown as DOMRectList;
};
HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
  const menu = this.getAttribute('role') === 'menu' || this.getAttribute('role') === 'listbox';
  const { width, height } = menu ? measured : { width: 100, height: 20 };
  return { x: 0, y: 0, top: 0, left: 0, width, height, right: width, bottom: height, toJSON: () => ({}) } as DOMRect;
};
HTMLElement.prototype.scrollIntoView = function () {};

afterEach(() => cleanup());
