// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { openFeedback, openSettings, useSettingsSheet } from './openers';
import { createPageFocus, PAGE_FOCUS_RETRY_MS, type PageTarget } from './page-focus';

/** A clock and a task queue the test runs by hand. */
function world() {
  let now = 0;
  const tasks: { at: number; run: () => void }[] = [];
  const state = { layer: false, typing: false };
  const env = {
    now: () => now,
    later: (run: () => void, ms: number) => void tasks.push({ at: now + ms, run }),
    layerOpen: () => state.layer,
    typingSomewhere: () => state.typing,
  };
  const advance = (ms: number) => {
    const until = now + ms;
    for (;;) {
      tasks.sort((a, b) => a.at - b.at);
      const next = tasks[0];
      if (!next || next.at > until) break;
      tasks.shift();
      now = next.at;
      next.run();
    }
    now = until;
  };
  return { env, state, advance, scheduled: () => tasks.length };
}

function page(ready = true): PageTarget & { focused: boolean; resumed: number; shown: boolean } {
  const p = {
    focused: false,
    resumed: 0,
    shown: ready,
    hasFocus: () => p.focused,
    ready: () => p.shown,
    focus: () => void (p.focused = true),
    resume: () => {
      p.resumed++;
      p.focused = true;
    },
  };
  return p;
}

describe('page focus requests', () => {
  test('answered on a later task, never inside the call that asked', () => {
    const w = world();
    const pf = createPageFocus(w.env);
    const target = page();
    pf.register('scene-1', target);
    pf.request('scene-1');
    expect(target.focused).toBe(false);
    w.advance(0);
    expect(target.focused).toBe(true);
    expect(pf.pending()).toBeNull();
  });

  test('waits while a sheet is up and lands when it closes, within ten seconds', () => {
    const w = world();
    const pf = createPageFocus(w.env);
    const target = page();
    pf.register('p', target);
    w.state.layer = true;
    pf.request('p');
    w.advance(5000);
    expect(target.focused).toBe(false);
    expect(pf.pending()).toBe('p');
    w.state.layer = false;
    w.advance(PAGE_FOCUS_RETRY_MS);
    expect(target.focused).toBe(true);
  });

  test('gives up after its deadline, and drops when the writer is typing elsewhere', () => {
    const w = world();
    const pf = createPageFocus(w.env);
    pf.request('late');
    w.advance(10_100);
    expect(pf.pending()).toBeNull();
    expect(w.scheduled()).toBe(0); // nothing keeps looking
    const target = page();
    pf.register('p', target);
    w.state.typing = true;
    pf.request('p');
    w.advance(0);
    expect(target.focused).toBe(false);
    expect(pf.pending()).toBeNull();
  });

  test('a page offered later is looked at at once; a cancel drops the request', () => {
    const w = world();
    const pf = createPageFocus(w.env);
    pf.request('p');
    w.advance(20);
    const target = page();
    pf.register('p', target);
    w.advance(PAGE_FOCUS_RETRY_MS);
    expect(target.focused).toBe(true);
    pf.request('q');
    pf.cancel('p');
    expect(pf.pending()).toBe('q');
    pf.cancel();
    expect(pf.pending()).toBeNull();
  });
});

describe('the keyboard back to the page the writer was in', () => {
  test('goes to the latest page still there, its caret kept; never while a layer is up, nor past a page out of sight', () => {
    const w = world();
    const pf = createPageFocus(w.env);
    const [script, sheet] = [page(), page()];
    pf.register('script', script);
    const closeSheet = pf.register('sheet', sheet);
    expect(pf.returnToPage()).toBe(false); // the writer has been in neither
    script.focused = true;
    pf.noteFocus();
    [script.focused, sheet.focused] = [false, true];
    pf.noteFocus();
    sheet.focused = false;
    sheet.shown = false; // behind another tab: the keys wait for it, they do not go to the script
    expect(pf.returnToPage()).toBe(false);
    closeSheet(); // its tab closed
    w.state.layer = true;
    expect(pf.returnToPage()).toBe(false);
    w.state.layer = false;
    expect(pf.returnToPage()).toBe(true);
    expect(script).toMatchObject({ focused: true, resumed: 1 });
  });

  test('a page offered while it has the keyboard counts as visited; a request can keep the caret', () => {
    const w = world();
    const pf = createPageFocus(w.env);
    const tab = page();
    tab.focused = true;
    pf.register('tab', tab);
    tab.focused = false;
    expect(pf.returnToPage()).toBe(true);
    expect(tab.resumed).toBe(1);
    tab.focused = false;
    pf.request('tab', true);
    w.advance(0);
    expect(tab.resumed).toBe(2);
    tab.focused = false;
    pf.request('tab');
    w.advance(0);
    expect(tab.resumed).toBe(2); // a new page's first words: focus, not resume
  });
});

describe('openers', () => {
  test('Settings asked for before the shell mounted opens as soon as it does, and remembers the section', () => {
    openSettings('privacy');
    const { result, unmount } = renderHook(() => useSettingsSheet());
    expect(result.current.section).toBe('privacy');
    act(() => result.current.setSection('writing'));
    act(() => result.current.close());
    expect(result.current.section).toBeNull();
    act(() => openSettings());
    expect(result.current.section).toBe('writing');
    unmount();
  });

  test('feedback fires its window event with the format files', () => {
    const heard = vi.fn();
    window.addEventListener('vorlandine:feedback', (e) => heard((e as CustomEvent).detail));
    openFeedback(['stage-uk', 'user']);
    openFeedback();
    expect(heard.mock.calls).toEqual([[['stage-uk', 'user']], [[]]]);
  });
});
