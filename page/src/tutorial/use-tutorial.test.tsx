// @vitest-environment jsdom
// The lesson runner's waits on a practice play held in memory: a real editor, a workspace that
// answers as the shell's does, and the clock in the test's hand.
import { act, renderHook } from '@testing-library/react';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toEditorDoc } from '../editor-model/bridge';
import type { Doc } from '../fountain';
import { playSchema } from '../editor-model/schema';
import { editorUpdated } from '../editor/surface/editor-state';
import { blocksOf, caretIn, typeText } from '../editor/test-support/view';
import { announce } from '../ui/announce/announce';
import { lessonById } from './lessons';
import { GATED, SHOWN, useTutorial, type TutorialControls, type TutorialServices, type TutorialWorkspace } from './use-tutorial';

vi.mock('../ui/announce/announce', () => ({ announce: vi.fn() }));

const PLAY = '01JPRACTICEPLAY0000000000A';
const OWN = '01JOWNPLAY000000000000000A';

function editor(words = ''): EditorView {
  const place = document.createElement('div');
  document.body.append(place);
  const action = words ? { type: 'action', content: [{ type: 'text', text: words }] } : { type: 'action' };
  const state = EditorState.create({ schema: playSchema, doc: toEditorDoc({ type: 'doc', content: [action] } as Doc) });
  const view: EditorView = new EditorView(place, {
    state,
    dispatchTransaction(tr) {
      view.updateState(view.state.apply(tr));
      editorUpdated(view, tr.docChanged);
    },
  });
  return view;
}

interface World {
  ws: TutorialWorkspace;
  controls: TutorialControls;
  view: EditorView;
  stopPractice: ReturnType<typeof vi.fn>;
}

function world(words = ''): World {
  const view = editor(words);
  const stopPractice = vi.fn(async () => {
    Object.assign(w.ws, { practicing: false, playId: OWN, openScriptKey: `${OWN}:script` });
    return true;
  });
  const ws = {
    mode: 'workspace',
    booted: true,
    vaultRoot: '/data/tutorials/sessions/S',
    playId: PLAY,
    playSettled: true,
    status: 'saved',
    gate: false,
    editable: true,
    readOnly: false,
    recoveryOffer: null,
    binder: [],
    cards: [],
    lookingBelow: false,
    playsFolderHint: null,
    openMaterials: new Map(),
    sheets: { hasGate: () => false, saveMaterial: async () => true, editMaterialTags: async () => true },
    outlineNotes: { outlineGate: null },
    selectItem: async () => undefined,
    practicing: true,
    canKeepPractice: false,
    isPractice: (id: string | null) => ws.practicing && id === PLAY && ws.playId === PLAY,
    startPractice: async () => ({ id: PLAY, dir: 'Practice Play' }),
    stopPractice,
    frontMatter: null,
    openScriptKey: `${PLAY}:script`,
    format: { id: 'stage' },
    onSaveShortcut: async () => undefined,
    setFormat: async () => undefined,
    addScene: async () => undefined,
    editSynopsis: async () => true,
    reorderScene: async () => true,
    patchFrontMatter: () => true,
    saveCharacters: () => true,
    createMaterial: async () => undefined,
    renameTo: async () => undefined,
  } as unknown as TutorialWorkspace & { practicing: boolean };
  const controls: TutorialControls = {
    show: () => undefined,
    view: 'script',
    revealBinder: () => undefined,
    openExport: () => undefined,
    closeDialogs: () => undefined,
    writing: () => view.dom,
    welcomeReady: true,
    material: null,
    formats: () => [],
    settingsLoaded: true,
  };
  const w: World = { ws, controls, view, stopPractice };
  return w;
}

const services: TutorialServices = {
  progress: { read: async () => ({ content: null, hash: '' }), write: async () => 'sha256:0' },
  sessions: async () => [],
  trash: async () => undefined,
  keyStyle: 'pc',
  onMacWords: false,
};

function mount(w: World) {
  const hook = renderHook(() => useTutorial(w.ws, w.controls, w.view, services));
  return { hook, t: () => hook.result.current, again: () => hook.rerender() };
}

