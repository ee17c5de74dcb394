import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { BlockNode, Doc } from '../fountain/document';
import { fromArray } from './chunks';
import { block, doc, format } from './fixtures';
import { paginateDoc, runEngine, sourceIndexOf } from './paginate';
import { blocksFromDoc } from './prepare';
import { buildQueue, entriesOf } from './queue';
import { layoutDoc, relayoutDoc } from './relayout';
import { blockArb, specArb } from './test-support/arbitraries';

/** A play of some thousands of blocks: longer than one piece of the engine's lists. */
function longPlay(seed: number): Doc {
  const content: BlockNode[] = [];
  for (let scene = 0; content.length < 3000; scene++) {
    content.push(block('scene', scene % 9 === 0 ? 'SCENE' : `SCENE ${scene}`));
    content.push(...fc.sample(blockArb, { seed: seed + scene, numRuns: 40 }));
  }
  return { type: 'doc', content };
}

const replace = (d: Doc, at: number, ...nodes: BlockNode[]): Doc => {
  const content = d.content.slice();
  content.splice(at, 1, ...nodes);
  return { type: 'doc', content };
};

const speechAt = (d: Doc, from: number) => d.content.findIndex((b, i) => i >= from && b.type === 'dialogue' && b.content);

// Whole layouts of a long play compared line by line: slow on a busy machine.
describe('relayout of a long play', { timeout: 30_000 }, () => {
  const dg = format('dg-modern');
  const play = longPlay(1);

  it('keeps the pages before a one-character edit and takes the old pages once the layout meets them again', () => {
    const before = layoutDoc(play, dg);
    const at = speechAt(play, 1500);
    const node = play.content[at]!;
    const edited = replace(play, at, { ...node, content: [...node.content!, { type: 'text', text: 'x' }] });
    const after = relayoutDoc(before, edited, dg, {}, at);
    const pages = after.result.pages;
    expect(after.result).toEqual(paginateDoc(edited, dg));
    const first = pages.findIndex((p) => p.lines.some((l) => sourceIndexOf(p, l) === at));
    expect(pages.slice(0, first).every((p, i) => p === before.result.pages[i])).toBe(true);
    // Within a few pages of the edit the old pages are taken as they are.
    const taken = pages.filter((p, i) => p === before.result.pages[i]).length;
    expect(taken).toBeGreaterThan(pages.length - 5);
  });

  it.each<[string, (d: Doc) => Doc]>([
    ['a block inserted', (d) => replace(d, 2100, block('action', 'She waits.'), d.content[2100]!)],
    ['three blocks inserted', (d) => replace(d, 2100, block('character', 'NELL'), block('dialogue', 'No.'), block('action', 'She waits.'), d.content[2100]!)],
    ['a block removed', (d) => replace(d, speechAt(d, 1200))],
  ])('takes the old pages, at their new places, soon after %s', (_, edit) => {
    const before = layoutDoc(play, dg);
    const edited = edit(play);
    const after = relayoutDoc(before, edited, dg);
    expect(after.result).toEqual(paginateDoc(edited, dg));
    // The engine's record of where each page stands is the old one's wherever it took the old pages.
    const old = new Set(before.run.at);
    const placed = after.run.at.filter((p) => !old.has(p)).length;
    expect(placed).toBeLessThan(8);
    // The pages and entries behind the edit are the old ones, not copies: only a page's base moves.
    const oldLines = new Set(before.result.pages.map((p) => p.lines));
    expect(after.result.pages.filter((p) => !oldLines.has(p.lines)).length).toBeLessThan(8);
    const oldEntries = new Set(before.queue.entries.chunks.flat());
    expect(after.queue.entries.chunks.flat().filter((e) => !oldEntries.has(e)).length).toBeLessThan(12);
    // And the next relayout goes on from those pages.
    const again = relayoutDoc(after, edit(edited), dg);
    expect(again.result).toEqual(paginateDoc(edit(edited), dg));
    const kept = new Set(after.run.at);
    expect(again.run.at.filter((p) => !kept.has(p)).length).toBeLessThan(8);
  });

  it.each<[string, (d: Doc) => Doc]>([
    ['a speech made long enough to push every later page', (d) => replace(d, speechAt(d, 100), block('dialogue', 'word '.repeat(900)))],
    ['a block inserted', (d) => replace(d, 2100, block('action', 'She waits.'), d.content[2100]!)],
    ['a block removed', (d) => replace(d, 1200)],
    ['a scene heading renumbered, which renumbers the scenes after it', (d) => replace(d, d.content.findIndex((b) => b.type === 'scene'), block('scene', 'SCENE 40'))],
    ['a cue made dual', (d) => replace(d, d.content.findIndex((b, i) => i > 2500 && b.type === 'character'), block('character', 'NELL', { dual: true }))],
  ])('gives the full pagination after %s, also edit after edit', (_, edit) => {
    const spec = structuredClone(format('samuel-french'));
    spec.header.content = { right: '{actRoman}-{sceneNumber}-{page}' };
    const once = edit(play);
    const twice = edit(once);
    const first = relayoutDoc(layoutDoc(play, spec), once, spec);
    expect(first.result).toEqual(paginateDoc(once, spec));
    expect(relayoutDoc(first, twice, spec).result).toEqual(paginateDoc(twice, spec));
  });
});

