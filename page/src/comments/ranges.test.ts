import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { parse, serialize } from '../fountain';
import { clearDeadRanges, dropRangeMarkers, liveRangeIds, ownPastedRanges, rangesFromEditor, rangesToEditor } from './ranges';
import { COMMENT_RANGE, COMMENT_RANGE_END, commentText, type RecDoc, type RecInline } from './records';

/** A script through the editor and back. */
function roundTrip(text: string, ids?: string[]): string {
  const read = parse(text);
  const editor = rangesToEditor(read.doc, ids);
  return serialize({ ...read, doc: rangesFromEditor(editor) as typeof read.doc });
}

/** Each block's inline content written out: text with its range ids, notes in brackets. */
function show(doc: RecDoc): string[] {
  const mark = (n: RecInline) => {
    const r = (n.marks ?? []).filter((m) => m.type === COMMENT_RANGE).map((m) => m.attrs?.id);
    const e = (n.marks ?? []).filter((m) => m.type === COMMENT_RANGE_END).map((m) => m.attrs?.id);
    return (r.length ? `<${r.join(',')}>` : '') + (e.length ? `</${e.join(',')}>` : '');
  };
  return doc.content.map((b) =>
    (b.content ?? []).map((n) => (n.type === 'note' ? `[${commentText(n)}]${mark(n)}` : `${n.text}${mark(n)}`)).join('|'),
  );
}

const FENCED = 'She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n';

describe('script to editor', () => {
  it('turns a written pair into marks on the words and the comment', () => {
    expect(show(rangesToEditor(parse(FENCED).doc))).toEqual(['She pauses |at the door<r1>|[Robin: too long?]</r1>| and turns.']);
  });

  it('marks across lines but never a cue, a heading or a comment inside', () => {
    const doc = rangesToEditor(parse('One [[{]]two.\n\nBOB\nthree [[x]] four[[}]][[c]]\n').doc);
    expect(show(doc)).toEqual(['One |two.<r1>', 'BOB', 'three <r1>|[x]| four<r1>|[c]</r1>']);
  });

  it('marks nothing in a boneyard inside a stretch, which holds plain text only', () => {
    const text = 'One [[{]]two.\n\n/* hidden */\n\nthree[[}]][[c]]\n';
    expect(show(rangesToEditor(parse(text).doc))).toEqual(['One |two.<r1>', ' hidden ', 'three<r1>|[c]</r1>']);
    expect(roundTrip(text)).toBe(text);
  });

  it('takes the given ids in comment order, and fresh ones past them', () => {
    const doc = rangesToEditor(parse('[[{]]a[[}]][[one]] [[{]]b[[}]][[two]] [[{]]c[[}]][[three]]\n').doc, ['r2', 'n7']);
    expect(liveRangeIds(doc)).toEqual(['r2', 'n7', 'r1']);
  });

  it.each([
    ['an open with no partner', 'Words [[{]]here and there.\n'],
    ['a close followed by text', 'Words [[{]]here[[}]] and there.\n'],
    ['a marker in a cue', 'Action [[{]]first.\n\n@BOB[[}]][[c]]\nHello.\n'],
    ['an open before a comment', 'Action [[{]][[c]]text[[}]][[d]].\n'],
    ['a close with no open', 'Words[[}]][[c]].\n'],
  ])('leaves %s as its notes and writes it back exactly', (_, text) => {
    const doc = parse(text).doc;
    expect(rangesToEditor(doc)).toBe(doc);
    expect(roundTrip(text)).toBe(text);
  });

  it('pairs numbered markers with their own partner whatever stands between', () => {
    const doc = rangesToEditor(parse('[[{1]]a [[{2]]b[[}1]][[one]] c[[}2]][[two]]\n').doc);
    expect(show(doc)).toEqual(['a <r1>|b<r1,r2>|[one]</r1>| c<r2>|[two]</r2>']);
  });
});

