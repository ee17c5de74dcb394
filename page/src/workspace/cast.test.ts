import { describe, expect, it } from 'vitest';
import { parse, type BlockNode } from '../fountain';
import { MANAGED_MARK } from '../materials';
import { castSheets, computeAppearances, computeWeights, detectNewSpeakers, presenceGrid, syncAppearances } from './cast';
import { reconcileCards } from './scene-cards';
import { openTestPlay } from './testing/dev-play';

const doc = (text: string) => parse(text).doc;

describe('weights', () => {
  it('counts one speaker across extensions, soft lines, and never through an action', () => {
    const b = (type: string, text = '') => ({ type, ...(text ? { content: [{ type: 'text', text }] } : {}) }) as BlockNode;
    const w = computeWeights({
      type: 'doc',
      content: [
        b('scene', 'One'),
        b('character', 'MARA'),
        b('dialogue', 'First line\nsecond\n \nthird'),
        b('character', 'Mara (V.O.)'),
        b('parenthetical', '(beat)'),
        b('dialogue', 'Hello.'),
        b('character', "MARA(CONT'D)"),
        b('action', 'A door slams.'),
        b('dialogue', 'Nobody says this.'),
        b('character', 'IVO'),
        b('dialogue', 'No.'),
      ],
    });
    expect(w.get('MARA')).toEqual({ name: 'MARA', cues: 3, lines: 4, scenes: 1, first: 0 });
    expect(w.get('IVO')!.lines).toBe(1);
  });

  it('puts every cue in scene 0 without scenes, and orders the new speakers by weight', () => {
    const w = computeWeights(doc('MARA\nOne.\n\nIVO\nOne.\nTwo.\n\nABE\nOne.\nTwo.\n'));
    expect([...w.values()].map((x) => x.first)).toEqual([0, 0, 0]);
    expect(detectNewSpeakers(['mara '], w, [])).toEqual(['ABE', 'IVO']);
    expect(detectNewSpeakers([], w, ['Ivo'])).toEqual(['ABE', 'MARA']);
  });
});

describe('appearances and presence', () => {
  const text = '# ACT ONE\n\n## The jetty, before dawn\n\nMARA\nHi.\n\n# ACT TWO\n\n## \n\nIVO\nHo.\n';
  it('labels scenes by act when the play has more than one', () => {
    const d = doc(text);
    const { cards } = reconcileCards({ doc: d, prior: null });
    const a = computeAppearances(d, cards);
    expect(a.get('MARA')).toEqual([{ ordinal: 0, label: 'ACT ONE \u00b7 The jetty, before dawn' }]);
  });

  it('measures the gap only between entrances', () => {
    const scenes = [0, 1, 2, 3, 4, 5].map((o) => ({ ordinal: o, label: `S${o}`, act: null }));
    const at = (...o: number[]) => o.map((ordinal) => ({ ordinal, label: '' }));
    const grid = presenceGrid(['Mara', 'Ivo', 'Abe'], new Map([['MARA', at(0, 1, 5)], ['IVO', at(0, 1)]]), scenes);
    expect(grid.rows.map((r) => [r.longestGap, r.first, r.last, r.count])).toEqual([[3, 0, 5, 3], [0, 0, 1, 2], [0, -1, -1, 0]]);
    expect(grid.fullestScene).toBe(0);
  });
});

describe('syncAppearances', () => {
  it('writes a cast sheet under its other names once, and leaves an unchanged one alone', async () => {
    const sheet = `---\ntype: character\naka: The Widow, Mrs. Holt\n---\n\n## Appearances\n${MANAGED_MARK}\n\n## Notes\nKeep.\n`;
    const t = await openTestPlay(
      [
        { id: 'C', type: 'folder', path: 'Characters', children: [{ id: 'M', type: 'character', path: 'Characters/Mara.md' }] },
        { id: 'D', type: 'folder', path: 'Drafts', children: [{ id: 'O', type: 'character', path: 'Drafts/Mara.md' }] },
      ],
      { 'Characters/Mara.md': sheet, 'Drafts/Mara.md': sheet },
    );
    expect(castSheets(t.ctx.play.binder).map((s) => s.id)).toEqual(['M']);
    const appearances = new Map([
      ['MARA', [{ ordinal: 2, label: 'Kitchen' }]],
      ['THE WIDOW', [{ ordinal: 0, label: 'Jetty' }, { ordinal: 2, label: 'Kitchen' }]],
      ['MRS. HOLT', [{ ordinal: 1, label: 'Hall' }]],
    ]);
    const r = await syncAppearances(t.client.vault, { binder: t.ctx.play.binder, appearances });
    expect(r).toEqual({ written: ['Characters/Mara.md'], skipped: 0 });
    expect(t.peek('Characters/Mara.md')).toBe(`---\ntype: character\naka: The Widow, Mrs. Holt\n---\n\n## Appearances\n${MANAGED_MARK}\n- Jetty\n- Hall\n- Kitchen\n\n## Notes\nKeep.\n`);
    expect(t.peek('Drafts/Mara.md')).toBe(sheet);
    expect((await syncAppearances(t.client.vault, { binder: t.ctx.play.binder, appearances })).written).toEqual([]);
  });
});
