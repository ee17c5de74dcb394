import { describe, expect, it } from 'vitest';
import { coach, cuePairs, ghostRest, measure, nameLike, readScript, spoken, type Block, type Facts } from './coach';
import { CLOSED_EXPORT } from './export-facts';
import { LESSONS, type Task } from './lessons';

const blk = (type: string, text = '', marks = 0): Block => ({ type, text, marks });
const EXCHANGE = [blk('sceneHeading', 'SCENE 1'), blk('character', 'MARA'), blk('dialogue', "You're early."), blk('character', 'IVO'), blk('dialogue', 'I was hoping.')];

function facts(over: Partial<Facts> = {}, script: Partial<Facts['script']> = {}): Facts {
  return {
    script: { blocks: [], caret: null, selected: null, storedMarks: false, ...script },
    view: 'script',
    saved: true,
    unsaved: false,
    format: 'stage-us-modern',
    cards: [{ id: 'c1', heading: 'SCENE 1', synopsis: '' }],
    front: { charactersPage: '', characters: [], openingNotes: '' },
    documents: [],
    material: null,
    export: CLOSED_EXPORT,
    ui: { menu: [], elementMenu: false, sheet: null, focus: null, focusText: '', fields: {} },
    ...over,
  };
}
const withBlocks = (blocks: Block[], caret: number | null = blocks.length - 1, over: Partial<Facts> = {}) => facts(over, { blocks, caret });
const tone = (task: Task, now: Facts, then: Facts = now) => coach(task, now, measure(then)).tone;

describe('reading the script', () => {
  it('reads text pieces only, line breaks as they come, and counts marked pieces', () => {
    const doc = {
      type: 'doc' as const,
      content: [
        { type: 'dialogue' as const, content: [{ type: 'text' as const, text: 'Hi ', marks: [{ type: 'strong' as const }] }, { type: 'note' as const, content: [{ type: 'text' as const, text: 'n' }] }, { type: 'text' as const, text: 'there\nyou' }] },
        { type: 'pageBreak' as const },
      ],
    };
    expect(readScript(doc, 0).blocks).toEqual([blk('dialogue', 'Hi there\nyou', 1), blk('pageBreak')]);
    expect(cuePairs([blk('character', 'A'), blk('dialogue'), blk('character', ' '), blk('dialogue', 'x')])).toEqual([0]);
  });

  it.each([
    ['MARA', true],
    ['Mary-Jo O’Neil', true],
    ['DR. WHO', true],
    ['Come in.', false],
    ['a b c d', false],
    ['A'.repeat(32), false],
    ['1ST', false],
    ['', false],
  ])('nameLike(%j) is %s', (text, want) => expect(nameLike(text)).toBe(want));

  it('leaves of a suggestion what is still to type', () => {
    expect(ghostRest('MARA', 'ma')).toBe('RA');
    expect(ghostRest('MARA', 'IVO')).toBe('');
    expect(ghostRest('MARA', '')).toBe('MARA');
  });
});

