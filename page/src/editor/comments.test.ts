// @vitest-environment jsdom
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { addReply, collectPmComments, deleteComment, resolveThread, saveCommentText } from '../comments';
import { playSchema } from '../editor-model/schema';
import { parse, serialize } from '../fountain';
import { fromEditorDoc } from '../editor-model/bridge';
import { addComment, commentsKey, comments, focusComment, recordOf, runCommentEdits } from './comments';
import { undo } from './history';
import { loadPending } from './load-tail';
import { playPlugins } from './plugins';
import { mountEditor, press, typeText, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

function open(fountain: string): EditorView {
  return mountEditor(parse(fountain).doc, playPlugins({ keyStyle: 'pc' }));
}

const written = (view: EditorView) => serialize({ frontMatter: {}, doc: fromEditorDoc(view.state.doc) });
const state = (view: EditorView) => commentsKey.getState(view.state)!;

/** Selects the first occurrence of `words` in the document's text runs. */
function select(view: EditorView, words: string, to?: number) {
  let from = -1;
  view.state.doc.descendants((n, pos) => {
    if (from < 0 && n.isText && n.text!.includes(words)) from = pos + n.text!.indexOf(words);
    return from < 0;
  });
  expect(from).toBeGreaterThanOrEqual(0);
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, to ?? from + words.length)));
}

/** What the writer typed into the new comment's field, saved as the composer saves it. */
function save(view: EditorView, text: string) {
  const pos = state(view).storage.focusPos!;
  runCommentEdits(view, saveCommentText(recordOf(view.state.doc), pos, text));
}

describe('making a comment on the selection', () => {
  test('Ctrl+M on words marks them; once saved the script fences them before the comment', () => {
    const view = open('She pauses at the door and turns.\n');
    select(view, 'at the door');
    expect(press(view, 'Ctrl-m')).toBe(true);
    const s = state(view);
    expect(s.storage).toMatchObject({ composing: true, replying: false, count: 1 });
    expect(s.entries[0]!.text).toBe('comment');
    save(view, 'Robin: too long?');
    expect(written(view)).toBe('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n');
    const anchor = view.dom.querySelector('.pl-comment-anchor');
    expect(anchor?.textContent).toBe('at the door');
  });

  test('a selection of whole lines puts the comment at the end of the last line selected', () => {
    const view = open('One line.\n\nTwo line.\n\nMARA\nHello.\n');
    const third = view.state.doc.child(0).nodeSize + view.state.doc.child(1).nodeSize;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1, third + 1)));
    addComment(view.state, view.dispatch);
    save(view, 'both?');
    expect(written(view)).toBe('[[{]]One line.\n\nTwo line.[[}]][[both?]]\n\nMARA\nHello.\n');
  });

  test('with the caret in a conversation, Ctrl+M answers it instead', () => {
    const view = open('She waits.[[Sam: why?]]\n');
    select(view, 'waits');
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, state(view).entries[0]!.pos)));
    addComment(view.state, view.dispatch);
    expect(state(view).storage).toMatchObject({ replying: true, composing: false, count: 1, focusPos: state(view).entries[0]!.pos });
    expect(state(view).entries).toHaveLength(1);
  });

  test('a comment on a scene heading highlights the whole heading; a reply paints nothing', () => {
    const view = open('INT. KITCHEN - NIGHT [[which night?]][[Sam: the last]]\n\nShe sits.\n');
    const [root, reply] = state(view).entries;
    expect(view.state.doc.textBetween(root!.anchorFrom!, root!.anchorTo!)).toBe('INT. KITCHEN - NIGHT');
    expect(reply!.anchorFrom).toBeNull();
    expect(view.dom.querySelectorAll('.pl-comment-marker')).toHaveLength(1);
  });
});

describe('keeping ranges honest', () => {
  test('deleting all the marked words takes the marks off in the same step; one undo brings the range back', () => {
    const view = open('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n');
    select(view, 'at the door');
    view.dispatch(view.state.tr.deleteSelection());
    expect(written(view)).toBe('She pauses [[Robin: too long?]] and turns.\n');
    expect(state(view).deadRanges).toEqual([]);
    undo(view.state, view.dispatch);
    expect(written(view)).toBe('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n');
  });

  test('a range pasted with its comment is a second range; marked words pasted alone are plain words', () => {
    const view = open('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n\nLater.\n');
    const c = state(view).entries[0]!;
    const withComment = view.state.doc.slice(c.anchorFrom!, c.end);
    const wordsOnly = view.state.doc.slice(c.anchorFrom!, c.anchorFrom! + 3);
    const paste = (slice: typeof withComment, at: number) => {
      const owned = view.someProp('transformPasted', (f) => f(slice, view, false)) ?? slice;
      view.dispatch(view.state.tr.replace(at, at, owned));
    };
    const end = view.state.doc.content.size - 1;
    paste(withComment, end);
    paste(wordsOnly, 1);
    expect(written(view)).toBe(
      'at She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n\nLater.[[{]]at the door[[}]][[Robin: too long?]]\n',
    );
    expect(new Set(state(view).entries.map((e) => e.rangeId)).size).toBe(2);
  });

  test('a comment keeps its identity while words before it change', () => {
    const view = open('She pauses.[[a]]\n');
    const id = state(view).entries[0]!.id;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1)));
    typeText(view, 'Then ');
    expect(state(view).entries[0]!.id).toBe(id);
  });
});