describe('editor to script', () => {
  it.each([
    ['a fenced stretch', FENCED],
    ['two stretches starting at one word', 'X [[{]][[{]]a b[[}]][[inner]] c[[}]][[outer]].\n'],
    ['a stretch over two lines', 'One [[{]]two.\n\nthree[[}]][[c]]\n'],
    ['a stretch beside a stray marker', 'Stray [[{]]here, [[{]]fenced[[}]][[c]] words.\n'],
  ])('writes back %s exactly', (_, text) => {
    expect(roundTrip(text)).toBe(text);
  });

  it('numbers one of two overlapping stretches so each reads as its own', () => {
    // a b c: the first comment is about "a b", the second about "b c".
    const editor: RecDoc = {
      type: 'doc',
      content: [
        {
          type: 'action',
          content: [
            { type: 'text', text: 'a ', marks: [{ type: COMMENT_RANGE, attrs: { id: 'x' } }] },
            { type: 'text', text: 'b', marks: [{ type: COMMENT_RANGE, attrs: { id: 'x' } }, { type: COMMENT_RANGE, attrs: { id: 'y' } }] },
            { type: 'note', content: [{ type: 'text', text: 'one' }], marks: [{ type: COMMENT_RANGE_END, attrs: { id: 'x' } }] },
            { type: 'text', text: ' c', marks: [{ type: COMMENT_RANGE, attrs: { id: 'y' } }] },
            { type: 'note', content: [{ type: 'text', text: 'two' }], marks: [{ type: COMMENT_RANGE_END, attrs: { id: 'y' } }] },
          ],
        },
      ],
    };
    const text = serialize({ frontMatter: {}, doc: rangesFromEditor(editor) as never });
    expect(text).toBe('[[{1]]a [[{]]b[[}1]][[one]] c[[}]][[two]]\n');
    expect(show(rangesToEditor(parse(text).doc))).toEqual(['a <r1>|b<r1,r2>|[one]</r1>| c<r2>|[two]</r2>']);
  });

  it('drops the marks of a range whose comment or words are gone', () => {
    const noComment: RecDoc = {
      type: 'doc',
      content: [{ type: 'action', content: [{ type: 'text', text: 'words', marks: [{ type: COMMENT_RANGE, attrs: { id: 'x' } }] }] }],
    };
    expect(rangesFromEditor(noComment)).toEqual({ type: 'doc', content: [{ type: 'action', content: [{ type: 'text', text: 'words' }] }] });
    const noWords: RecDoc = {
      type: 'doc',
      content: [{ type: 'action', content: [{ type: 'text', text: 'a ' }, { type: 'note', content: [{ type: 'text', text: 'c' }], marks: [{ type: COMMENT_RANGE_END, attrs: { id: 'x' } }] }] }],
    };
    expect(serialize({ frontMatter: {}, doc: rangesFromEditor(noWords) as never })).toBe('a [[c]]\n');
  });

  it('leaves a document with no range marks as it is', () => {
    const doc = parse('Plain [[note]] words.\n').doc;
    expect(rangesFromEditor(doc)).toBe(doc);
  });
});

describe('round trips of any fenced script', () => {
  it('writes back what it read, for stretches nested, side by side and overlapping', () => {
    // Words and markers in any order: what the program writes of it, it reads and writes the same.
    const piece = fc.constantFrom('[[{]]', '[[}]]', '[[{1]]', '[[}1]]', 'word ', 'more', '[[c]]', '[[Sam: yes]]', ' ');
    const line = fc.array(piece, { minLength: 1, maxLength: 10 }).map((p) => p.join('').trim()).filter((l) => /[a-z]/.test(l));
    fc.assert(
      fc.property(fc.array(line, { minLength: 1, maxLength: 3 }), (lines) => {
        const text = roundTrip(lines.join('\n\n') + '\n');
        expect(roundTrip(text)).toBe(text);
        // And the editor form reads the same through a second trip.
        const once = rangesToEditor(parse(text).doc);
        expect(rangesToEditor(rangesFromEditor(once) as never)).toEqual(once);
      }),
      { numRuns: 300 },
    );
  });
});

describe('dropRangeMarkers', () => {
  it('compares a marked stretch as the same words', () => {
    const marked = dropRangeMarkers(parse(FENCED).doc);
    const plain = parse('She pauses at the door[[Robin: too long?]] and turns.\n').doc;
    expect(marked).toEqual(plain);
  });
});

describe('keeping ranges honest', () => {
  const marked = (id: string, text = 'w'): RecInline => ({ type: 'text', text, marks: [{ type: COMMENT_RANGE, attrs: { id } }] });
  const comment = (id: string): RecInline => ({ type: 'note', content: [{ type: 'text', text: 'c' }], marks: [{ type: COMMENT_RANGE_END, attrs: { id } }] });

  it('takes off only the dead ids, joining the words they held apart', () => {
    const doc: RecDoc = { type: 'doc', content: [{ type: 'action', content: [{ type: 'text', text: 'a' }, marked('x', 'b'), marked('y', 'c'), comment('y')] }] };
    expect(show(clearDeadRanges(doc, ['x']))).toEqual(['ab|c<y>|[c]</y>']);
    expect(clearDeadRanges(doc, [])).toBe(doc);
  });

  it('gives a pasted range with its comment a new id and drops marks that came without one', () => {
    let n = 0;
    const slice: RecDoc = { type: 'doc', content: [{ type: 'action', content: [marked('x', 'a '), marked('y', 'b'), comment('y')] }] };
    expect(show(ownPastedRanges(slice, () => `n${++n}`))).toEqual(['a |b<n1>|[c]</n1>']);
  });
});
