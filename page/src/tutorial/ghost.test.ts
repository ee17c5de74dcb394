// @vitest-environment jsdom
import { undoDepth } from 'prosemirror-history';
import { afterEach, describe, expect, it } from 'vitest';
import type { Doc } from '../fountain';
import { mountEditor, unmountEditors } from '../editor/test-support/view';
import { playHistory } from '../editor/history';
import { ghostPlugin, showGhost } from './ghost';

const DOC: Doc = {
  type: 'doc',
  content: [
    { type: 'character', content: [{ type: 'text', text: 'MA' }] },
    { type: 'pageBreak' },
    { type: 'action' },
  ],
};

afterEach(unmountEditors);

describe('the ghost and the lit line', () => {
  it('draws a faint suggestion at the end of its line, hidden from assistive technology', () => {
    const view = mountEditor(DOC, [ghostPlugin('pc')]);
    showGhost(view, { line: 0, ghost: { index: 0, text: 'RA', key: 'Return' } });
    const ghost = view.dom.querySelector('.tutorial-ghost')!;
    expect(ghost.getAttribute('aria-hidden')).toBe('true');
    expect(ghost.querySelector('.tutorial-ghost__text')!.textContent).toBe('RA');
    expect(ghost.querySelector('.tutorial-ghost__key')!.textContent).toBe('Enter');
    expect(view.dom.querySelector('.tutorial-line')!.textContent).toContain('MA');
    expect(view.state.doc.child(0).textContent).toBe('MA');
  });

  it('draws nothing past the end of the script or on a page break', () => {
    const view = mountEditor(DOC, [ghostPlugin()]);
    for (const lit of [
      { line: 9, ghost: { index: 9, text: 'x' } },
      { line: null, ghost: { index: 1, text: 'x', key: 'Return' } },
    ]) {
      showGhost(view, lit);
      expect(view.dom.querySelector('.tutorial-ghost, .tutorial-line')).toBeNull();
    }
  });

  it('dispatches a value once and never as a step of undo', () => {
    const view = mountEditor(DOC, [...playHistory(), ghostPlugin()]);
    let dispatched = 0;
    view.setProps({ dispatchTransaction: (tr) => (dispatched++, view.updateState(view.state.apply(tr))) });
    const lit = { line: 2, ghost: { index: 2, text: 'MARA', key: 'Return' } };
    showGhost(view, lit);
    showGhost(view, { ...lit, ghost: { ...lit.ghost } });
    expect(dispatched).toBe(1);
    showGhost(view);
    expect(dispatched).toBe(2);
    expect(undoDepth(view.state)).toBe(0);
  });
});
