import { describe, expect, it } from 'vitest';
import { parse, serialize } from '../fountain';
import { editorBlocks } from './editor-form';
import {
  addReply,
  applyCommentEdits,
  commentContent,
  commentDraft,
  deleteComment,
  resolveThread,
  saveCommentText,
} from '../comments/actions';
import {
  blockStarts,
  collectPmComments,
  commentIdsAfter,
  commentInsertPlan,
  commentJumpTarget,
  commentPlace,
  commentThreads,
  countSceneComments,
} from '../comments/entries';
import { rangesFromEditor, rangesToEditor } from '../comments/ranges';
import { COMMENT_RANGE, type RecDoc, type RecInline } from '../comments/records';

/** A script as the editor holds it. */
const ed = (text: string): RecDoc => rangesToEditor({ type: 'doc', content: editorBlocks(parse(text).doc) });

/** The editor's document written back as the script. */
function written(doc: RecDoc): string {
  const model = rangesFromEditor(doc).content.map((b) => {
    const kids: RecInline[] = [];
    for (const n of b.content ?? []) {
      const node = n.type === 'lineBreak' ? { type: 'text', text: '\n' } : n.type === 'note' ? { ...n, content: n.content?.map((c) => (c.type === 'lineBreak' ? { type: 'text', text: '\n' } : c)) } : n;
      const last = kids[kids.length - 1];
      if (last?.type === 'text' && node.type === 'text' && !last.marks && !(node as RecInline).marks) kids[kids.length - 1] = { ...last, text: last.text! + node.text! };
      else kids.push(node as RecInline);
    }
    return { ...b, ...(kids.length ? { content: kids } : {}) };
  });
  return serialize({ frontMatter: {}, doc: { type: 'doc', content: model } as never });
}

const painted = (doc: RecDoc, from: number | null, to: number | null) => {
  if (from === null || to === null) return null;
  // Positions to text: only text runs are read, block by block.
  const { starts } = blockStarts(doc);
  let out = '';
  doc.content.forEach((b, i) => {
    let at = starts[i]! + 1;
    for (const n of b.content ?? []) {
      const size = n.type === 'text' ? n.text!.length : n.type === 'note' ? -1 : 1;
      if (n.type === 'text') {
        for (let k = 0; k < n.text!.length; k++) if (at + k >= from && at + k < to) out += n.text![k];
        at += size;
      } else at += n.type === 'note' ? 2 + (n.content ?? []).reduce((s, c) => s + (c.text?.length ?? 1), 0) : 1;
    }
  });
  return out;
};

describe('reading the comments of a document', () => {
  it.each([
    ['She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.', 'at the door'],
    ['He sat down. She pauses at the door[[x]] and turns.', 'She pauses at the door'],
    ['@MR. SMITH[[louder]]\nHi.', 'MR. SMITH'],
    ['INT. KITCHEN - DAY[[c]]', 'INT. KITCHEN - DAY'],
    ['[[opens the line]] then words.', null],
  ])('%j paints %j', (text, want) => {
    const doc = ed(text + '\n');
    const [first] = collectPmComments(doc).entries;
    expect(painted(doc, first!.anchorFrom, first!.anchorTo)).toBe(want);
  });

  it('reads signatures, ranges and conversations', () => {
    const doc = ed('Words [[{]]here[[}]][[Robin: todo: look]][[Sam: ok]]\nmore [[Mara: new]]\n');
    const { entries } = collectPmComments(doc);
    expect(entries.map((e) => [e.text, e.rangeId, e.root === e.pos])).toEqual([
      ['Robin: todo: look', 'r1', true],
      ['Sam: ok', null, false],
      ['Mara: new', null, true],
    ]);
    expect(entries[0]!.parsed).toEqual({ author: 'Robin', todo: true, body: 'look' });
    const threads = commentThreads(entries);
    expect(threads.map((t) => [t.root.text, t.replies.map((r) => r.text)])).toEqual([
      ['Robin: todo: look', ['Sam: ok']],
      ['Mara: new', []],
    ]);
    // A reply paints nothing of its own.
    expect(entries[1]!.anchorFrom).toBeNull();
  });

  it.each([
    ['[[a]][[b]]', 1],
    ['[[a]] [[b]]', 1],
    ['Line one [[a]]\n[[b]] two', 1],
    ['[[a]] word [[b]]', 2],
    ['[[a]][[id:01ARZ3NDEKTSV4RRFFQ69G5FAV]][[b]]', 2],
    ['[[a]][[{]][[b]]', 1],
  ])('%j holds %i conversations', (text, n) => {
    expect(commentThreads(collectPmComments(ed(text + '\n')).entries)).toHaveLength(n);
  });

  it('lists a comment under the act and scene above it, and knows a line of comments alone', () => {
    const doc = ed('# ACT ONE\n\nINT. HALL - DAY\n\nWords[[c]]\n\n[[alone]]\n');
    const [words, alone] = collectPmComments(doc).entries;
    expect([words!.act, words!.scene, words!.headingPos]).toEqual(['ACT ONE', 'INT. HALL - DAY', blockStarts(doc).starts[1]]);
    expect([words!.standalone, alone!.standalone]).toEqual([false, true]);
  });

  it('names the ranges whose comment or words are gone', () => {
    const doc: RecDoc = {
      type: 'doc',
      content: [{ type: 'action', content: [{ type: 'text', text: 'x', marks: [{ type: COMMENT_RANGE, attrs: { id: 'gone' } }] }] }],
    };
    expect(collectPmComments(doc).deadRanges).toEqual(['gone']);
  });
});

