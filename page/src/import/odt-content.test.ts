// The one-pass reading of an OpenDocument content part against the tree walk it replaced: the
// same paragraphs, styles and marks, and the same refusal at the same place. Whole files, the
// program's own and another program's, are compared in app/import.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { odtFromParts } from './odt';
import { odtByTree } from './test-support/odt-tree';
import { outcome } from './test-support/word-body';

const NS =
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"';

const agree = (content: string, styles: string | null) => {
  const lazy = styles === null ? null : () => styles;
  expect(outcome(() => odtFromParts('x.odt', content, lazy))).toStrictEqual(outcome(() => odtByTree('x.odt', content, lazy)));
};

// The part's elements, each with the children it usually holds and now and then any other.
const CHILDREN: Record<string, string[]> = {
  'office:automatic-styles': ['style:style', 'style:style'],
  'style:style': ['style:text-properties', 'style:text-properties', 'style:style', 'text:p'],
  'style:text-properties': [],
  'office:body': ['office:text', 'office:text'],
  'office:text': ['text:p', 'text:h', 'text:list', 'table:table', 'text:section', 'text:tracked-changes', 'text:p'],
  'text:p': ['text:span', 'text:s', 'text:tab', 'text:line-break', 'text:note', 'text:a', 'text:p', 'style:style', 'text:tracked-changes'],
  'text:h': ['text:span', 'text:s', 'text:tab'],
  'text:span': ['text:span', 'text:s', 'text:tab', 'text:line-break', 'text:note'],
  'text:note': ['text:note-body'],
  'text:note-body': ['text:p'],
  'text:a': ['text:span'],
  'text:list': ['text:list-item'],
  'text:list-item': ['text:p', 'text:h', 'text:list'],
  'table:table': ['table:table-row'],
  'table:table-row': ['table:table-cell'],
  'table:table-cell': ['text:p'],
  'text:section': ['text:p', 'text:tracked-changes'],
  'text:tracked-changes': ['text:changed-region'],
  'text:changed-region': ['text:p'],
  'text:s': ['text:span'],
  'text:tab': [],
  'text:line-break': [],
};
const NAMES = Object.keys(CHILDREN);
const STYLE_NAMES = ['S1', 'S2', 'Bold', 'Loop', 'Missing', ''];
const ATTRS: [string, string[]][] = [
  ['text:style-name', STYLE_NAMES],
  ['text:c', ['5000', '0', '2', 'x', '1.5', '']],
  ['style:name', STYLE_NAMES],
  ['style:display-name', ['Character Cue', 'Dialogue', '']],
  ['style:parent-style-name', STYLE_NAMES],
  ['fo:font-weight', ['bold', 'normal']],
  ['fo:font-style', ['italic', 'normal']],
  ['style:text-underline-style', ['solid', 'none']],
];

type Tree = { name: string; attrs: [string, string][]; kids: (Tree | string)[] };
const attrsArb = fc.uniqueArray(fc.constantFrom(...ATTRS).chain(([n, vals]) => fc.tuple(fc.constant(n), fc.constantFrom(...vals))), { selector: (a) => a[0], maxLength: 3 });
const textArb = fc.constantFrom('Hello', ' ', '  x  ', 'MARY', '&amp;', '\t', '<![CDATA[a<b]]>', '<!-- c -->', '');
const trees = fc.letrec<Record<string, Tree | string>>((tie) => {
  const out: Record<string, fc.Arbitrary<Tree | string>> = {};
  for (const name of NAMES) {
    const usual = CHILDREN[name]!.map((c) => tie(c));
    out[name] = fc.record({
      name: fc.constant(name),
      attrs: attrsArb,
      kids: fc.array(fc.oneof({ depthSize: 'small', maxDepth: 6, depthIdentifier: 'odt', withCrossShrink: true }, textArb, tie('any'), ...usual, ...usual), { maxLength: 4 }),
    });
  }
  out.any = fc.oneof(...NAMES.map((n) => tie(n)));
  return out;
});
const write = (t: Tree | string): string =>
  typeof t === 'string' ? t : `<${t.name}${t.attrs.map(([n, v]) => ` ${n}="${v}"`).join('')}>${t.kids.map(write).join('')}</${t.name}>`;
const contentOf = (styles: Tree, body: Tree[], root: string) => `<?xml version="1.0"?>\n<${root} ${NS}>${write(styles)}${body.map(write).join('')}</${root}>`;

const STYLES_PART =
  `<office:document-styles ${NS}><office:styles>` +
  '<style:style style:name="S1" style:display-name="Character Cue"><style:text-properties fo:font-weight="bold"/></style:style>' +
  '<style:style style:name="Loop" style:parent-style-name="S2"><style:text-properties fo:font-style="italic"/></style:style>' +
  '<style:style style:name="S2" style:parent-style-name="Loop"/>' +
  '</office:styles></office:document-styles>';

describe('the one-pass OpenDocument content', () => {
  it('reads every part as the tree walk does', () => {
    fc.assert(
      fc.property(
        trees['office:automatic-styles']! as fc.Arbitrary<Tree>,
        fc.array(fc.oneof(trees['office:body']!, trees['office:body']!, trees.any!) as fc.Arbitrary<Tree>, { minLength: 1, maxLength: 3 }),
        fc.constantFrom('office:document-content', 'office:document-content', 'office:text'),
        fc.constantFrom(STYLES_PART, null, '<a>'),
        (styles, body, root, stylesPart) => agree(contentOf(styles, body, root), stylesPart),
      ),
      { numRuns: 1500 },
    );
  });

  it('looks styles up where they stand, as a loop of styles answers by which is met first', () => {
    const body = '<text:p><text:tracked-changes><text:changed-region text:style-name="S2"/></text:tracked-changes></text:p><text:h text:style-name="Loop"/>';
    agree(`<office:text ${NS}>${body}</office:text>`, STYLES_PART);
  });

  it('refuses a damaged part with the words and at the place the tree walk does', () => {
    fc.assert(
      fc.property(
        trees['office:body']! as fc.Arbitrary<Tree>,
        fc.nat(),
        fc.constantFrom('', '<', '&', '</text:p>', '<!DOCTYPE x>', '\u0001'),
        (body, cut, insert) => {
          const text = contentOf({ name: 'office:automatic-styles', attrs: [], kids: [] }, [body], 'office:document-content');
          const at = cut % text.length;
          agree(text.slice(0, at) + insert + text.slice(at + (insert ? 0 : 1)), STYLES_PART);
        },
      ),
      { numRuns: 400 },
    );
  });
});