describe('comment actions as edits', () => {
  test('resolving a standalone comment with two replies takes its line away; the only line stays as one empty line', () => {
    const view = open('Before.\n\n[[a]][[b]][[c]]\n\nAfter.\n');
    expect(view.dom.querySelectorAll('.pl-commentonly')).toHaveLength(1);
    const root = state(view).threads[0]!.root.pos;
    runCommentEdits(view, resolveThread(recordOf(view.state.doc), root));
    expect(written(view)).toBe('Before.\n\nAfter.\n');
    const only = open('[[only]]\n');
    runCommentEdits(only, resolveThread(recordOf(only.state.doc), state(only).threads[0]!.root.pos));
    expect(only.state.doc.childCount).toBe(1);
    expect(only.state.doc.textContent).toBe('');
  });

  test('deleting a first comment that has replies makes its first reply the comment, about the same words', () => {
    const view = open('She pauses [[{]]at the door[[}]][[Robin: too long?]][[Sam: no]] and turns.\n');
    runCommentEdits(view, deleteComment(recordOf(view.state.doc), state(view).entries[0]!.pos));
    expect(written(view)).toBe('She pauses [[{]]at the door[[}]][[Sam: no]] and turns.\n');
    const t = state(view).threads[0]!.root;
    expect(view.state.doc.textBetween(t.anchorFrom!, t.anchorTo!)).toBe('at the door');
    undo(view.state, view.dispatch);
    expect(state(view).entries).toHaveLength(2);
  });

  test('a reply goes after the last comment of its conversation', () => {
    const view = open('She sits.[[Sam: why?]]\n');
    const r = addReply(recordOf(view.state.doc), state(view).threads[0]!.root.pos, 'Robin: tired')!;
    runCommentEdits(view, r.edits);
    expect(written(view)).toBe('She sits.[[Sam: why?]][[Robin: tired]]\n');
    expect(state(view).threads[0]!.replies).toHaveLength(1);
  });
});

describe('reading state', () => {
  test('focus, hover and doom stay out of the history and draw the emphasis; a comment is drawn as text', () => {
    const view = open('A cat.[[<img src=x onerror="window.__hit=1">]]\n');
    const pos = state(view).entries[0]!.pos;
    expect(focusComment(pos)(view.state, view.dispatch)).toBe(true);
    expect(focusComment(pos)(view.state)).toBe(false);
    const marker = view.dom.querySelector('.pl-comment-marker')!;
    expect(marker.className).toContain('is-active');
    expect(marker.getAttribute('title')).toBe('<img src=x onerror="window.__hit=1">');
    expect(view.dom.querySelector('img')).toBeNull();
    expect(undo(view.state)).toBe(false);
  });

  test('typing in a heading above comments keeps their markers drawn, and a press still reads the one pressed', () => {
    const view = open('## SCENE 1\n\nA cat.[[first]]\n\nA dog.[[second]]\n');
    const before = [...view.dom.querySelectorAll('.pl-comment-marker')];
    expect(before).toHaveLength(2);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 4)));
    typeText(view, 'NE');
    expect(view.state.doc.child(0).textContent).toBe('SCENENE 1');
    // The same elements: drawn again at each key, every marker below a heading cost the key a layout.
    const after = [...view.dom.querySelectorAll('.pl-comment-marker')];
    expect(after).toHaveLength(2);
    after.forEach((marker, i) => expect(marker).toBe(before[i]));
    before[1]!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(state(view).storage.focusPos).toBe(state(view).entries[1]!.pos);
    expect(state(view).entries[1]!.scene).toBe('SCENENE 1');
  });

  test('a press on the marker keeps the selection and reads the comment', () => {
    const view = mountEditor(parse('A cat.[[hm]]\n').doc, comments({ keyStyle: 'pc' }));
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 2)));
    view.dom.querySelector('.pl-comment-marker')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    expect(state(view).storage.focusPos).toBe(state(view).entries[0]!.pos);
    expect(view.state.selection.from).toBe(2);
  });
});

