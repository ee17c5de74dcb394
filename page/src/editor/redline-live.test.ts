// @vitest-environment jsdom
import { undoDepth } from 'prosemirror-history';
import type { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, it } from 'vitest';
import { parse } from '../fountain';
import { loadDoc, playHistory } from './history';
import { LiveRedline, liveRedline, setLiveRedline } from './redline-live';
import { redlineStops } from './redline-steps';
import { stepIndex } from './redline-steps';
import { caretIn, mountEditor, typeText, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

const BEFORE = ['INT. KITCHEN - DAY', '', 'Anna waits by the door.', '', 'ANNA', 'Where were you?', '', 'BOB', 'Out.', ''].join('\n');
const AFTER = ['INT. KITCHEN - DAY', '', 'Anna waits quietly by the door.', '', 'ANNA', 'Where were you?', '', 'The kettle sings.', ''].join('\n');

function open(text: string): EditorView {
  return mountEditor(parse(text).doc, [...playHistory(), LiveRedline()]);
}

/** The page's blocks in order, each as its state and its visible text; cut elements included. */
function drawn(view: EditorView): [string, string][] {
  return Array.from(view.dom.children).map((el) => [el.getAttribute('data-redline') ?? '', el.textContent ?? '']);
}

describe('the live redline', () => {
  it('draws and takes off without touching the document or the undo history', () => {
    const view = open(AFTER);
    const json = JSON.stringify(view.state.doc.toJSON());
    setLiveRedline(view, { before: BEFORE, after: AFTER });
    expect(redlineStops(view.dom.parentElement!).length).toBeGreaterThan(0);
    expect(JSON.stringify(view.state.doc.toJSON())).toBe(json);
    setLiveRedline(view, null);
    expect(redlineStops(view.dom.parentElement!)).toEqual([]);
    expect(JSON.stringify(view.state.doc.toJSON())).toBe(json);
    expect(undoDepth(view.state)).toBe(0);
  });

  it('draws a rewritten element word by word, and cut elements before the next element in their order', () => {
    const view = open(AFTER);
    setLiveRedline(view, { before: BEFORE, after: AFTER });
    expect(drawn(view)).toEqual([
      ['', 'INT. KITCHEN - DAY'],
      ['mod', 'Anna waits quietly by the door.'],
      ['', 'ANNA'],
      ['', 'Where were you?'],
      ['del', 'BOB'],
      ['del', 'Out.'],
      ['add', 'The kettle sings.'],
    ]);
    expect(view.dom.querySelector('[data-redline="mod"] ins.redline-add')!.textContent).toBe('quietly');
    expect(view.dom.querySelector('[data-redline="add"] ins.redline-add')!.textContent).toBe('The kettle sings.');
    expect(view.dom.querySelector('[data-redline="del"] del.redline-del')!.textContent).toBe('BOB');
    expect(view.dom.querySelector('[data-redline="del"]')!.getAttribute('contenteditable')).toBe('false');
  });

  it.each([
    ['before the next element', 'First.\n\nSecond.\n\nThird.\n\nLast.\n', 'First.\n\nLast.\n', [['', 'First.'], ['del', 'Second.'], ['del', 'Third.'], ['', 'Last.']]],
    ['after the last element at the end', 'First.\n\nSecond.\n\nThird.\n', 'First.\n', [['', 'First.'], ['del', 'Second.'], ['del', 'Third.']]],
  ])('draws consecutive cut elements %s, in the order they stood', (_, before, after, want) => {
    const view = open(after);
    setLiveRedline(view, { before, after });
    expect(drawn(view)).toEqual(want);
  });

  it('draws cut words as text, never as markup', () => {
    const before = 'He opens <img src=x onerror="window.hit=1"> the door.\n';
    const after = 'He opens the door.\n';
    const view = open(after);
    setLiveRedline(view, { before: before + '\n<b onclick=x>gone</b>\n', after });
    expect(view.dom.querySelector('img, b')).toBeNull();
    expect(view.dom.querySelector('.redline-cut del')!.textContent).toContain('<img src=x onerror="window.hit=1">');
    expect(view.dom.querySelector('[data-redline="del"]')!.textContent).toBe('<b onclick=x>gone</b>');
  });

  it('carries the marks along through typing, and drops word marks of an element typed in once made anew', () => {
    const view = open(AFTER);
    setLiveRedline(view, { before: BEFORE, after: AFTER });
    caretIn(view, 0, 0);
    typeText(view, 'X');
    // Carried: the added words still marked, a step further on.
    expect(view.dom.querySelector('[data-redline="add"] ins.redline-add')!.textContent).toBe('The kettle sings.');
    caretIn(view, 4);
    typeText(view, ' Loud');
    expect(view.dom.querySelector('[data-redline="add"] ins.redline-add')!.textContent).toBe('The kettle sings.');
    // Read again whole (as from its file): the rewritten element keeps its rule, not its marks.
    loadDoc(view, parse(AFTER.replace('The kettle sings.', 'The kettle sings. Loud')).doc);
    const added = view.dom.querySelector('[data-redline="add"]')!;
    expect(added.textContent).toBe('The kettle sings. Loud');
    expect(added.querySelector('ins')).toBeNull();
  });

  it('draws the cut elements and no words on an element rewritten since', () => {
    const view = open('Something else entirely.\n');
    setLiveRedline(view, { before: 'Old line.\n\nMiddle line.\n', after: 'Old line, now longer.\n' });
    expect(drawn(view)).toEqual([['mod', 'Something else entirely.'], ['del', 'Middle line.']]);
    expect(view.dom.querySelector('ins, .redline-cut')).toBeNull();
  });

  it('draws nothing and reports no change for an after-text with no element', () => {
    const view = open(AFTER);
    expect(liveRedline(view.state.doc, BEFORE, '').changes).toBe(0);
    expect(liveRedline(view.state.doc, BEFORE, BEFORE).changes).toBe(0);
  });

  it('reads words marked for a comment as unchanged', () => {
    const marked = AFTER.replace('Where were you?', '[[{]]Where were you?[[}]][[Robin: sharper?]]');
    const view = open(marked);
    setLiveRedline(view, { before: BEFORE, after: AFTER });
    const cue = drawn(view).find(([, t]) => t.startsWith('Where'))!;
    expect(cue[0]).toBe('');
  });

  it('steps from nowhere to the first change and holds at both ends', () => {
    expect([stepIndex(-1, 1, 3), stepIndex(-1, -1, 3), stepIndex(2, 1, 3), stepIndex(0, -1, 3), stepIndex(1, 1, 3), stepIndex(-1, 1, 0)]).toEqual([0, 0, 2, 0, 2, -1]);
  });
});
