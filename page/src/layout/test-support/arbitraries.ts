// Random documents and formats for the layout's property tests.
import fc from 'fast-check';
import { BLOCK_TYPES, type BlockNode, type BlockType, type Doc } from '../../fountain/document';
import { builtinFormats } from '../../format/builtins';
import { linePitchIn, pageSizeIn } from '../../format/geometry';
import type { FormatSpec } from '../../format/types';

const WORDS = ['a', 'to', 'the', 'tide', 'turning', 'well-known', 'yes—no', 'x'.repeat(70), ' ', '  ', '\n', '(beat)', 'ß'];

const text = fc.array(fc.constantFrom(...WORDS), { minLength: 0, maxLength: 40 }).map((ws) => ws.join(' '));

export const blockArb: fc.Arbitrary<BlockNode> = fc
  .record({
    type: fc.constantFrom<BlockType>(...BLOCK_TYPES, 'character', 'dialogue', 'dialogue', 'action'),
    text,
    dual: fc.boolean(),
    extension: fc.option(fc.constantFrom('(V.O.)', '(O.S.)'), { nil: undefined }),
    note: fc.boolean(),
  })
  .map(({ type, text, dual, extension, note }) => {
    const node: BlockNode = { type };
    if (type === 'pageBreak') return node;
    const content: BlockNode['content'] = [];
    if (text) content.push({ type: 'text', text });
    if (note) content.push({ type: 'note', content: [{ type: 'text', text: 'a comment' }] });
    if (content.length) node.content = content;
    if (type === 'character' && (dual || extension)) node.attrs = { ...(dual ? { dual: true } : {}), ...(extension ? { extension } : {}) };
    return node;
  });

export const docArb = fc.array(blockArb, { maxLength: 60 }).map((content): Doc => ({ type: 'doc', content }));

/** Any valid format: a built-in with short pages, odd minimums and flags moved about. */
export const specArb: fc.Arbitrary<FormatSpec> = fc
  .record({
    base: fc.integer({ min: 0, max: 6 }),
    rows: fc.option(fc.integer({ min: 1, max: 8 }), { nil: undefined }),
    minimums: fc.tuple(fc.integer({ min: 1, max: 6 }), fc.integer({ min: 1, max: 6 }), fc.integer({ min: 1, max: 6 })),
    keep: fc.subarray([...BLOCK_TYPES]),
    newPage: fc.subarray(['act', 'scene', 'sceneHeading', 'transition'] as BlockType[]),
    tight: fc.subarray(['lyric', 'action', 'dialogue'] as BlockType[]),
  })
  .map(({ base, rows, minimums, keep, newPage, tight }) => {
    const spec = structuredClone(builtinFormats()[base]!);
    if (rows !== undefined) {
      const block = rows * linePitchIn(spec) + linePitchIn(spec) / 2;
      spec.page.margins.bottom = pageSizeIn(spec).heightIn - spec.page.margins.top - block;
    }
    [spec.pagination.minDialogueLinesBeforeBreak, spec.pagination.minDialogueLinesAfterBreak, spec.pagination.minActionLinesEitherSide] = minimums;
    for (const k of keep) spec.elements[k].keepWithNext = true;
    for (const k of newPage) spec.elements[k].startsNewPage = true;
    for (const k of tight) spec.elements[k].tightStack = true;
    return spec;
  });