describe('relayout with dual dialogue after an insertion', () => {
  const dg = format('dg-modern');
  // Pairs right behind the edit, one of them taller than a page so that it falls back to one column.
  const pair = (n: number, words: number): BlockNode[] => [
    block('character', `MARA ${n}`),
    block('dialogue', 'yes '.repeat(words)),
    block('character', `NELL ${n}`, { dual: true }),
    block('dialogue', 'no '.repeat(words)),
  ];
  const play = doc(
    block('scene', 'SCENE 1'),
    ...Array.from({ length: 30 }, (_, k) => block('action', `Beat ${k}. ${'wait '.repeat(k % 7)}`)),
    block('action', 'The pairs begin.'),
    ...pair(1, 40),
    ...pair(2, 900),
    block('action', 'Between.'),
    ...pair(3, 60),
    ...Array.from({ length: 40 }, (_, k) => block('action', `After ${k}.`)),
  );
  const at = 20;
  const inserted = replace(play, at, block('action', 'She waits.'), play.content[at]!);
  const dualSpeech = inserted.content.findIndex((b, i) => i > at && b.type === 'character' && b.attrs?.dual) + 1;

  it.each<[string, Doc]>([
    ['a block inserted before the pairs', inserted],
    ['then a word typed in a moved pair', replace(inserted, dualSpeech, block('dialogue', 'no no no and no'))],
    ['then the block taken out again', play],
  ])('gives the full pagination after %s', (_, last) => {
    let layout = layoutDoc(play, dg);
    for (const next of [inserted, last]) {
      layout = relayoutDoc(layout, next, dg);
      expect(layout.result).toEqual(paginateDoc(next, dg));
    }
  });
});

describe('relayout of a node changed in place', () => {
  it('prepares the node it is told changed', () => {
    const dg = format('dg-modern');
    const content = [block('character', 'MARA'), block('dialogue', 'Short.'), block('action', 'She goes.')];
    const before = layoutDoc(doc(...content), dg);
    content[1]!.content = [{ type: 'text', text: 'word '.repeat(400) }];
    const now = doc(...content);
    expect(relayoutDoc(before, now, dg, {}, 1).result).toEqual(paginateDoc(now, dg));
  });
});

describe('preparing a play in stretches', { timeout: 30_000 }, () => {
  it('gives the same pages as preparing it at once', () => {
    fc.assert(
      fc.property(fc.array(blockArb, { maxLength: 80 }), specArb, fc.integer({ min: 1, max: 6 }), (content, spec, stretch) => {
        const source = fromArray(blocksFromDoc(doc(...content), spec));
        const whole = runEngine(entriesOf(buildQueue(source, spec, Infinity)), spec, {});
        expect(runEngine(entriesOf(buildQueue(source, spec, stretch)), spec, {})).toEqual(whole);
      }),
      { numRuns: 300 },
    );
  });
});