describe('where comments go and are found', () => {
  it('puts a comment on two whole lines at the end of the second, not before the cue', () => {
    const doc = ed('First line.\n\nSecond line.\n\nMARA\nHello.\n');
    const { starts } = blockStarts(doc);
    const place = commentPlace(doc, starts[0]! + 1, starts[2]! + 1);
    expect(place).toBe(starts[2]! - 1);
    expect(commentPlace(doc, 3, 3)).toBe(3);
  });

  it('puts no comment inside a comment, a boneyard or a page break', () => {
    const doc = ed('Words [[note]] here.\n\n===\n');
    expect(commentPlace(doc, 9, 9)).toBeNull();
    const { starts } = blockStarts(doc);
    expect(commentPlace(doc, starts[1]!, starts[1]!)).toBeNull();
  });

  it('jumps to the words, or the nearest line shown above a line of comments alone', () => {
    const doc = ed('Shown.\n\n[[alone]]\n');
    const { entries } = collectPmComments(doc);
    expect(commentJumpTarget(doc, entries, entries[0]!.pos)).toBe(0);
    const words = ed('He sat.[[c]]\n');
    const e = collectPmComments(words).entries;
    expect(commentJumpTarget(words, e, e[0]!.pos)).toBe(e[0]!.anchorTo);
  });

  it('counts a scene\u2019s conversations and to-dos, the heading line included', () => {
    const doc = ed('INT. HALL - DAY[[on heading]]\n\nWords [[a]][[Sam: todo: fix]]\n\nINT. HALL - DAY\n\nOther [[b]]\n');
    const threads = commentThreads(collectPmComments(doc).entries);
    expect([0, 1, 2, null].map((k) => countSceneComments(doc, threads, k))).toEqual([
      { comments: 2, todos: 1 },
      { comments: 1, todos: 0 },
      { comments: 0, todos: 0 },
      { comments: 0, todos: 0 },
    ]);
  });
});

describe('comment actions', () => {
  const first = (doc: RecDoc) => collectPmComments(doc).entries[0]!.pos;

  it('resolves a line of comments alone with its line, and the only line to an empty one', () => {
    const doc = ed('Kept.\n\n[[a]] [[b]][[c]]\n');
    expect(written(applyCommentEdits(doc, resolveThread(doc, first(doc))!))).toBe('Kept.\n');
    const only = ed('[[a]][[b]]\n');
    expect(applyCommentEdits(only, resolveThread(only, first(only))!).content).toEqual([{ type: 'action' }]);
  });

  it('hands a deleted comment\u2019s words to its first reply', () => {
    const doc = ed('She pauses [[{]]at the door[[}]][[Robin: too long?]][[Sam: no]] and turns.\n');
    expect(written(applyCommentEdits(doc, deleteComment(doc, first(doc))!))).toBe(
      'She pauses [[{]]at the door[[}]][[Sam: no]] and turns.\n',
    );
  });

  it('writes neither marker for a deleted comment with no reply', () => {
    const doc = ed('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n');
    expect(written(applyCommentEdits(doc, deleteComment(doc, first(doc))!))).toBe('She pauses at the door and turns.\n');
  });

  it('saves words over several lines and adds a reply after the last comment', () => {
    const doc = ed('Words[[a]][[b]] more.\n');
    const saved = applyCommentEdits(doc, saveCommentText(doc, first(doc), 'Sam: one\ntwo')!);
    expect(written(saved)).toBe('Words[[Sam: one\ntwo]][[b]] more.\n');
    const reply = addReply(saved, first(saved), 'Robin: yes')!;
    expect(written(applyCommentEdits(saved, reply.edits))).toBe('Words[[Sam: one\ntwo]][[b]][[Robin: yes]] more.\n');
    expect(saveCommentText(doc, first(doc), '')).toBeNull();
    expect(addReply(doc, 2, 'x')).toBeNull();
  });

  it('cleans a draft of blank lines, which would end a note', () => {
    expect(commentDraft('  one\n\n \t\ntwo\n  ')).toBe('one\ntwo');
    expect(commentContent('a\n\nb')).toEqual([{ type: 'text', text: 'a' }, { type: 'lineBreak' }, { type: 'lineBreak' }, { type: 'text', text: 'b' }]);
  });
});

describe('making a comment and keeping its identity', () => {
  it('marks the selected words of lines that hold a stretch, never the cue', () => {
    const doc = ed('She pauses at the door.\n\nMARA\nHello [[c]] there.\n');
    const { starts, size } = blockStarts(doc);
    const plan = commentInsertPlan(doc, starts[0]! + 12, size - 2, size - 2);
    expect(plan.marks.map((m) => painted(doc, m.from, m.to))).toEqual(['at the door.', 'Hello ', ' there']);
    const onCue = commentInsertPlan(doc, starts[1]! + 1, starts[1]! + 5, starts[1]! + 5);
    expect(onCue.marks).toEqual([]);
  });

  it('hands ids on to the comment where each went, and fresh ids to new ones', () => {
    const before = collectPmComments(ed('A[[x]] b[[y]]\n'), (i) => `old-${i}`).entries;
    // Two characters typed before everything; the first comment deleted.
    const after = collectPmComments(ed('zzA b[[y]] c[[new]]\n')).entries;
    let n = 0;
    const ids = commentIdsAfter(before, after, (p) => ({ pos: p + 2 - (p > 2 ? 3 : 0), deleted: p === 2 }), () => `fresh-${++n}`);
    expect(ids.map((e) => [e.text, e.id])).toEqual([
      ['y', 'old-1'],
      ['new', 'fresh-1'],
    ]);
  });
});