describe('naming a speaker', () => {
  it('is done only by a new cue pair, never by the pairs the play had', () => {
    const then = withBlocks([...EXCHANGE, blk('action')]);
    expect(tone('speaker', then)).toBe('do');
    const now = withBlocks([...EXCHANGE, blk('character', 'ROSA'), blk('dialogue')]);
    expect(coach('speaker', now, measure(then))).toEqual({
      tone: 'done',
      say: ["That's a character cue: ", { type: 'ROSA' }, '. The line under it is ready for their words.'],
      target: { kind: 'line', index: 5 },
    });
    expect(tone('speaker', withBlocks([...EXCHANGE, blk('character', 'ROSA')]), then)).toBe('do');
  });

  it('names a name typed in lower case where it happened, with its fix', () => {
    const then = withBlocks([blk('action')]);
    const after = withBlocks([blk('action', 'mara'), blk('action')]);
    expect(coach('speaker', after, measure(then))).toEqual({
      tone: 'fix',
      say: ['“', 'mara', "” became a stage direction. A speaker's name is typed in capitals."],
      target: { kind: 'line', index: 0 },
      fix: { id: 'cue', label: 'Make It a Name', index: 0 },
    });
    const still = withBlocks([blk('action', 'mara')]);
    expect(coach('speaker', still, measure(then))).toMatchObject({
      tone: 'fix',
      say: ["A speaker's name is typed in capitals: ", { type: 'MARA' }, '.'],
      fix: { id: 'character', label: 'Use Capitals' },
    });
  });

  it.each<[string, Facts, Partial<ReturnType<typeof coach>>]>([
    ['the element menu', facts({ ui: { menu: [], elementMenu: true, sheet: null, focus: null, focusText: '', fields: {} } }, { blocks: [blk('action')], caret: 0 }), { target: { kind: 'element', key: 'c' } }],
    ['an empty script', withBlocks([], null), { say: ['Click at the end of the script.'], target: { kind: 'none' } }],
    ['the caret away from the empty last line', withBlocks([blk('action', 'Rain.'), blk('action')], 0), { say: ['Click this empty line to write here.'], ghost: { index: 1, text: 'MARA', key: 'Return' } }],
    ['an empty action line', withBlocks([blk('action')]), { say: ['Type ', { type: 'MARA' }, ', then press ', { key: 'Return' }, '.'] }],
    ['capitals typed', withBlocks([blk('action', 'MA')]), { say: ['Now press ', { key: 'Return' }, '.'], ghost: { index: 0, text: 'RA', key: 'Return' } }],
    ['a sentence', withBlocks([blk('action', 'It rains.')]), { tone: 'fix', say: ["That's a stage direction. For a speaker, type just their name, in capitals."] }],
    ['another line type', withBlocks([blk('transition', 'CUT TO:')]), { tone: 'fix', fix: { id: 'character', label: 'Make It Character' }, target: { kind: 'ui', id: 'line-type' } }],
  ])('leads on from %s', (_name, now, want) => {
    expect(coach('speaker', now, measure(now))).toMatchObject(want);
  });

  it('asks for the line-type menu for the second speaker', () => {
    const now = withBlocks([...EXCHANGE.slice(0, 3), blk('action')]);
    expect(coach('speaker-two', now, measure(now))).toMatchObject({ target: { kind: 'ui', id: 'line-type' }, line: 3 });
  });
});

describe('a speech', () => {
  const named = [blk('character', 'MARA'), blk('dialogue')];

  it('counts the first line once a line follows it, and the reply at its first word', () => {
    const then = withBlocks(named);
    expect(tone('line', withBlocks([blk('character', 'MARA'), blk('dialogue', 'Hello')]), then)).toBe('do');
    expect(tone('line', withBlocks([blk('character', 'MARA'), blk('dialogue', 'Hello'), blk('action')]), then)).toBe('done');
    expect(tone('reply', withBlocks([blk('character', 'MARA'), blk('dialogue', 'H')]), then)).toBe('done');
  });

  it.each<[string, Facts, Partial<ReturnType<typeof coach>>]>([
    ['no speaker', withBlocks([blk('action')]), { target: { kind: 'none' } }],
    ['a speech retyped', withBlocks([blk('character', 'MARA'), blk('action')]), { tone: 'fix', fix: { id: 'dialogue', label: 'Make It Dialogue', index: 1 } }],
    ['the caret elsewhere', withBlocks(named, 0), { say: ['Click the line under MARA to write their words.'], ghost: { index: 1, text: "You're early.", key: 'Return' } }],
    ['an empty speech', withBlocks(named), { say: ['Type what ', 'MARA', ' says, then press ', { key: 'Return' }, '.'] }],
    ['words typed', withBlocks([blk('character', 'MARA'), blk('dialogue', "You're")]), { ghost: { index: 1, text: ' early.', key: 'Return' } }],
  ])('leads on from %s', (_name, now, want) => {
    expect(coach('line', now, measure(now))).toMatchObject(want);
  });

  it('writes no key in the reply\'s ghost until the words are there', () => {
    const now = withBlocks([blk('character', 'IVO'), blk('dialogue')]);
    expect(coach('reply', now, measure(now)).ghost).toEqual({ index: 1, text: "I was hoping you wouldn't notice." });
  });
});