/** Lets promises and the timers due within `ms` run, inside React's act. */
const pass = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
  vi.mocked(announce).mockClear();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

async function startAt(w: World, lesson: string, step: string) {
  const m = mount(w);
  await pass(0);
  const l = lessonById(lesson)!;
  let started = false;
  await act(async () => {
    started = await m.t().start(l, l.steps.findIndex((s) => s.id === step));
  });
  await pass(0);
  expect(started).toBe(true);
  expect(m.t().step?.id).toBe(step);
  return m;
}

describe('the lesson runner moving on by itself', () => {
  it('leaves the reply until the writer has paused for 1,600 ms, counting from the last keystroke', async () => {
    const w = world();
    const m = await startAt(w, 'first-exchange', 'reply');
    expect(blocksOf(w.view).slice(-2)).toEqual([
      ['character', 'IVO'],
      ['dialogue', ''],
    ]);
    act(() => typeText(w.view, 'I was'));
    expect(m.t().cue?.tone).toBe('done');
    await pass(1_000);
    act(() => typeText(w.view, ' hoping'));
    await pass(1_500);
    expect(m.t().step?.id).toBe('reply');
    await pass(100);
    expect(m.t().step?.id).toBe('saved');
    expect(m.t().attempt?.outcomes['reply']).toBe('tried');
  });

  it.each(['dirty', 'saving'])('holds a result while the play is %s, and counts the pause once it is saved', async (status) => {
    const w = world();
    const m = await startAt(w, 'first-exchange', 'reply');
    Object.assign(w.ws, { status });
    m.again();
    act(() => typeText(w.view, 'Yes.'));
    expect(m.t().cue?.tone).toBe('done');
    await pass(10_000);
    expect(m.t().step?.id).toBe('reply');
    Object.assign(w.ws, { status: 'saved' });
    m.again();
    await pass(1_599);
    expect(m.t().step?.id).toBe('reply');
    await pass(1);
    expect(m.t().step?.id).toBe('saved');
  });
});

describe('stopping and gates', () => {
  it('stops a running Show Me short: nothing marked shown, the attempt paused, the keyboard back in the script', async () => {
    const w = world();
    let land = () => undefined as void;
    Object.assign(w.ws, {
      addScene: () =>
        new Promise<void>((resolve) => {
          land = () => {
            (w.ws.cards as unknown[]).push({ id: 'c1', anchor: { ordinal: 0 }, heading: 'SCENE 2' });
            resolve();
          };
        }),
    });
    const m = await startAt(w, 'scene-cards', 'scene');
    act(() => m.t().demonstrate());
    await pass(0);
    expect(m.t().busy).toBe(true);
    let stopped: Promise<boolean> = Promise.resolve(false);
    act(() => void (stopped = m.t().stop()));
    await pass(100);
    expect(w.stopPractice).not.toHaveBeenCalled();
    act(() => land());
    await pass(200);
    expect(await stopped).toBe(true);
    expect(w.stopPractice).toHaveBeenCalledTimes(1);
    expect(announce).not.toHaveBeenCalledWith(SHOWN);
    const attempt = m.t().state.attempts.at(-1)!;
    expect(attempt.status).toBe('paused');
    expect(attempt.step).toBe('scene');
    expect(attempt.outcomes['scene']).toBeUndefined();
    expect(m.t().attempt).toBeNull();
    expect(document.activeElement).toBe(w.view.dom);
  });

  it('starts a lesson on a read-only practice behind the gated cue, and writes nothing into it', async () => {
    const w = world('It rains.');
    Object.assign(w.ws, { readOnly: true, editable: false });
    w.view.setProps({ editable: () => false });
    caretIn(w.view, 0);
    const before = w.view.state.doc;
    const m = await startAt(w, 'first-exchange', 'speaker');
    expect(m.t().error).toBeNull();
    expect(m.t().cue).toMatchObject({ tone: 'fix', say: [GATED], target: { kind: 'none' } });
    expect(w.view.state.doc.eq(before)).toBe(true);
    act(() => m.t().demonstrate());
    await pass(0);
    expect(w.view.state.doc.eq(before)).toBe(true);
    expect(m.t().attempt?.status).toBe('active');
  });
});
