import { describe, expect, it } from 'vitest';
import type { BlockNode, Doc } from './document';
import {
  addSceneToDoc,
  extractScenes,
  headingHash,
  headingPath,
  moveSceneInDoc,
  sameSceneOutline,
  sceneBlockRanges,
  setSceneSynopsis,
} from './scenes';

const ULID = '01ARZ3NDEKTSV4RRFFQ69G5FAV';
const b = (type: BlockNode['type'], t?: string): BlockNode => (t ? { type, content: [{ type: 'text', text: t }] } : { type });
const anchor = (id = ULID): BlockNode => ({ type: 'action', content: [{ type: 'note', content: [{ type: 'text', text: `id:${id}` }] }] });
const doc = (...content: BlockNode[]): Doc => ({ type: 'doc', content });

describe('scene boundaries', () => {
  it('cuts at scene blocks first, headings being their content', () => {
    const d = doc(b('act', 'One'), b('scene', 'S1'), anchor(), b('sceneHeading', 'INT. A'), b('synopsis', 'gist'), b('act', 'Two'), b('scene', 'S2'));
    expect(extractScenes(d)).toEqual([
      { ordinal: 0, act: 'One', heading: 'S1', synopsis: 'gist', embeddedId: ULID, range: { from: 1, to: 6 } },
      { ordinal: 1, act: 'Two', heading: 'S2', embeddedId: null, range: { from: 6, to: 7 } },
    ]);
  });

  it('cuts at headings when there are no scene blocks', () => {
    const d = doc(b('action', 'before'), b('sceneHeading', 'INT. A'), b('action', 'x'), anchor(ULID.toLowerCase()), b('sceneHeading', 'EXT. B'));
    expect(extractScenes(d).map((s) => [s.heading, s.embeddedId, s.range])).toEqual([
      ['INT. A', ULID, { from: 1, to: 4 }],
      ['EXT. B', null, { from: 4, to: 5 }],
    ]);
  });

  it('finds no anchor three blocks below the start', () => {
    const d = doc(b('scene', 'S'), b('action', 'a'), b('action', 'b'), anchor());
    expect(extractScenes(d)[0]!.embeddedId).toBeNull();
  });

  it('holds a script without dividers as one scene, and an empty one as none', () => {
    expect(extractScenes(doc(b('action', 'a'), b('synopsis', 'gist')))).toEqual([
      { ordinal: 0, heading: '', synopsis: 'gist', range: { from: 0, to: 2 } },
    ]);
    expect(extractScenes(doc())).toEqual([]);
  });
});

describe('heading hash', () => {
  it.each([
    [undefined, 'SCENE 1', '272bec7dd56f6b48'],
    ['Act One', 'Scene 1', '6eafa9b29d1b9810'],
    [undefined, '', 'cbf29ce484222325'],
  ])('%j %j', (act, heading, hash) => {
    expect(headingHash(act, heading)).toBe(hash);
  });

  it('normalises white space and case by Unicode rules', () => {
    expect(headingHash(null, '  scene   1 ')).toBe(headingHash(null, 'Scene 1'));
    expect(headingPath(null, 'stra\u00dfe\u00a0 x')).toBe('STRASSE X');
    expect(headingPath('  ', 'x')).toBe(' \u25B8 X');
    expect(headingHash('', 'x')).toBe(headingHash(undefined, 'x'));
  });
});

