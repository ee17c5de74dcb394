// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Doc } from '../fountain';
import { loadDoc, playHistory, redo, resetHistory, undo } from './history';
import { playPlugins } from './plugins';
import { blocksOf, caretIn, mountEditor, press, typeKeys, typeText, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

const script = (text: string): Doc => ({ type: 'doc', content: [{ type: 'action', content: [{ type: 'text', text }] }] });

describe('the undo history', () => {
  it('does nothing right after a load', () => {
    const view = mountEditor(script('Opening.'), playHistory());
    expect(undo(view.state, view.dispatch)).toBe(false);
    expect(blocksOf(view)).toEqual([['action', 'Opening.']]);
  });

  it('never goes past the load, nor replays the previous script', () => {
    const view = mountEditor(script('One.'), playHistory());
    caretIn(view, 0);
    typeText(view, ' More.');
    loadDoc(view, script('Two.'));
    expect(undo(view.state, view.dispatch)).toBe(false);
    caretIn(view, 0);
    typeText(view, '!');
    while (undo(view.state, view.dispatch));
    expect(blocksOf(view)).toEqual([['action', 'Two.']]);
    redo(view.state, view.dispatch);
    expect(blocksOf(view)).toEqual([['action', 'Two.!']]);
  });

  it('undoes a scene typed in one burst line by line, an element change a step of its own', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'action' }] }, playPlugins({ keyStyle: 'pc' }));
    caretIn(view, 0);
    // The clock stands still, so no pause anywhere: only the lines and the elements part the steps.
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      typeKeys(view, 'INT. KITCHEN - NIGHT\nThe kettle sings.\nMARA\nNot now.\n');
      press(view, 'Ctrl-Shift-T');
    } finally {
      vi.useRealTimers();
    }
    const steps = [blocksOf(view)];
    while (undo(view.state, view.dispatch)) steps.push(blocksOf(view));
    expect(steps.map((s) => s.map(([type, text]) => `${type}:${text}`).join(' | '))).toEqual([
      'sceneHeading:INT. KITCHEN - NIGHT | action:The kettle sings. | character:MARA | dialogue:Not now. | transition:',
      'sceneHeading:INT. KITCHEN - NIGHT | action:The kettle sings. | character:MARA | dialogue:Not now. | action:',
      'sceneHeading:INT. KITCHEN - NIGHT | action:The kettle sings. | character:MARA | dialogue:Not now.',
      'sceneHeading:INT. KITCHEN - NIGHT | action:The kettle sings. | action:MARA',
      'sceneHeading:INT. KITCHEN - NIGHT | action:The kettle sings.',
      'sceneHeading:INT. KITCHEN - NIGHT',
      'action:',
    ]);
  });

  it('reaches the same history through the browser’s undo and redo', () => {
    const view = mountEditor(script('A'), playHistory());
    caretIn(view, 0);
    typeText(view, 'B');
    const fire = (inputType: string) => {
      const e = new InputEvent('beforeinput', { inputType, cancelable: true, bubbles: true });
      view.dom.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(fire('historyUndo')).toBe(true);
    expect(blocksOf(view)).toEqual([['action', 'A']]);
    expect(fire('historyRedo')).toBe(true);
    expect(blocksOf(view)).toEqual([['action', 'AB']]);
    expect(fire('insertText')).toBe(false);
  });

  it('resets without a transaction, keeping the document; refuses without the history', () => {
    const view = mountEditor(script('A'), playHistory());
    caretIn(view, 0);
    typeText(view, 'B');
    expect(resetHistory(view)).toBe(true);
    expect(undo(view.state)).toBe(false);
    expect(blocksOf(view)).toEqual([['action', 'AB']]);
    expect(resetHistory(mountEditor(script('A')))).toBe(false);
  });
});
