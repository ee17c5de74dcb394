import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { BLOCK_TYPES, type BlockNode, type BlockType, type Doc } from '../fountain/document';
import type { FormatSpec } from '../format/types';
import type { LayoutMeta } from './paginate';
import { layoutDoc, relayoutDoc, type DocLayout } from './relayout';
import { blockArb, specArb } from './test-support/arbitraries';

const headingArb: fc.Arbitrary<BlockNode> = fc
  .record({
    type: fc.constantFrom<BlockType>('act', 'scene'),
    text: fc.constantFrom('ACT ONE', 'ACT', 'Act IV', 'SCENE 3', 'SCENE', 'SCENE TWO', 'PROLOGUE'),
  })
  .map(({ type, text }) => ({ type, content: [{ type: 'text', text }] }));

const nodeArb = fc.oneof({ arbitrary: blockArb, weight: 6 }, { arbitrary: headingArb, weight: 1 });

type Edit =
  | { kind: 'text'; at: number; node: BlockNode }
  | { kind: 'char'; at: number; char: string }
  | { kind: 'insert'; at: number; nodes: BlockNode[] }
  | { kind: 'delete'; at: number; count: number }
  | { kind: 'move'; at: number; count: number; to: number }
  | { kind: 'retype'; at: number; type: BlockType }
  | { kind: 'dual'; at: number };

const editArb: fc.Arbitrary<Edit> = fc.oneof(
  fc.record({ kind: fc.constant('text' as const), at: fc.nat(), node: nodeArb }),
  fc.record({ kind: fc.constant('char' as const), at: fc.nat(), char: fc.constantFrom('x', ' ', '\n', 'wordy ') }),
  fc.record({ kind: fc.constant('insert' as const), at: fc.nat(), nodes: fc.array(nodeArb, { minLength: 1, maxLength: 3 }) }),
  fc.record({ kind: fc.constant('delete' as const), at: fc.nat(), count: fc.integer({ min: 1, max: 3 }) }),
  // Cut and pasted elsewhere: the same nodes at other places.
  fc.record({ kind: fc.constant('move' as const), at: fc.nat(), count: fc.integer({ min: 1, max: 4 }), to: fc.nat() }),
  fc.record({ kind: fc.constant('retype' as const), at: fc.nat(), type: fc.constantFrom<BlockType>(...BLOCK_TYPES) }),
  fc.record({ kind: fc.constant('dual' as const), at: fc.nat() }),
);

/** The edit as an editor makes it: new nodes where it changed, the others kept. */
function apply(doc: Doc, edit: Edit): { doc: Doc; first: number } {
  const content = doc.content.slice();
  const n = content.length;
  const at = n === 0 ? 0 : edit.at % (edit.kind === 'insert' ? n + 1 : n);
  if (n === 0 && edit.kind !== 'insert') return { doc, first: 0 };
  const node = content[at]!;
  switch (edit.kind) {
    case 'text':
      content[at] = { ...edit.node, type: node.type };
      break;
    case 'char': {
      const texts = (node.content ?? []).slice();
      const k = texts.findIndex((t) => t.type === 'text');
      if (k >= 0) texts[k] = { type: 'text', text: (texts[k] as { text: string }).text + edit.char };
      else texts.push({ type: 'text', text: edit.char });
      content[at] = { ...node, content: texts };
      break;
    }
    case 'insert':
      content.splice(at, 0, ...edit.nodes);
      break;
    case 'delete':
      content.splice(at, edit.count);
      break;
    case 'move': {
      const cut = content.splice(at, edit.count);
      const to = edit.to % (content.length + 1);
      content.splice(to, 0, ...cut);
      return { doc: { type: 'doc', content }, first: Math.min(at, to) };
    }
    case 'retype':
      content[at] = { ...node, type: edit.type };
      break;
    case 'dual':
      content[at] = { ...node, type: 'character', attrs: node.attrs?.dual ? {} : { dual: true } };
      break;
  }
  return { doc: { type: 'doc', content }, first: at };
}

const setupArb = fc.record({
  spec: fc.tuple(specArb, fc.boolean()).map(([spec, numbered]): FormatSpec => {
    if (numbered) spec.header.content = { right: '{actRoman}-{sceneNumber}-{page}' };
    return spec;
  }),
  meta: fc.constantFrom<LayoutMeta>({}, { title: 'The Ferry', frontMatter: { title: 'The Ferry', authors: ['A. Writer'], draftDate: 'May' } }),
  content: fc.array(nodeArb, { minLength: 0, maxLength: 120 }),
  edits: fc.array(fc.tuple(editArb, fc.boolean()), { minLength: 1, maxLength: 6 }),
});

describe('relayout after an edit', { timeout: 30_000 }, () => {
  it('gives the pages a full pagination gives, edit after edit', () => {
    fc.assert(
      fc.property(setupArb, ({ spec, meta, content, edits }) => {
        let doc: Doc = { type: 'doc', content };
        let layout: DocLayout = layoutDoc(doc, spec, meta);
        for (const [edit, hint] of edits) {
          const next = apply(doc, edit);
          doc = next.doc;
          layout = relayoutDoc(layout, doc, spec, meta, hint ? next.first : undefined);
          expect(layout.result).toEqual(layoutDoc(doc, spec, meta).result);
        }
      }),
      { numRuns: 500 },
    );
  });
});
