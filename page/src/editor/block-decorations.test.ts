import { Decoration, DecorationSet } from 'prosemirror-view';
import { describe, expect, it } from 'vitest';
import type { BlockNode } from '../fountain';
import { block, doc, format, rowsOf } from '../layout/fixtures';
import { blockLevel } from './block-decorations';
import { toEditorDoc } from '../editor-model/bridge';
import { computePages } from './pagination';

// Page turns between blocks and inside a speech, dual dialogue, and in stage-uk the blocks set beside the next.
function play() {
  const content: BlockNode[] = [block('sceneHeading', 'A PIER')];
  for (let i = 0; i < 12; i++)
    content.push(block('action', rowsOf(4, `wave${i}`)), block('character', 'MARA'), block('dialogue', rowsOf(i === 5 ? 70 : 9, `m${i}`)), block('character', 'IVO', { dual: true }), block('dialogue', `Never ${i}.`), block('parenthetical', 'aside'), block('dialogue', 'So.'));
  return toEditorDoc(doc(...content));
}

describe('the page view as the editor draws it', () => {
  it.each(['dg-modern', 'stage-uk'])('hands every block of %s the same decorations as the full walk', (id) => {
    const d = play();
    const set = computePages(d, { enabled: true, spec: format(id), meta: { title: 'Tide' } }, null).deco;
    const drawn = blockLevel(set);
    expect(drawn).not.toBe(set);
    expect(drawn.find()).toEqual(set.find());
    let inside = 0;
    d.forEach((child, offset) => {
      const own = set.forChild(offset, child);
      if (own !== DecorationSet.empty) inside++;
      expect(drawn.forChild(offset, child)).toBe(own);
    });
    // A turn inside a block is that block's own decoration.
    expect(inside).toBeGreaterThan(0);
    expect(blockLevel(set)).toBe(drawn);
  });

  it('leaves a set with an inline decoration across blocks to the full walk', () => {
    const d = play();
    const across = d.child(0).nodeSize + 3;
    const set = DecorationSet.create(d, [Decoration.inline(2, across, { class: 'x' }), Decoration.widget(0, () => document.createElement('i'))]);
    expect(blockLevel(set)).toBe(set);
    expect(blockLevel(DecorationSet.empty)).toBe(DecorationSet.empty);
  });
});
