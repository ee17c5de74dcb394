import { EditorState, type Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { describe, expect, it } from 'vitest';
import { playSchema } from '../editor-model/schema';
import { lessonById } from './lessons';
import * as steps from './steps';

const n = playSchema.nodes;
const doc = (...blocks: [string, string][]) => n.doc.create(null, blocks.map(([t, x]) => n[t]!.create(null, x ? playSchema.text(x) : null)));

function port(blocks: [string, string][], practice = true) {
  let state = EditorState.create({ doc: doc(...blocks) });
  const dispatched: Transaction[] = [];
  const shown: string[] = [];
  const view = {
    editable: true,
    get state() {
      return state;
    },
    dispatch(tr: Transaction) {
      dispatched.push(tr);
      state = state.apply(tr);
    },
  } as unknown as EditorView;
  const p: steps.StepPort = {
    ws: () => ({ cards: [], frontMatter: null, openScriptKey: null, format: { id: 'dg-modern' } }) as unknown as steps.StepWorkspace,
    view: () => view,
    inPractice: () => practice,
    show: (s) => shown.push(s.kind),
    revealBinder: () => undefined,
    openExport: () => undefined,
    closeDialogs: () => undefined,
    material: () => null,
    documents: () => [],
    openDocument: async () => undefined,
    formats: () => [],
    until: async () => undefined,
  };
  const blocksNow = () => {
    const out: string[] = [];
    state.doc.forEach((b) => out.push(`${b.type.name}:${b.textContent}`));
    return out;
  };
  return { p, dispatched, shown, blocksNow, caretBlock: () => state.selection.$head.index(0) };
}

describe('the guide’s steps', () => {
  it('refuses every edit when the practice is no longer the open play, before anything is dispatched', async () => {
    const h = port([['action', '']], false);
    await expect(steps.perform(h.p, 'speaker')).rejects.toBe(steps.NOT_OPEN);
    expect(() => steps.fix(h.p, { id: 'undo', label: 'Undo That' })).toThrow(steps.NOT_OPEN);
    await expect(steps.setup(h.p, lessonById('first-exchange')!, lessonById('first-exchange')!.steps[0]!)).rejects.toBe(steps.NOT_OPEN);
    expect(h.dispatched).toEqual([]);
  });

  it('starts "Give them a line" in the speech left open under a cue, else under a new MARA', async () => {
    const lesson = lessonById('first-exchange')!;
    const line = lesson.steps.find((s) => s.id === 'line')!;
    const open = port([['sceneHeading', 'SCENE 1'], ['character', 'IVO'], ['dialogue', '']]);
    await steps.setup(open.p, lesson, line);
    expect([open.blocksNow(), open.caretBlock(), open.shown]).toEqual([['sceneHeading:SCENE 1', 'character:IVO', 'dialogue:'], 2, ['script']]);
    const bare = port([['sceneHeading', 'SCENE 1'], ['action', 'It rains.']]);
    await steps.setup(bare.p, lesson, line);
    expect(bare.blocksNow()).toEqual(['sceneHeading:SCENE 1', 'action:It rains.', 'character:MARA', 'dialogue:']);
  });

  it('adds the built-in exchange to a lesson that needs one, only when nothing is spoken yet', async () => {
    const lesson = lessonById('format')!;
    const seed = port([['sceneHeading', 'SCENE 1'], ['action', '']]);
    await steps.setup(seed.p, lesson, lesson.steps[0]!);
    expect(seed.blocksNow().filter((b) => b.startsWith('dialogue:'))).toEqual(["dialogue:You're early.", "dialogue:I was hoping you wouldn't notice."]);
    const spoken = port([['character', 'MARA'], ['dialogue', 'Hello.']]);
    await steps.setup(spoken.p, lesson, lesson.steps[0]!);
    expect(spoken.dispatched).toEqual([]);
  });

  it('mends a speech whose fix names no line by opening the newest cue’s speech', () => {
    const h = port([['character', 'MARA'], ['action', 'Hi.']]);
    steps.fix(h.p, { id: 'dialogue', label: 'Make It Dialogue' });
    expect(h.blocksNow()).toEqual(['character:MARA', 'dialogue:', 'action:Hi.']);
  });
});