describe('comment anchors through a Fountain round trip', () => {
  test.each([
    ['a marked stretch', 'She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n'],
    ['a stretch over lines, a cue inside', '[[{]]She waits.\n\nMARA\nWell.[[}]][[Sam: cut?]]\n'],
    ['two overlapping stretches', 'A [[{1]]b [[{]]c[[}1]][[one]] d[[}]][[two]] e.\n'],
    ['two stretches beginning at one word', 'A [[{]][[{]]b c[[}]][[inner]] d[[}]][[outer]].\n'],
    ['a marker with no partner', 'She [[{]]waits.\n'],
    ['a pair whose close is followed by words', 'She [[{]]waits[[}]] long.\n'],
    ['a comment on a cue and a standalone one', 'MARA [[who?]]\nHello.\n\n[[Sam: todo: fix]]\n\nShe sits.\n'],
  ])('%s reads back equal', (_, text) => {
    const view = open(text);
    expect(written(view)).toBe(text);
    // And again after an edit elsewhere in the script.
    view.dispatch(view.state.tr.insertText('x', view.state.doc.content.size - 1));
    view.dispatch(view.state.tr.delete(view.state.doc.content.size - 2, view.state.doc.content.size - 1));
    expect(written(view)).toBe(text);
  });
});

test('omitted words inside a line take their own size: a comment after them is found where it stands', () => {
  const view = open('A /*cut*/ word.[[hm]]\n');
  const e = state(view).entries[0]!;
  expect(view.state.doc.nodeAt(e.pos)?.type.name).toBe('note');
  expect(view.state.doc.textBetween(e.anchorFrom!, e.anchorTo!)).toBe(' word.');
});

test('edits away from every comment move the comments exactly where reading them afresh puts them', () => {
  const view = open('INT. PIER - DAY\n\nRain.[[Sam: wet?]]\n\nMARA\nHello [[{]]there[[}]][[hm]].\n\nShe goes.\n\nINT. BOAT - NIGHT\n\nWaves.[[todo: louder]]\n');
  const fresh = () => collectPmComments(recordOf(view.state.doc)).entries.map(({ id: _, ...e }) => e);
  const kept = () => state(view).entries.map(({ id: _, ...e }) => e);
  const at = (text: string) => {
    let p = -1;
    view.state.doc.descendants((n, pos) => {
      if (p < 0 && n.isText && n.text!.includes(text)) p = pos + n.text!.indexOf(text) + text.length;
      return p < 0;
    });
    return p;
  };
  const edits = [
    () => view.dispatch(view.state.tr.insertText(' slowly', at('She goes'))),
    () => view.dispatch(view.state.tr.split(at('She goes'))),
    () => view.dispatch(view.state.tr.insertText('X', at('INT. PIER'))),
    () => view.dispatch(view.state.tr.delete(at('She') - 3, at('She'))),
    () => view.dispatch(view.state.tr.insertText('ow', at('Hell'))),
    () => view.dispatch(view.state.tr.addMark(at('Wave') - 4, at('Wave'), playSchema.marks.em.create())),
  ];
  for (const edit of edits) {
    edit();
    expect(kept()).toEqual(fresh());
  }
});

describe('a long script coming in by its first pages', () => {
  test('has the comments of its rest once the last chunk is in', async () => {
    const scenes = Array.from({ length: 150 }, (_, i) => `INT. ROOM ${i + 1} - DAY\n\nMara counts the boats coming in.\n`);
    const view = open(`INT. PIER - DAY\n\nThe first [[a note up top]] line.\n\n${scenes.join('\n')}\nThe last [[is this the end?]] line.\n`);
    expect(loadPending(view.state)).toBe(true);
    expect(state(view).entries.map((e) => e.text)).toEqual(['a note up top']);
    await vi.waitFor(() => expect(loadPending(view.state)).toBe(false), { timeout: 20_000 });
    expect(state(view).entries.map((e) => e.text)).toEqual(['a note up top', 'is this the end?']);
  });
});

test('a comment whose words run across where a long script is first cut keeps them all once the rest is in', async () => {
  const before = Array.from({ length: 60 }, (_, i) => `Mara counts the boats coming in, one by one, line ${i + 1}.`).join('\n\n');
  const stretch = Array.from({ length: 120 }, (_, i) => `Stretch line ${i + 1}, and the tide keeps turning.`).join('\n\n');
  const after = Array.from({ length: 200 }, (_, i) => `INT. ROOM ${i + 1} - DAY`).join('\n\n');
  const text = `${before}\n\n[[{]]${stretch}[[}]][[Sam: all of this?]]\n\n${after}\n`;
  const view = open(text);
  expect(loadPending(view.state)).toBe(true);
  typeText(view, 'x');
  await vi.waitFor(() => expect(loadPending(view.state)).toBe(false), { timeout: 20_000 });
  undo(view.state, view.dispatch);
  expect(written(view)).toBe(text);
});
