import { describe, expect, it } from 'vitest';
import { parse } from '../fountain';
import { colorName, reconcileCards, reorderSceneCards } from './scene-cards';

let n = 0;
const mint = () => `id${++n}`;
const doc = (text: string) => parse(text).doc;
const TWO = '# ACT ONE\n\n## The jetty\n\nFog.\n\n## Kitchen\n\nA table.\n';

describe('reconcileCards', () => {
  it('binds by heading through a swap and changes nothing on a second read', () => {
    const first = reconcileCards({ doc: doc(TWO), prior: null }, mint);
    expect([first.newCards, first.changed]).toEqual([2, true]);
    const again = reconcileCards({ doc: doc(TWO), prior: first.data }, mint);
    expect([again.changed, again.cards.map((c) => c.id)]).toEqual([false, first.cards.map((c) => c.id)]);
    const swapped = reconcileCards({ doc: doc('# ACT ONE\n\n## Kitchen\n\nA table.\n\n## The jetty\n\nFog.\n'), prior: first.data }, mint);
    expect(swapped.cards.map((c) => c.id)).toEqual([first.cards[1]!.id, first.cards[0]!.id]);
    expect(swapped.data.scenes.map((s) => s.anchor.ordinal)).toEqual([0, 1]);
  });

  it('keeps a retyped heading by its place, orphans a deleted scene once, and keeps unknown keys', () => {
    const first = reconcileCards({ doc: doc(TWO), prior: null }, mint);
    const prior = { ...first.data, scenes: first.data.scenes.map((s, i) => (i === 0 ? { ...s, mine: 1, card: { ...s.card, x: 2 } } : s)) };
    const retyped = reconcileCards({ doc: doc('# ACT ONE\n\n## The pier\n\nFog.\n\n## Kitchen\n\nA table.\n'), prior }, mint);
    expect(retyped.cards[0]!.id).toBe(first.cards[0]!.id);
    expect([retyped.cards[0]!.mine, retyped.cards[0]!.card.x]).toEqual([1, 2]);
    const cut = reconcileCards({ doc: doc('# ACT ONE\n\n## Kitchen\n\nA table.\n'), prior: first.data }, mint);
    expect([cut.orphaned, cut.data.orphans.length]).toEqual([1, 1]);
    const later = reconcileCards({ doc: doc('# ACT ONE\n\n## Kitchen\n\nA table.\n'), prior: cut.data }, mint);
    expect([later.orphaned, later.data.orphans.length, later.changed]).toEqual([0, 1, false]);
  });

  it('moves a card with its scene, and leaves the cards when the count differs', () => {
    const first = reconcileCards({ doc: doc(TWO), prior: null }, mint);
    const after = doc('# ACT ONE\n\n## Kitchen\n\nA table.\n\n## The jetty\n\nFog.\n');
    const moved = reorderSceneCards(first.cards, 0, 1, after);
    expect(moved.map((c) => [c.id, c.heading, c.anchor.ordinal])).toEqual([
      [first.cards[1]!.id, 'Kitchen', 0],
      [first.cards[0]!.id, 'The jetty', 1],
    ]);
    expect(reconcileCards({ doc: after, prior: { ...first.data, scenes: moved.map(({ act: _a, heading: _h, synopsis: _s, ...r }) => r) } }).changed).toBe(false);
    expect(reorderSceneCards(first.cards, 0, 1, doc('## Only\n'))).toBe(first.cards);
  });

  it('carries a card that keeps its place but crossed into the act before', () => {
    const first = reconcileCards({ doc: doc('# ACT ONE\n\n## A\n\n# ACT TWO\n\n## B\n'), prior: null }, mint);
    const moved = reorderSceneCards(first.cards, 1, 1, doc('# ACT ONE\n\n## A\n\n## B\n\n# ACT TWO\n'));
    expect(moved.map((c) => [c.id, c.act, c.anchor.ordinal])).toEqual([
      [first.cards[0]!.id, 'ACT ONE', 0],
      [first.cards[1]!.id, 'ACT ONE', 1],
    ]);
  });

  it('names colours, an unknown one as none', () => {
    expect([colorName('oxide'), colorName('red')]).toEqual(['Setup', 'No Color']);
  });
});
