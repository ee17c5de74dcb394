import { DOMParser, type Element as DomElement, type Node as DomNode } from '@xmldom/xmldom';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { attr, DAMAGED_XML, DECLARATIONS, type XElement, xml } from './xml';

const outcome = (text: string) => {
  try {
    return attr(xml(text), 'v') || 'read';
  } catch (e) {
    return (e as Error).message;
  }
};

describe('the guarded XML reader', () => {
  it.each([
    ['a document type in lower case', '<!doctype a><a/>', DECLARATIONS],
    ['an entity declaration in mixed case, inside a comment', '<a><!-- <!EnTiTy x "y"> --></a>', DECLARATIONS],
    ['a declaration cut short at the end', '<a/><!DOCTYP', DAMAGED_XML],
    ['the words escaped in text', '<a>&lt;!DOCTYPE a&gt;</a>', 'read'],
    ['a space before the word', '<a/><! DOCTYPE a>', DAMAGED_XML],
    ['a control character in a value', '<a v="x\u0001"/>', DAMAGED_XML],
    ['a control character in a comment', '<a><!-- \u0001 --></a>', 'read'],
    ['the end of a CDATA section in text', '<a><![CDATA[x]]>]]></a>', DAMAGED_XML],
    ['a repeated name, then another that begins the same way', '<a><bb v="1"/><bb/><bbc/><bb v="2"></bb></a>', 'read'],
    ['an end that names another element', '<a><b></a></b>', DAMAGED_XML],
    ['an end with space before its bracket', '<a v="ok"><b></b ></a >', 'ok'],
  ])('%s', (_what, text, said) => expect(outcome(text)).toBe(said));
});

// Another parser's reading of the same well-formed text: names, attributes and text, comments left
// out and neighbouring text joined. Names that begin alike and repeat are where a reader that
// remembers names could go wrong.
type Shape = [string, string[], (Shape | string)[]];
const join = (kids: (Shape | string)[]) =>
  kids.reduce<(Shape | string)[]>((out, k) => {
    if (typeof k === 'string' && typeof out[out.length - 1] === 'string') out[out.length - 1] += k;
    else if (k !== '') out.push(k);
    return out;
  }, []);
const ours = (e: XElement): Shape => [e.name, e.attrs.filter((_, i) => i % 3 !== 1), join(e.children.map((c) => (typeof c === 'string' ? c : ours(c))))];
const theirs = (e: DomElement): Shape => [
  e.tagName,
  Array.from(e.attributes).flatMap((a) => [a.name, a.value]),
  join(Array.from(e.childNodes as ArrayLike<DomNode>).flatMap((c): (Shape | string)[] => (c.nodeType === 1 ? [theirs(c as DomElement)] : c.nodeType === 3 || c.nodeType === 4 ? [c.nodeValue ?? ''] : []))),
];

type Gen = { name: string; attrs: [string, string][]; kids: (Gen | string)[] };
const NAMES = ['a', 'ab', 'abc', 'abcdef', 'abcdefg', 'w:p', 'w:pPr', 'w:pStyle', 'w:tbl', 'w:tblPr', 'x:p'];
const { el } = fc.letrec<{ el: Gen; kid: Gen | string }>((tie) => ({
  el: fc.record({
    name: fc.constantFrom(...NAMES),
    attrs: fc.uniqueArray(fc.tuple(fc.constantFrom(...NAMES), fc.constantFrom('', '1', 'a&amp;b', 'x y')), { selector: (a) => a[0], maxLength: 3 }),
    kids: fc.array(tie('kid'), { maxLength: 4 }),
  }),
  kid: fc.oneof({ depthSize: 'small', maxDepth: 5, depthIdentifier: 'xml' }, fc.constantFrom('t', ' ', '&lt;', '<!--c-->', '<![CDATA[d]]>'), tie('el')),
}));
const write = (g: Gen | string): string =>
  typeof g === 'string' ? g : `<${g.name}${g.attrs.map(([n, v]) => ` ${n}="${v}"`).join('')}${g.kids.length ? `>${g.kids.map(write).join('')}</${g.name}>` : '/>'}`;

it('reads well-formed text as another XML parser does', () => {
  fc.assert(
    fc.property(el, (g) => {
      const text = `<r xmlns:w="urn:w" xmlns:x="urn:x">${write(g)}</r>`;
      expect(ours(xml(text))).toEqual(theirs(new DOMParser().parseFromString(text, 'text/xml').documentElement as unknown as DomElement));
    }),
    { numRuns: 300 },
  );
});