describe('scene moves and edits', () => {
  const s0 = [b('scene', 'S0'), b('action', 'a0')];
  const s1 = [b('scene', 'S1'), b('action', 'a1')];
  const s2 = [b('scene', 'S2')];
  const d = doc(...s0, b('act', 'Two'), ...s1, ...s2);

  it('moves whole scene blocks and keeps act dividers where they stand', () => {
    expect(sceneBlockRanges(d).map((r) => [r.from, r.to])).toEqual([[0, 2], [3, 5], [5, 6]]);
    expect(moveSceneInDoc(d, 1, 0).content).toEqual([...s1, ...s0, b('act', 'Two'), ...s2]);
    expect(moveSceneInDoc(d, 0, 2).content).toEqual([b('act', 'Two'), ...s1, ...s2, ...s0]);
  });

  it('leaves the page break that opens an act in front of the act, whichever way a scene moves across it', () => {
    const brk = b('pageBreak');
    const acts = doc(b('act', 'One'), ...s0, ...s1, brk, b('act', 'Two'), ...s2);
    expect(sceneBlockRanges(acts).map((r) => [r.from, r.to])).toEqual([[1, 3], [3, 5], [7, 8]]);
    expect(moveSceneInDoc(acts, 1, 2).content).toEqual([b('act', 'One'), ...s0, brk, b('act', 'Two'), ...s2, ...s1]);
    expect(moveSceneInDoc(acts, 2, 1).content).toEqual([b('act', 'One'), ...s0, ...s2, ...s1, brk, b('act', 'Two')]);
    // A break the writer put between two scenes of one act still travels with its scene.
    const inside = doc(...s0, brk, ...s1);
    expect(moveSceneInDoc(inside, 0, 1).content).toEqual([...s1, ...s0, brk]);
  });

  it('moves a scene to the end or the start of an act by the side it joins, the act\u2019s break staying in front of the act', () => {
    const brk = b('pageBreak');
    const acts = doc(b('act', 'One'), ...s0, ...s1, brk, b('act', 'Two'), ...s2);
    const cases: [number, number, 'before' | 'after', BlockNode[]][] = [
      // The last scene of Act Two to the end of Act One.
      [2, 2, 'after', [b('act', 'One'), ...s0, ...s1, ...s2, brk, b('act', 'Two')]],
      // The first scene of Act One to the end of Act One, and of the play.
      [0, 1, 'after', [b('act', 'One'), ...s1, ...s0, brk, b('act', 'Two'), ...s2]],
      [0, 2, 'after', [b('act', 'One'), ...s1, brk, b('act', 'Two'), ...s2, ...s0]],
      // The last scene of Act One to the start of Act Two.
      [1, 1, 'before', [b('act', 'One'), ...s0, brk, b('act', 'Two'), ...s1, ...s2]],
    ];
    for (const [from, to, side, content] of cases) expect(moveSceneInDoc(acts, from, to, side).content).toEqual(content);
    // Already where it would go.
    expect(moveSceneInDoc(acts, 1, 1, 'after')).toBe(acts);
    expect(moveSceneInDoc(acts, 2, 2, 'before')).toBe(acts);
    expect(moveSceneInDoc(doc(...s0), 0, 0, 'after')).toEqual(doc(...s0));
    // The only scene of the last act goes back there by joining what follows: the end of the play.
    expect(moveSceneInDoc(moveSceneInDoc(acts, 2, 2, 'after'), 2, 2, 'before')).toEqual(acts);
    // The only scene of the first act goes back by joining what stands before it: the first act.
    const lone = doc(b('act', 'One'), ...s0, brk, b('act', 'Two'), ...s1, ...s2);
    const out = moveSceneInDoc(lone, 0, 2, 'after');
    expect(out.content).toEqual([b('act', 'One'), brk, b('act', 'Two'), ...s1, ...s2, ...s0]);
    expect(moveSceneInDoc(out, 2, 0, 'after')).toEqual(lone);
  });

  it.each([[0, 0], [0, 3], [-1, 0], [3, 1]])('returns the same document for %j', (from, to) => {
    expect(moveSceneInDoc(d, from, to)).toBe(d);
  });

  it('has nothing to move in a script of headings', () => {
    const h = doc(b('sceneHeading', 'INT. A'), b('sceneHeading', 'INT. B'));
    expect(moveSceneInDoc(h, 1, 0)).toBe(h);
  });

  it('sets, replaces and removes a synopsis', () => {
    const two = doc(b('scene', 'S'), b('synopsis', 'first'), b('synopsis', 'second'));
    expect(setSceneSynopsis(two, 0, '   ').content).toEqual([b('scene', 'S'), b('synopsis', 'second')]);
    expect(setSceneSynopsis(two, 0, ' new ').content[1]).toEqual(b('synopsis', 'new'));
    expect(setSceneSynopsis(doc(b('sceneHeading', 'INT. A'), b('action', 'x')), 0, 'gist').content).toEqual([
      b('sceneHeading', 'INT. A'),
      b('synopsis', 'gist'),
      b('action', 'x'),
    ]);
    expect(setSceneSynopsis(two, 5, 'x')).toBe(two);
  });

  it('adds a scene of the kind the script uses', () => {
    expect(addSceneToDoc(doc(b('sceneHeading', 'A'), b('sceneHeading', 'B'))).content.at(-1)).toEqual(b('sceneHeading', 'Scene 3'));
    expect(addSceneToDoc(doc()).content).toEqual([b('scene', 'Scene 1')]);
    expect(addSceneToDoc(doc(b('scene', 'A'), b('sceneHeading', 'B')), '  Storm ').content.at(-1)).toEqual(b('scene', 'Storm'));
  });

  it('compares scene outlines by their words', () => {
    const a = doc(b('act', 'One'), b('scene', 'S'), b('action', 'x'));
    expect(sameSceneOutline(a, doc(b('act', 'One'), { type: 'scene', content: [{ type: 'text', text: 'S' }, { type: 'note' }] }))).toBe(true);
    expect(sameSceneOutline(a, doc(b('act', 'One'), b('scene', 'T')))).toBe(false);
    expect(sameSceneOutline(a, doc(b('scene', 'S'), b('act', 'One')))).toBe(false);
  });
});