describe('the other steps', () => {
  const scene = (id: string, synopsis = '') => ({ id, heading: id, synopsis });

  it('tells a Return from a Line Break', () => {
    const then = withBlocks(EXCHANGE, 2);
    const returned = withBlocks([...EXCHANGE.slice(0, 3), blk('dialogue'), ...EXCHANGE.slice(3)], 3);
    expect(coach('line-break', returned, measure(then))).toMatchObject({ tone: 'fix', fix: { id: 'undo', label: 'Undo That' } });
    const broke = withBlocks([EXCHANGE[0]!, EXCHANGE[1]!, blk('dialogue', "You're early.\nCome in."), ...EXCHANGE.slice(3)], 2);
    expect(tone('line-break', broke, then)).toBe('done');
  });

  it('never asks for a Line Break over a selection, and a break that replaced words is not done', () => {
    const bold = [EXCHANGE[0]!, EXCHANGE[1]!, blk('dialogue', "You're early.", 1), ...EXCHANGE.slice(3)];
    const then = withBlocks(bold, 2);
    const selecting = facts({}, { blocks: bold, caret: 2, selected: 'dialogue' });
    const cue = coach('line-break', selecting, measure(then));
    expect(cue.tone).toBe('do');
    expect(JSON.stringify(cue.say)).not.toContain('Line Break');
    const replaced = withBlocks([EXCHANGE[0]!, EXCHANGE[1]!, blk('dialogue', "You're \n."), ...EXCHANGE.slice(3)], 2);
    expect(coach('line-break', replaced, measure(then))).toMatchObject({ tone: 'fix', fix: { id: 'undo', label: 'Undo That' } });
    // A stop is the writer's too.
    const stopGone = withBlocks([EXCHANGE[0]!, EXCHANGE[1]!, blk('dialogue', "You're early\n"), ...EXCHANGE.slice(3)], 2);
    expect(tone('line-break', stopGone, then)).toBe('fix');
  });

  it('counts a move of the cards, not a card more', () => {
    const board = { view: 'corkboard' as const };
    const then = facts({ ...board, cards: [scene('a'), scene('b')] });
    expect(tone('move-scene', facts({ ...board, cards: [scene('a'), scene('b'), scene('c')] }), then)).toBe('do');
    expect(tone('move-scene', facts({ ...board, cards: [scene('b'), scene('a')] }), then)).toBe('done');
    expect(coach('move-scene', facts({ view: 'script', cards: [scene('a'), scene('b')] }), measure(then))).toMatchObject({ back: true });
  });

  it('counts a summary that changed and points at the last card', () => {
    const then = facts({ view: 'corkboard', cards: [scene('a', 'old'), scene('b')] });
    expect(coach('summary', then, measure(then)).target).toEqual({ kind: 'ui', id: 'scene-summary', card: 1 });
    expect(tone('summary', facts({ view: 'corkboard', cards: [scene('a', 'old'), scene('b', 'New')] }), then)).toBe('done');
    expect(tone('summary', facts({ view: 'corkboard', cards: [scene('a', 'old'), scene('b'), scene('c', 'x')] }), then)).toBe('done');
  });

  it('names only the document that was open, and not back to untitled', () => {
    const doc = (id: string, name: string) => ({ id, name, text: '', tags: [] });
    const then = facts({ material: doc('d1', 'Untitled') });
    expect(tone('rename', facts({ material: doc('d1', 'untitled 2') }), then)).toBe('do');
    expect(tone('rename', facts({ material: doc('d1', 'Rehearsal Notes') }), then)).toBe('done');
    expect(tone('rename', facts({ material: doc('d2', 'Rehearsal Notes') }), facts())).toBe('do');
    expect(coach('rename', facts(), measure(then))).toMatchObject({ back: true });
  });

  it('leads every export step but the first back to the document menu when the sheet is closed', () => {
    for (const task of ['export-range', 'export-opening', 'export-preview'] as const)
      expect(coach(task, facts(), measure(facts()))).toMatchObject({ target: { kind: 'ui', id: 'document-menu' }, back: true });
    expect(coach('export', facts(), measure(facts())).back).toBeUndefined();
  });

  it('says each step in one plain sentence', () => {
    expect(spoken(coach('page-break', facts(), measure(facts())).say)).toBe('Choose Page Break — or press ⌘Return. It goes after the line with the cursor.');
    for (const step of LESSONS.flatMap((l) => l.steps)) {
      const cue = coach(step.id, facts(), measure(facts()));
      expect(spoken(cue.say).length).toBeGreaterThan(0);
    }
  });
});
