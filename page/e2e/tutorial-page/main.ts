// A small page for the browser tests: the guide's readings of the window against real boxes.
// Nothing here is part of the built page.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { playPlugins, playSchema, toEditorDoc } from '../../src/editor';
import { CueCard, type CardGuide } from '../../src/tutorial/CueCard';
import { ghostPlugin, showGhost } from '../../src/tutorial/ghost';
import { LESSONS } from '../../src/tutorial/lessons';
import { KitProvider } from '../../src/ui/kit-context';
import { PC_WORDS } from '../../src/ui/keys/system-words';
import { placeCard } from '../../src/tutorial/place';
import { resolveTarget, viewOf } from '../../src/tutorial/targets';
import { readUi } from '../../src/tutorial/ui-facts';

const doc = toEditorDoc({
  type: 'doc',
  content: [
    { type: 'character', content: [{ type: 'text', text: 'MARA' }] },
    { type: 'dialogue', content: [{ type: 'text', text: "You're" }] },
  ],
});
const editor = new EditorView(document.getElementById('editor')!, {
  state: EditorState.create({ schema: playSchema, doc, plugins: [...playPlugins({ keyStyle: 'pc' }), ghostPlugin('pc')] }),
});

// The card over a stand-in for the controller that records what it is asked.
const asked: string[] = [];
const root = createRoot(document.getElementById('card-root')!);
const card = (over: Partial<CardGuide>) => {
  const lesson = LESSONS[0]!;
  const guide: CardGuide = {
    attempt: { outcomes: {} },
    inPractice: true,
    leaving: false,
    open: false,
    ui: { menu: [], elementMenu: false, sheet: null, focus: null, focusText: '', fields: {} },
    step: lesson.steps[4]!,
    lesson,
    index: 4,
    cue: null,
    finished: false,
    next: LESSONS[1]!,
    busy: false,
    error: null,
    progressError: null,
    waitsForNext: false,
    state: { moreHelp: false },
    stop: () => asked.push('stop'),
    dismiss: () => asked.push('dismiss'),
    fix: () => asked.push('fix'),
    advance: () => asked.push('advance'),
    goThere: () => asked.push('goThere'),
    demonstrate: () => asked.push('demonstrate'),
    skip: () => asked.push('skip'),
    setMoreHelp: () => asked.push('moreHelp'),
    start: () => asked.push('start'),
    jump: (i) => asked.push(`jump ${i}`),
    setOpen: (_open, page) => asked.push(`open ${page ?? 'lessons'}`),
    canKeepPractice: false,
    ...over,
  };
  root.render(createElement(KitProvider, { keyStyle: 'pc', words: PC_WORDS, children: createElement(CueCard, { guide, editor }) }));
};

Object.assign(window, { __tutorial: { placeCard, resolveTarget, viewOf, readUi, editor, showGhost, card, asked } });
document.body.dataset.ready = 'true';
