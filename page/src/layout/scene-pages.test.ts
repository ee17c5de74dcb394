import { describe, expect, it } from 'vitest';
import { block, doc, format, rowsOf } from './fixtures';
import { pageCountLabel, pageRangeLabel, scenePageMap } from './scene-pages';

const dg = format('dg-modern');

describe('scene page ranges', () => {
  it('spans one scene over its pages', () => {
    const map = scenePageMap(doc(block('sceneHeading', 'INT. PIER'), block('action', rowsOf(100))), dg);
    expect(map.scenes).toEqual([{ ordinal: 0, act: null, firstPage: 1, lastPage: 3, pages: 3 }]);
    expect(map.totalPages).toBe(3);
    expect(pageRangeLabel(map.scenes[0]!)).toBe('Pages 1–3');
  });

  it('shares the page where one scene ends and the next begins, and groups acts', () => {
    const d = doc(
      block('act', 'Act One'),
      block('scene', 'Scene 1'),
      block('action', rowsOf(50)),
      block('scene', 'Scene 2'),
      block('action', 'Short.'),
      block('synopsis', 'not printed'),
      block('act', 'Act Two'),
      block('scene', 'Scene 1'),
      block('sceneHeading', 'INT. ROOM'),
      block('action', 'Dark.'),
    );
    const map = scenePageMap(d, dg);
    expect(map.scenes.map((s) => [s.ordinal, s.act, s.firstPage, s.lastPage])).toEqual([
      [0, 'Act One', 1, 2],
      [1, 'Act One', 2, 2],
      [2, 'Act Two', 3, 3],
    ]);
    expect(map.acts).toEqual([
      { act: 'Act One', firstPage: 1, lastPage: 2, pages: 2, scenes: [0, 1] },
      { act: 'Act Two', firstPage: 3, lastPage: 3, pages: 1, scenes: [2] },
    ]);
  });

  it('counts a script without boundaries, without acts or without blocks', () => {
    expect(scenePageMap(doc(block('action', rowsOf(50))), dg)).toEqual({ scenes: [], acts: [], totalPages: 2 });
    expect(scenePageMap(doc(), dg)).toEqual({ scenes: [], acts: [], totalPages: 0 });
    expect(scenePageMap(doc(block('sceneHeading', 'A'), block('sceneHeading', 'B')), dg).acts).toEqual([]);
  });

  it('gives a scene that prints nothing the page of what came before it', () => {
    const spec = format('dg-modern');
    spec.elements.sceneHeading.print = false;
    const map = scenePageMap(doc(block('sceneHeading', 'A'), block('action', rowsOf(50)), block('sceneHeading', 'B')), spec);
    expect(map.scenes.map((s) => [s.firstPage, s.lastPage, s.pages])).toEqual([[1, 2, 2], [2, 2, 1]]);
  });

  it('labels counts', () => {
    expect([pageCountLabel(1), pageCountLabel(2), pageRangeLabel({ firstPage: 2, lastPage: 2 })]).toEqual(['1 page', '2 pages', 'Page 2']);
  });
});
