// The one-pass reading of a Word body against the tree walk it replaced, which the notes still
// use: the same paragraphs, styles, marks and notices, and the same refusal at the same place.
// Whole documents, the program's own and another program's, are compared in app/import.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { Styles } from './docx';
import { agree, outcome } from './test-support/word-body';
import { readWordBody } from './word-body';
import { xml } from './xml';

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';

const STYLES = new Styles(
  xml(
    `<w:styles ${W}>` +
      '<w:style w:styleId="Cue"><w:name w:val="Character Cue"/><w:rPr><w:b/></w:rPr></w:style>' +
      '<w:style w:styleId="Child"><w:basedOn w:val="Cue"/><w:rPr><w:i/></w:rPr></w:style>' +
      '<w:style w:styleId="Loop1"><w:basedOn w:val="Loop2"/><w:rPr><w:u w:val="single"/></w:rPr></w:style>' +
      '<w:style w:styleId="Loop2"><w:name w:val="Dialogue"/><w:basedOn w:val="Loop1"/><w:rPr><w:b w:val="0"/></w:rPr></w:style>' +
      '<w:style w:styleId="Quiet"><w:name w:val="Quiet"/><w:rPr><w:i w:val="off"/><w:u/></w:rPr></w:style>' +
      '<w:style><w:name w:val="No Id"/></w:style>' +
      '</w:styles>',
  ),
);

// Word's own elements, each with the children it usually holds and, now and then, any other, so
// that the rarer meetings a one-pass reader can trip on (run properties after the text, a pPr
// below a run, a paragraph inside a text) come up often.
const CHILDREN: Record<string, string[]> = {
  p: ['pPr', 'r', 'r', 'ins', 'del', 'moveFrom', 'moveTo', 'hyperlink', 'smartTag', 'p', 't', 'tab'],
  r: ['rPr', 't', 't', 'tab', 'br', 'cr', 'instrText', 'delText', 'drawing', 'pict', 'p', 'pPr', 'rPr'],
  rPr: ['rStyle', 'b', 'i', 'u', 'rStyle', 'r', 'rPr'],
  pPr: ['pStyle', 'pStyle', 'rPr', 'pPr', 'b'],
  t: ['p', 't', 'r', 'tab'],
  del: ['r', 'p'],
  ins: ['r', 'p'],
  moveFrom: ['r', 'p'],
  moveTo: ['r', 'p'],
  hyperlink: ['r', 'p'],
  smartTag: ['r', 'p'],
  drawing: ['txbxContent'],
  pict: ['txbxContent'],
  txbxContent: ['p', 'tbl'],
  tbl: ['tr'],
  tr: ['tc'],
  tc: ['p', 'tbl'],
  instrText: [],
  delText: [],
};
const LOCALS = [...new Set([...Object.keys(CHILDREN), ...Object.values(CHILDREN).flat(), 'body', 'sectPr'])];
const VALUES = ['0', 'false', 'off', 'none', '1', 'true', 'double', '', 'Cue', 'Child', 'Loop1', 'Loop2', 'Quiet', 'Unknown'];

type Tree = { local: string; prefix: string; val: string | null; kids: (Tree | string)[] };
const textArb = fc.constantFrom('Hello', ' ', '  ', 'MARY', '&amp;', '&lt;b&gt;', '\t', '\n', '<![CDATA[a<b]]>', '<!-- c -->', 'é', '');
const trees = fc.letrec<Record<string, Tree | string>>((tie) => {
  const out: Record<string, fc.Arbitrary<Tree | string>> = {};
  for (const local of LOCALS) {
    const usual = (CHILDREN[local] ?? []).map((c) => tie(c));
    const any = tie('any');
    out[local] = fc.record({
      local: fc.constant(local),
      prefix: fc.constantFrom('w:', 'w:', 'w:', ''),
      val: fc.option(fc.constantFrom(...VALUES), { nil: null }),
      kids: fc.array(fc.oneof({ depthSize: 'small', maxDepth: 6, depthIdentifier: 'word', withCrossShrink: true }, textArb, any, ...usual, ...usual), { maxLength: 4 }),
    });
  }
  out.any = fc.oneof(...LOCALS.map((l) => tie(l)));
  out.top = fc.oneof(textArb, tie('p'), tie('p'), tie('tbl'), tie('del'), tie('ins'), tie('any'));
  return out;
});
const bodies = (most: number) => fc.array(trees.top!, { minLength: 1, maxLength: most });
const write = (t: Tree | string): string =>
  typeof t === 'string' ? t : `<${t.prefix}${t.local}${t.val === null ? '' : ` w:val="${t.val}"`}>${t.kids.map(write).join('')}</${t.prefix}${t.local}>`;
const documentOf = (body: (Tree | string)[], root = 'document') => `<?xml version="1.0"?>\n<w:${root} ${W}><w:body>${body.map(write).join('')}</w:body></w:${root}>`;

describe('the one-pass Word body', () => {
  it('reads every document as the tree walk does', () => {
    fc.assert(
      fc.property(bodies(6), fc.constantFrom('document', 'document', 'styles'), (body, root) => agree(documentOf(body, root), STYLES)),
      { numRuns: 2000 },
    );
  });

  it('refuses a damaged or hostile document with the words and at the place the tree walk does', () => {
    fc.assert(
      fc.property(bodies(4), fc.nat(), fc.constantFrom('', '<', '&', '&bogus;', '</w:p>', '<!DOCTYPE x>', '\u0001', '"'), (body, cut, insert) => {
        const text = documentOf(body);
        const at = cut % text.length;
        agree(text.slice(0, at) + insert + text.slice(at + (insert ? 0 : 1)), STYLES);
      }),
      { numRuns: 400 },
    );
    const deep = `<w:document ${W}><w:body>${'<w:p>'.repeat(120)}${'</w:p>'.repeat(120)}</w:body></w:document>`;
    agree(deep, STYLES);
    expect(outcome(() => readWordBody(deep, STYLES))).toEqual({ refused: 'This document is too complex to import. Try exporting it as RTF or Fountain.' });
  });

  it.each([
    ['a run whose properties follow its text', '<w:p><w:r><w:t>late</w:t><w:rPr><w:b/></w:rPr></w:r></w:p>'],
    ['a paragraph whose style follows its runs, and a second pPr', '<w:p><w:r><w:t>x</w:t></w:r><w:pPr><w:pStyle w:val="Cue"/></w:pPr><w:pPr><w:pStyle w:val="Quiet"/></w:pPr></w:p>'],
    ['a paragraph inside a run, inside a text, inside run properties', '<w:p><w:r><w:rPr><w:p><w:r><w:t>a</w:t></w:r></w:p></w:rPr><w:t>b<w:p><w:r><w:t>c</w:t></w:r></w:p>d</w:t></w:r></w:p>'],
    ['a deletion holding a paragraph, inside a paragraph', '<w:p><w:r><w:t>kept</w:t></w:r><w:del><w:p><w:r><w:t>gone</w:t></w:r></w:p></w:del></w:p>'],
    ['run properties below another element of the run, and two run styles', '<w:p><w:r><w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:t>a</w:t></w:r><w:r><w:rPr><w:rStyle w:val="Quiet"/><w:rStyle w:val="Cue"/></w:rPr><w:t>b</w:t></w:r></w:p>'],
    ['a run style switched off by the run', '<w:p><w:r><w:rPr><w:rStyle w:val="Child"/><w:b w:val="false"/></w:rPr><w:t>x</w:t></w:r></w:p>'],
  ])('agrees on %s', (_what, body) => agree(`<w:document ${W}><w:body>${body}</w:body></w:document>`, STYLES));
});
