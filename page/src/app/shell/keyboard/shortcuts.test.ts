import { describe, expect, test } from 'vitest';
import { keys } from '../../../ui/keys/chords';
import { GROUPS, goToSceneRows, scenesFoundWords, SHORTCUTS, stepScene } from './shortcuts';

describe('the keyboard map', () => {
  test('rows come in group order and each group has rows', () => {
    const order = SHORTCUTS.map((s) => GROUPS.indexOf(s.group));
    expect(order.every((g, i) => g >= 0 && (i === 0 || g >= order[i - 1]!))).toBe(true);
    expect(new Set(SHORTCUTS.map((s) => s.group)).size).toBe(GROUPS.length);
    expect(SHORTCUTS).toHaveLength(47);
  });

  test.each([
    ['Next or previous area', 'Ctrl+Tab / Ctrl+Shift+Tab'],
    ['Comments', 'Ctrl+Shift+M'],
    ['Find and Replace', 'Ctrl+H'],
    ['Previous Scene', 'Ctrl+PageUp'],
    ['Character', 'Ctrl+Shift+C'],
    ['Comment on the selection', 'Ctrl+M'],
    ['Focus, which shows only the page', 'Ctrl+Shift+F'],
    ['Zoom In and Zoom Out', 'Ctrl++ / Ctrl+−'],
  ])('"%s" reads %s on a PC', (what, pc) => {
    const r = SHORTCUTS.find((s) => s.what.startsWith(what))!;
    expect(keys(r.keys, 'pc')).toBe(pc);
  });

  test.each<[number[], number | null, boolean, number | null]>([
    [[0, 1, 2], 2, true, 0],
    [[0, 1, 2], null, true, 0],
    [[0, 1, 2], null, false, 2],
    [[0, 1, 2], 0, false, 2],
    [[2, 0, 1], 1, false, 0],
    [[0, 3, 5], 4, true, 5],
    [[], 1, true, null],
  ])('a scene step through %j from %s (forward %s) lands on %s', (ordinals, here, forward, want) => {
    expect(stepScene(ordinals, here, forward)).toBe(want);
  });
});

describe('Go to Scene', () => {
  const cards = [
    { id: 'c', ordinal: 2, heading: 'EXT. PIER - DAWN', act: 'ACT TWO' },
    { id: 'a', ordinal: 0, heading: 'INT. LAMP ROOM - NIGHT', act: 'ACT ONE', synopsis: 'Mara climbs' },
    { id: 'b', ordinal: 1, heading: '', act: 'ACT ONE' },
  ];
  const pagesOf = new Map([[0, { first: 1, count: 2 }], [2, { first: 3, count: 1 }]]);

  test('rows go in order under their acts, with their pages', () => {
    expect(goToSceneRows(cards, pagesOf, '')).toEqual([
      { kind: 'section', label: 'ACT ONE' },
      { kind: 'scene', id: 'a', ordinal: 0, label: 'INT. LAMP ROOM - NIGHT', name: 'ACT ONE · INT. LAMP ROOM - NIGHT', hint: 'Page 1 · 2 pages' },
      { kind: 'scene', id: 'b', ordinal: 1, label: 'Untitled scene', name: 'ACT ONE · Untitled scene' },
      { kind: 'section', label: 'ACT TWO' },
      { kind: 'scene', id: 'c', ordinal: 2, label: 'EXT. PIER - DAWN', name: 'ACT TWO · EXT. PIER - DAWN', hint: 'Page 3 · 1 page' },
    ]);
  });

  test.each([
    ['  act two ', ['ACT TWO', 'EXT. PIER - DAWN'], '1 scene found.'],
    ['CLIMBS', ['ACT ONE', 'INT. LAMP ROOM - NIGHT'], '1 scene found.'],
    ['zzz', ['No scene matches that.'], 'No scene matches that.'],
  ])('filtered by %j', (query, labels, words) => {
    const rows = goToSceneRows(cards, pagesOf, query);
    expect(rows.map((r) => r.label)).toEqual(labels);
    expect(scenesFoundWords(rows)).toBe(words);
  });

  test('scenes of one heading in several acts are told apart by their acts', () => {
    const sixes = ['ONE', 'TWO', 'THREE'].map((act, i) => ({ id: `s${i}`, ordinal: i, heading: 'Scene 6', act: `ACT ${act}` }));
    const rows = goToSceneRows(sixes, new Map(), 'scene 6');
    expect(rows.map((r) => (r.kind === 'scene' ? r.name : `[${r.label}]`))).toEqual(['[ACT ONE]', 'ACT ONE · Scene 6', '[ACT TWO]', 'ACT TWO · Scene 6', '[ACT THREE]', 'ACT THREE · Scene 6']);
  });
});
