// @vitest-environment jsdom
import type { DecorationSet, EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { parse, type BlockNode, type Doc } from '../fountain';
import { block, doc, format, rowsOf } from '../layout/fixtures';
import { paginateDoc } from '../layout';
import { findPlugins, findStorage, openFind, setFindQuery } from './find';
import { autoCaps } from './auto-caps';
import { fromEditorDoc, toEditorDoc } from '../editor-model/bridge';
import type { Node as PMNode } from 'prosemirror-model';
import { loadDoc, playHistory } from './history';
import { loadPending } from './load-tail';
import { modelDoc, positionOfTextOffset } from './model-doc';
import { computePages, layoutPending, paginationKey, paginationStorage, pagination, relayoutNow, RELAYOUT_DEBOUNCE_MS, setPagination, withPageSetting, type PaginationConfig } from './pagination';
import { caretIn, mountEditor, typeText, unmountEditors } from './test-support/view';
import { sceneOrdinalAt, sceneStarts, scrollTarget } from './scenes';

afterEach(() => {
  unmountEditors();
  vi.useRealTimers();
});

const spec = format('dg-modern');

function paged(d: Doc, config: Partial<PaginationConfig> = {}): EditorView {
  const view = mountEditor(d, [pagination(), ...findPlugins('pc')]);
  setPagination({ enabled: true, spec, meta: { title: 'Tide', author: 'A. Writer' }, ...config })(view.state, view.dispatch);
  relayoutNow(view);
  return view;
}

/** A speech long enough to cross a page: many short lines of dialogue after a cue. */
function longSpeech(): Doc {
  return doc(block('sceneHeading', 'A PIER'), block('action', rowsOf(30, 'wave')), block('character', 'MARA'), block('dialogue', rowsOf(30, 'word')));
}

const blockPos = (view: EditorView, index: number) => {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += view.state.doc.child(i).nodeSize;
  return pos;
};

const q = (view: EditorView, sel: string) => [...view.dom.querySelectorAll<HTMLElement>(sel)];

describe('the live page view', () => {
  it('breaks where the engine breaks, re-prints the cue as furniture, and counts pages in both views', () => {
    const d = longSpeech();
    const view = paged(d);
    const engine = paginateDoc(d, spec, { title: 'Tide', author: 'A. Writer' });
    expect(paginationStorage(view.state).total).toBe(engine.pages.length);
    expect(engine.pages.length).toBeGreaterThan(1);
    const contd = q(view, '.pgchrome__contd');
    expect(contd.map((c) => c.textContent)).toEqual(["MARA (CONT'D)"]);
    // The re-printed cue is drawn inside the speech it continues, and can't be edited.
    expect(contd[0]!.closest('.pl-dialogue')).not.toBeNull();
    expect(contd[0]!.closest('[contenteditable="false"]')).not.toBeNull();
    // The page starts inside the speech, at the line the engine put first on the new page.
    const starts = paginationKey.getState(view.state)!.pageStarts;
    const brk = engine.pages[1]!.breakBefore!;
    const speechPos = view.state.doc.child(0).nodeSize + view.state.doc.child(1).nodeSize + view.state.doc.child(2).nodeSize;
    expect(starts[1]).toBe(positionOfTextOffset(view.state.doc.child(3), speechPos, brk.srcOffset!));
    // The header of page 2 (suppressed on page 1 by this format).
    expect(q(view, '.pgchrome__header .pgchrome__slot--right').map((s) => s.textContent)).toEqual(['2.']);
    expect(q(view, '.pgchrome__firstheader')).toHaveLength(0);

    setPagination({ enabled: false, spec, meta: {} })(view.state, view.dispatch);
    relayoutNow(view);
    expect(q(view, '.pgchrome')).toHaveLength(0);
    expect(paginationStorage(view.state).total).toBe(engine.pages.length);
  });

  it('find sees the same matches with page view on or off: furniture is never a hit', () => {
    const view = paged(longSpeech());
    openFind()(view.state, view.dispatch);
    setFindQuery("CONT'D")(view.state, view.dispatch);
    expect(findStorage(view.state).total).toBe(0);
    setFindQuery('MARA')(view.state, view.dispatch);
    expect(findStorage(view.state).total).toBe(1);
  });

  it('a comment alone on a line between two speeches moves no page break', () => {
    const speeches = (withNote: boolean): Doc => {
      const content: BlockNode[] = [];
      for (let i = 0; i < 14; i++) {
        content.push(block('character', 'MARA'), block('dialogue', rowsOf(3, `s${i}`)));
        if (withNote && i === 3) content.push(block('action', [{ type: 'note', content: [{ type: 'text', text: 'cut this?' }] }]));
      }
      return doc(...content);
    };
    const breaksOf = (view: EditorView) =>
      paginationKey.getState(view.state)!.pageStarts.map((p) => view.state.doc.resolve(p).parent.textContent.slice(0, 8));
    const plain = breaksOf(paged(speeches(false)));
    expect(plain.length).toBeGreaterThan(1);
    expect(breaksOf(paged(speeches(true)))).toEqual(plain);
  });

  it('a forced page break puts the next heading on the new sheet with no space above it', () => {
    const view = paged(doc(block('action', 'Before.'), { type: 'pageBreak' }, block('sceneHeading', 'INT. HALL'), block('action', 'After.')));
    const top = q(view, '.pm-page-top').map((b) => b.textContent);
    expect(top).toEqual(['Before.', 'INT. HALL']);
    expect(q(view, '.pgchrome')).toHaveLength(2);
  });

  it('lays out a script put in with its words, typing after the quiet time; the current page follows the caret at once', () => {
    vi.useFakeTimers();
    const view = mountEditor(null, [pagination()]);
    setPagination({ enabled: true, spec, meta: {} })(view.state, view.dispatch);
    loadDoc(view, longSpeech());
    // No timer and no second transaction: the sheets come with the words.
    expect(layoutPending(view.state)).toBe(false);
    const total = paginationStorage(view.state).total;
    expect(total).toBeGreaterThan(1);
    expect(view.dom.querySelectorAll('.pgchrome__contd')).toHaveLength(1);
    expect(paginationStorage(view.state).current).toBe(1);
    caretIn(view, 3);
    expect(paginationStorage(view.state).current).toBe(total);
    typeText(view, ' and more words');
    expect(layoutPending(view.state)).toBe(true);
    // Meanwhile the old furniture moves with the text.
    expect(view.dom.querySelectorAll('.pgchrome__contd')).toHaveLength(1);
    vi.advanceTimersByTime(RELAYOUT_DEBOUNCE_MS - 1);
    expect(layoutPending(view.state)).toBe(true);
    // The sheets are worked out after the quiet time and drawn a task later.
    vi.advanceTimersByTime(1);
    vi.advanceTimersToNextTimer();
    expect(layoutPending(view.state)).toBe(false);
  });

  it('a key between working out the sheets and drawing them is served first, and the sheets drawn later are its own', () => {
    vi.useFakeTimers();
    const view = mountEditor(null, [pagination()]);
    setPagination({ enabled: true, spec, meta: {} })(view.state, view.dispatch);
    loadDoc(view, longSpeech());
    caretIn(view, 3);
    typeText(view, ' more');
    vi.advanceTimersByTime(RELAYOUT_DEBOUNCE_MS);
    // Worked out, not yet drawn: a key now makes what was worked out stale.
    expect(layoutPending(view.state)).toBe(true);
    typeText(view, rowsOf(40, ' word'));
    vi.advanceTimersToNextTimer();
    expect(layoutPending(view.state)).toBe(true);
    vi.advanceTimersByTime(RELAYOUT_DEBOUNCE_MS);
    vi.advanceTimersToNextTimer();
    expect(layoutPending(view.state)).toBe(false);
    const fresh = computePages(view.state.doc, paginationKey.getState(view.state)!.config, null);
    expect(paginationStorage(view.state).total).toBe(fresh.total);
    expect(paginationKey.getState(view.state)!.pageStarts).toEqual(fresh.pageStarts);
  });

  it('a play put in with its own title page is laid out once, and its first frame shows that title page', () => {
    const view = mountEditor(null, [pagination()]);
    const old = { title: 'The Old Play' };
    setPagination({ enabled: true, spec, meta: { title: old.title }, frontMatter: old })(view.state, view.dispatch);
    const ferry = { title: 'The Ferry' };
    const setting = { meta: { title: ferry.title }, frontMatter: ferry };
    loadDoc(view, longSpeech(), undefined, (tr) => withPageSetting(tr, view.state, setting));
    expect(layoutPending(view.state)).toBe(false);
    const drawn = () => view.dom.textContent ?? '';
    expect(drawn()).toContain('THE FERRY');
    expect(drawn()).not.toContain('THE OLD PLAY');
    // The owner hands the same setting in once it hears of the load: nothing is laid out again.
    const laid = paginationKey.getState(view.state)!.layout;
    setPagination({ enabled: true, spec, ...setting })(view.state, view.dispatch);
    expect(paginationKey.getState(view.state)!.layout).toBe(laid);
    expect(layoutPending(view.state)).toBe(false);
    // A new title page is laid out at once.
    setPagination({ enabled: true, spec, meta: { title: 'Salt' }, frontMatter: { title: 'Salt' } })(view.state, view.dispatch);
    expect(paginationKey.getState(view.state)!.layout).not.toBe(laid);
    expect(drawn()).toContain('SALT');
  });

  it('a letter typed on the first page keeps the drawn furniture of the sheets after it', () => {
    // Three scenes each a page long: the letter moves every later break without changing it.
    const scenes = [0, 1, 2].map((i) => [block('sceneHeading', `INT. ROOM ${i}`), block('action', rowsOf(50, `w${i}`))]).flat();
    const view = paged(doc(...scenes, block('action', 'End.')));
    const before = q(view, '.pgchrome');
    expect(before.length).toBeGreaterThan(2);
    caretIn(view, 1, 0);
    typeText(view, 'x');
    relayoutNow(view);
    const after = q(view, '.pgchrome');
    expect(after).toHaveLength(before.length);
    after.forEach((node, i) => expect(node, `sheet turn ${i}`).toBe(before[i]));
  });

  it('a letter that moves no sheet keeps the drawn furniture as it stands, without building it again', () => {
    const view = paged(longSpeech());
    const before = paginationKey.getState(view.state)!;
    caretIn(view, 1, 2);
    typeText(view, 'x');
    const mapped = paginationKey.getState(view.state)!.deco;
    relayoutNow(view);
    const after = paginationKey.getState(view.state)!;
    expect(after.stale).toBe(false);
    expect(after.layout).not.toBe(before.layout);
    expect(after.deco).toBe(mapped);
  });

  it('a relayout after edits draws exactly what a fresh layout of the same words draws', () => {
    // Page turns, dual dialogue and its clearance, a speech crossing a page: edits above, inside and below them.
    const content: BlockNode[] = [];
    for (let i = 0; i < 6; i++) {
      content.push(block('sceneHeading', `INT. ROOM ${i}`), block('action', rowsOf(14, `w${i}`)));
      content.push(block('character', 'MARA'), block('dialogue', rowsOf(6, `m${i}`)), block('character', 'IVO', { dual: true }), block('dialogue', `Never ${i}.`));
    }
    const view = paged(doc(...content, block('character', 'MARA'), block('dialogue', rowsOf(40, 'long'))));
    const drawn = (set: DecorationSet) =>
      set
        .find()
        .map((d) => `${d.from}|${d.to}|${String((d.spec as { key?: string; drawn?: string }).key ?? (d.spec as { drawn?: string }).drawn)}`)
        .sort();
    const edits: [string, () => void][] = [
      ['a letter within a line', () => (caretIn(view, 1, 2), typeText(view, 'x'))],
      ['a letter in a speech that crosses a page, before its cut', () => (caretIn(view, view.state.doc.childCount - 1, 3), typeText(view, 'y'))],
      ['a letter in that speech after its cut', () => (caretIn(view, view.state.doc.childCount - 1), typeText(view, 'z'))],
      ['a line of words above every sheet', () => (caretIn(view, 1), typeText(view, rowsOf(3, 'more')))],
      ['a dual cue made plain', () => view.dispatch(view.state.tr.setNodeMarkup(blockPos(view, 4), undefined, { ...view.state.doc.child(4).attrs, dual: false }))],
      ['a block deleted in the middle', () => view.dispatch(view.state.tr.delete(blockPos(view, 13), blockPos(view, 14)))],
      ['the long speech cut short', () => (caretIn(view, view.state.doc.childCount - 1, 0), view.dispatch(view.state.tr.delete(view.state.selection.from, view.state.selection.from + 200)))],
    ];
    for (const [what, edit] of edits) {
      edit();
      relayoutNow(view);
      const s = paginationKey.getState(view.state)!;
      expect(drawn(s.deco), what).toEqual(drawn(computePages(view.state.doc, s.config, null).deco));
    }
  });

  it.each(['Scene one', 'Straße'])('a script put in keeps the letter case it was written in (%s), and the sheets of the load stand', (title) => {
    const view = mountEditor(null, [pagination(), autoCaps()]);
    setPagination({ enabled: true, spec, meta: {} })(view.state, view.dispatch);
    loadDoc(view, doc(block('scene', title), ...longSpeech().content));
    expect(view.state.doc.child(0).textContent).toBe(title);
    expect(layoutPending(view.state)).toBe(false);
  });

  it('draws dual dialogue side by side in both views, with a clearance before what follows', () => {
    const view = mountEditor(
      doc(block('character', 'MARA'), block('dialogue', 'Now.'), block('character', 'IVO', { dual: true }), block('dialogue', 'Never.'), block('action', 'They part.')),
      [pagination()],
    );
    setPagination({ enabled: false, spec, meta: {} })(view.state, view.dispatch);
    relayoutNow(view);
    expect(q(view, '.pm-dual--left').map((b) => b.textContent)).toEqual(['MARA', 'Now.']);
    expect(q(view, '.pm-dual--right').map((b) => b.textContent)).toEqual(['IVO', 'Never.']);
    const clear = q(view, '.pm-dual-clear')[0]!;
    expect(clear.nextElementSibling?.textContent).toBe('They part.');
  });

  it.each<[string, BlockNode, string]>([
    ['after a stage direction', block('action', 'Dawn.'), '1'],
    ['after a speech', block('dialogue', 'Again?'), '1'],
    ['at the top of a sheet', block('pageBreak'), '0'],
  ])('leaves the engine\u2019s space before a pair as one gap both halves stand under, %s', (_what, before, rows) => {
    const pair = [block('character', 'MARA'), block('dialogue', 'Now.'), block('character', 'IVO', { dual: true }), block('dialogue', 'Never.')];
    const view = mountEditor(doc(block('action', 'Dawn.'), block('character', 'TOM'), before, ...pair), [pagination()]);
    setPagination({ enabled: true, spec, meta: {} })(view.state, view.dispatch);
    relayoutNow(view);
    const gap = q(view, '.pm-dual-gap')[0]!;
    expect(gap.style.height).toBe(`calc(${rows} * var(--fmt-line))`);
    expect(gap.nextElementSibling?.textContent).toBe('MARA');
    expect(q(view, '.pm-dual-lead').map((b) => b.textContent)).toEqual(['MARA', 'IVO']);
  });

  it('sets a cue beside its speech and runs a short direction into it, in formats with such columns', () => {
    const view = mountEditor(
      doc(block('action', 'Dawn.'), block('character', 'MARA'), block('parenthetical', 'softly'), block('dialogue', 'It turns.'), block('action', 'She goes.')),
      [pagination()],
    );
    setPagination({ enabled: false, spec: format('stage-uk'), meta: {} })(view.state, view.dispatch);
    relayoutNow(view);
    const classes = q(view, '.pl').map((b) => [b.textContent, [...b.classList].filter((c) => c.startsWith('pm-'))]);
    expect(classes).toEqual([
      ['Dawn.', ['pm-before-beside']],
      ['MARA', ['pm-beside']],
      ['softly', ['pm-beside-body', 'pm-run-in']],
      ['It turns.', ['pm-run-in-body']],
      ['She goes.', []],
    ]);
    expect(q(view, '.pm-beside-gap')[0]!.nextElementSibling?.textContent).toBe('MARA');
    expect(q(view, '.pm-beside-clear')[0]!.previousElementSibling?.textContent).toBe('It turns.');
  });

  it('sets every text from the script as text: a header slot and a re-printed cue stay inert', () => {
    const evil = '<img src=x onerror=alert(1)>';
    const d = doc(block('action', rowsOf(30, 'wave')), block('character', evil), block('dialogue', rowsOf(30, 'word')));
    const view = paged(d, { spec: { ...spec, header: { ...spec.header, content: { left: '{title}' } } }, meta: { title: evil }, frontMatter: { title: evil } });
    expect(view.dom.querySelector('img')).toBeNull();
    expect(q(view, '.titlesheet .frontsheet__line').some((l) => l.textContent?.includes('<IMG') || l.textContent?.includes('<img'))).toBe(true);
    expect(q(view, '.pgchrome__slot--left').some((s) => s.textContent === evil)).toBe(true);
    expect(q(view, '.pgchrome__contd')[0]!.textContent).toContain('<IMG SRC=X');
  });

  it('shares the model blocks of unchanged editor blocks, and reads back as the bridge does', () => {
    const view = mountEditor(longSpeech(), []);
    const before = modelDoc(view.state.doc);
    caretIn(view, 1);
    typeText(view, '!');
    const after = modelDoc(view.state.doc);
    expect(after.content[0]).toBe(before.content[0]);
    expect(after.content[1]).not.toBe(before.content[1]);
    expect(after).toEqual(fromEditorDoc(view.state.doc));
  });
});

describe('scenes and scrolling', () => {
  it('counts scenes by scenes when there are any, else by headings', () => {
    const view = mountEditor(doc(block('action', 'x'), block('sceneHeading', 'INT. A'), block('action', 'y'), block('sceneHeading', 'INT. B')), []);
    const starts = sceneStarts(view.state.doc);
    expect(starts).toHaveLength(2);
    expect(sceneOrdinalAt(view.state.doc, 1)).toBeNull();
    expect(sceneOrdinalAt(view.state.doc, starts[0]!)).toBe(0);
    expect(sceneOrdinalAt(view.state.doc, view.state.doc.content.size)).toBe(1);
    const withScenes = mountEditor(doc(block('sceneHeading', 'INT. A'), block('scene', 'ONE'), block('sceneHeading', 'INT. B')), []);
    expect(sceneStarts(withScenes.state.doc)).toEqual([withScenes.state.doc.child(0).nodeSize]);
  });

  it.each([
    ['comfortably visible, left alone', 300, { centerIfHidden: true }, null],
    ['comfortably visible, centred when asked', 300, { center: true }, 1000 + 300 - 250],
    ['hidden, centred', 2000, { centerIfHidden: true }, 1000 + 2000 - 250],
    ['hidden, 96 px below the top', 2000, {}, 1000 + 2000 - 96],
    ['above the top, never below 0', -5000, {}, 0],
  ])('%s', (_name, top, options, want) => {
    expect(scrollTarget({ top: 0, bottom: 500, scrollTop: 1000 }, { top, bottom: top + 16 }, options)).toBe(want);
  });
});

describe('the page view of a long script coming in by its first pages', () => {
  const long = doc(...Array.from({ length: 300 }, (_, i) => [block('sceneHeading', `ROOM ${i + 1}`), block('action', rowsOf(3, 'wave')), block('character', 'MARA'), block('dialogue', 'The tide is late.')]).flat());
  const meta = { title: 'Tide', author: 'A. Writer' };

  it('lays out its first sheets for the first frame and the whole play after it, ending with the sheets of a script put in at once', async () => {
    const view = mountEditor(null, [...playHistory(), pagination()]);
    setPagination({ enabled: true, spec, meta })(view.state, view.dispatch);
    loadDoc(view, long);
    expect(loadPending(view.state)).toBe(true);
    const whole = paginateDoc(long, spec, meta).pages.length;
    const atOnce = paged(long);
    const starts = paginationKey.getState(atOnce.state)!.pageStarts;
    // No page count until the whole play is laid out; the sheets drawn break where the whole play's do.
    expect(paginationStorage(view.state)).toEqual({ total: 0, current: 0 });
    expect(layoutPending(view.state)).toBe(true);
    const first = paginationKey.getState(view.state)!.pageStarts.filter((p) => p < view.state.doc.content.size);
    expect(first.length).toBeGreaterThan(1);
    expect(first).toEqual(starts.slice(0, first.length));
    const drawnBreaks = q(view, '.pgchrome__band').length;
    expect(drawnBreaks).toBeGreaterThan(0);
    expect(drawnBreaks).toBeLessThan(whole);
    // The shell hands its page setting in again after the load: that lays out nothing more.
    setPagination({ enabled: true, spec, meta })(view.state, view.dispatch);
    expect(paginationKey.getState(view.state)!.layout!.doc.content.length).toBeLessThan(long.content.length);

    await vi.waitFor(() => expect(paginationStorage(view.state).total).toBe(whole), { timeout: 5_000 });
    expect(paginationStorage(view.state).current).toBe(1);
    await vi.waitFor(() => expect(loadPending(view.state)).toBe(false), { timeout: 20_000 });
    relayoutNow(view);
    expect(paginationKey.getState(view.state)!.pageStarts).toEqual(starts);
    expect(q(view, '.pgchrome__band').length).toBe(q(atOnce, '.pgchrome__band').length);
  });

  it('lays out the whole play while its rest waits unmade: every kind of line stands where it stands in the play put in at once', () => {
    const scene = (i: number) => `INT. ROOM ${i + 1} - DAY\n\nMara waits.[[Too long?]]\n\nMARA (V.O.)\nThe tide is late.\n\nIVO ^\nNever.\n\n~A sung line\n~and its second\n\nMcCLANE\nMine.\n\n/* cut */\n`;
    const play = parse(Array.from({ length: 80 }, (_, i) => scene(i)).join('\n')).doc;
    const view = mountEditor(null, [...playHistory(), pagination()]);
    setPagination({ enabled: true, spec, meta })(view.state, view.dispatch);
    loadDoc(view, play);
    expect(loadPending(view.state)).toBe(true);
    const atOnce = paginationKey.getState(paged(play).state)!;
    const first = paginationKey.getState(view.state)!.pageStarts;
    expect(first).toEqual(atOnce.pageStarts.slice(0, first.length));
    // What the frame after the first pages' does.
    relayoutNow(view);
    const s = paginationKey.getState(view.state)!;
    expect(loadPending(view.state)).toBe(true);
    expect([s.total, s.pageStarts]).toEqual([atOnce.total, atOnce.pageStarts]);
  });

  it.each(['dg-modern', 'stage-uk'])('draws over its first blocks what the whole play draws there, cut inside a dual speech or not (%s)', (id) => {
    const scene = (i: number) => [
      block('sceneHeading', `ROOM ${i + 1}`),
      block('action', rowsOf(2, 'wave')),
      block('character', 'MARA'),
      block('parenthetical', 'softly'),
      block('dialogue', 'The tide is late.'),
      block('character', 'IVO', { dual: true }),
      block('dialogue', 'Never.'),
    ];
    const play = toEditorDoc(doc(...Array.from({ length: 60 }, (_, i) => scene(i)).flat()));
    const config: PaginationConfig = { enabled: true, spec: format(id), meta };
    const drawn = (set: DecorationSet) => set.find().map((d) => `${d.from}-${d.to} ${JSON.stringify(d.spec)}`).sort();
    const whole = computePages(play, config, null);
    for (const cut of [40, 41, 43, 45, 46, 150]) {
      const shown = play.copy(play.content.cut(0, sizeBefore(play, cut)));
      const part = computePages(shown, config, null, null, play);
      expect(part.pageStarts).toEqual(whole.pageStarts);
      expect(drawn(part.deco)).toEqual(drawn(whole.deco).filter((d) => Number(d.split(' ')[0]!.split('-')[1]) <= shown.content.size));
    }
  });
});

const sizeBefore = (d: PMNode, index: number) => {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += d.child(i).nodeSize;
  return pos;
};
