import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { MANAGED_MARK } from '../materials/kinds';
import { parseBlocks, parseSpans, toDoc, toMarkdown, type Node } from './index';

const t = (text: string, ...marks: string[]): Node =>
  marks.length ? { type: 'text', text, marks: marks.map((m) => ({ type: m })) } : { type: 'text', text };
const p = (...content: Node[]): Node => (content.length ? { type: 'paragraph', content } : { type: 'paragraph' });
const doc = (...content: Node[]): Node => ({ type: 'doc', content });
const br: Node = { type: 'hardBreak' };

describe('reading Markdown', () => {
  it('reads stacked lines as one paragraph with line breaks', () => {
    expect(toDoc('**Wants:** money\n**Fears:** the sea')).toEqual(
      doc(p(t('Wants:', 'bold'), t(' money'), br, t('Fears:', 'bold'), t(' the sea'))),
    );
  });

  it('reads bold around italic and writes it back canonically', () => {
    const d = toDoc('**bold *and italic***');
    expect(d).toEqual(doc(p(t('bold ', 'bold'), t('and italic', 'bold', 'italic'))));
    expect(toMarkdown(d)).toBe('**bold _and italic_**\n');
    expect(toDoc(toMarkdown(d))).toEqual(d);
    expect(toDoc('***both***')).toEqual(doc(p(t('both', 'bold', 'italic'))));
  });

  it('keeps list numbering and the one-blank-line rule', () => {
    const d = toDoc('3. a\n4. b');
    expect(d.content![0]!.attrs).toEqual({ start: 3 });
    expect(toMarkdown(d)).toBe('3. a\n4. b\n');
    expect(toDoc('- a\n\n- b').content).toHaveLength(1);
    const two = toDoc('1. a\n\n\n2. b').content!;
    expect(two).toHaveLength(2);
    expect(two[1]!.attrs).toEqual({ start: 2, continues: true });
  });

  it('reads a bare marker as an empty item, except under a paragraph line', () => {
    expect(toDoc('- a\n-\n- b').content!.map((n) => n.type)).toEqual(['bulletList']);
    expect(toDoc('Total\n-').content).toEqual([p(t('Total'), br, t('-'))]);
  });

  it('reads nested lists and continuation lines', () => {
    const d = toDoc('- a\n  still a\n  - b\\\n    own line\n- c');
    expect(d).toEqual(
      doc({
        type: 'bulletList',
        content: [
          {
            type: 'listItem',
            content: [
              p(t('a still a')),
              { type: 'bulletList', content: [{ type: 'listItem', content: [p(t('b'), br, t('own line'))] }] },
            ],
          },
          { type: 'listItem', content: [p(t('c'))] },
        ],
      }),
    );
    expect(toDoc(toMarkdown(d))).toEqual(d);
  });

  it('reads 32 levels of lists and falls back to code past them', () => {
    const nested = (n: number) => Array.from({ length: n }, (_, k) => `${' '.repeat(2 * k)}- x`).join('\n');
    expect(toDoc(nested(32)).content![0]!.type).toBe('bulletList');
    expect(toDoc(nested(33))).toEqual(
      doc({ type: 'codeBlock', attrs: { language: null }, content: [{ type: 'text', text: nested(33) }] }),
    );
  });

  it('falls back to code past the node budget, and spans to text', () => {
    const many = 'a\n\n'.repeat(26_000);
    expect(parseBlocks(many)).toEqual([{ kind: 'code', lang: null, text: many }]);
    const stars = '*a '.repeat(60_000);
    expect(parseSpans(stars)).toEqual([{ kind: 'text', text: stars }]);
  });

  it('makes links only of web and mail addresses', () => {
    expect(toDoc('[x](ftp://a) and [y](javascript:alert(1))')).toEqual(
      doc(p(t('[x](ftp://a) and [y](javascript:alert(1))'))),
    );
    expect(toDoc('see [the site](https://x.org "Title")')).toEqual(
      doc(p(t('see '), { type: 'text', text: 'the site', marks: [{ type: 'link', attrs: { href: 'https://x.org' } }] })),
    );
  });

  it('reads alignment markers only above a paragraph or heading', () => {
    expect(toDoc('<!-- vorlandine:align=center -->\n\n# Title')).toEqual(
      doc({ type: 'heading', attrs: { level: 1, textAlign: 'center' }, content: [t('Title')] }),
    );
    expect(toDoc('<!-- vorlandine:align=right -->\n\n---')).toEqual(
      doc(p(t('<!-- vorlandine:align=right -->')), { type: 'horizontalRule' }),
    );
  });

  it.each<[string, string, Node[]]>([
    ['heading closing run', '## Act One ##', [{ type: 'heading', attrs: { level: 2 }, content: [t('Act One')] }]],
    ['heading of hashes', '# ###', [{ type: 'heading', attrs: { level: 1 }, content: [t('###')] }]],
    ['quote', '> one\n>two', [{ type: 'blockquote', content: [p(t('one'), br, t('two'))] }]],
    ['fence', '~~~~ js\nlet a\n~~~\n~~~~', [{ type: 'codeBlock', attrs: { language: 'js' }, content: [t('let a\n~~~')] }]],
    ['unclosed fence', '```\nx', [{ type: 'codeBlock', attrs: { language: null }, content: [t('x')] }]],
    ['rule', ' * * *', [{ type: 'horizontalRule' }]],
    ['code span', 'a `` b`c `` d', [p(t('a '), t('b`c', 'code'), t(' d'))]],
    ['escapes', '\\*not\\* 1\\. x', [p(t('*not* 1. x'))]],
    ['inner underscore', 'snake_case _em_', [p(t('snake_case '), t('em', 'italic'))]],
    ['managed marker', `## Appearances\n${MANAGED_MARK}\n- one`, [
      { type: 'heading', attrs: { level: 2 }, content: [t('Appearances')] },
      { type: 'managedMarker', attrs: { source: MANAGED_MARK } },
      { type: 'bulletList', content: [{ type: 'listItem', content: [p(t('one'))] }] },
    ]],
    ['paragraph ended by a heading', 'text\n# H', [p(t('text')), { type: 'heading', attrs: { level: 1 }, content: [t('H')] }]],
    ['empty text', '', [p()]],
    ['CR line ends', 'a\r\nb\rc', [p(t('a'), br, t('b'), br, t('c'))]],
  ])('reads %s', (_n, md, content) => {
    expect(toDoc(md).content).toEqual(content);
  });

  it('reads tables with alignment and short rows', () => {
    const d = toDoc('| Name | Age | Note |\n|:---|---:|:-:|\n| Mara | 40 |\n| a \\| b | | x |');
    const cell = (type: string, align: string | null, ...c: Node[]) => ({ type, attrs: { align }, content: [p(...c)] });
    expect(d.content![0]).toEqual({
      type: 'table',
      content: [
        { type: 'tableRow', content: [cell('tableHeader', 'left', t('Name')), cell('tableHeader', 'right', t('Age')), cell('tableHeader', 'center', t('Note'))] },
        { type: 'tableRow', content: [cell('tableCell', 'left', t('Mara')), cell('tableCell', 'right', t('40')), cell('tableCell', 'center')] },
        { type: 'tableRow', content: [cell('tableCell', 'left', t('a | b')), cell('tableCell', 'right'), cell('tableCell', 'center', t('x'))] },
      ],
    });
    expect(toMarkdown(d)).toBe('| Name | Age | Note |\n| :--- | ---: | :---: |\n| Mara | 40 |  |\n| a \\| b |  | x |\n');
    expect(toDoc(toMarkdown(d))).toEqual(d);
  });
});

describe('writing Markdown', () => {
  it.each<[string, Node, string]>([
    ['an inner underscore bare and an edge one escaped', doc(p(t('snake_case _edge'))), 'snake_case \\_edge\n'],
    ['a typed number', doc(p(t('1. not a list'))), '1\\. not a list\n'],
    ['a typed heading after a break', doc(p(t('a'), br, t('# b'))), 'a\n\\# b\n'],
    ['a typed quote mark', doc(p(t('>x'))), '\\>x\n'],
    ['a typed rule', doc(p(t('---'))), '\\---\n'],
    ['a typed fence', doc(p(t('~~~'))), '\\~~~\n'],
    ['a typed link', doc(p(t('[a](http://x)'))), '\\[a\\](http://x)\n'],
    ['italic inside a word', doc(p(t('un'), t('believ', 'italic'), t('able'))), 'un*believ*able\n'],
    ['italic against an underscore', doc(p(t('a', 'italic'), t('_b'))), '*a*_b\n'],
    ['marks around a break', doc(p(t('a', 'bold'), br, t('b', 'bold'))), '**a**\n**b**\n'],
    ['code with backticks', doc(p(t('a`b', 'code'))), '``a`b``\n'],
    ['code ending in a backslash', doc(p(t('C:\\', 'code'))), '` C:\\ `\n'],
    ['an aligned paragraph', doc({ type: 'paragraph', attrs: { textAlign: 'right' }, content: [t('x')] }), '<!-- vorlandine:align=right -->\n\nx\n'],
    ['an aligned empty paragraph', doc({ type: 'paragraph', attrs: { textAlign: 'right' } }), ''],
    ['an empty document', doc(p()), ''],
    ['an empty item last in a list', doc({ type: 'bulletList', content: [{ type: 'listItem', content: [p(t('a'))] }, { type: 'listItem', content: [p()] }] }), '- a\n-\n'],
    ['an empty numbered item between two', doc({ type: 'orderedList', attrs: { start: 1 }, content: [{ type: 'listItem', content: [p(t('a'))] }, { type: 'listItem', content: [p()] }, { type: 'listItem', content: [p(t('b'))] }] }), '1. a\n2.\n3. b\n'],
    ['a list of one empty item', doc({ type: 'bulletList', content: [{ type: 'listItem', content: [p()] }] }), '-\n'],
    ['a typed lone dash', doc(p(t('-'))), '\\-\n'],
    ['a code block holding a fence', doc({ type: 'codeBlock', attrs: { language: null }, content: [t('```\nx')] }), '````\n```\nx\n````\n'],
  ])('writes %s', (_n, d, md) => {
    expect(toMarkdown(d)).toBe(md);
    if (md !== '') expect(toDoc(md)).toEqual(d);
  });

  it('writes neighbouring code nodes as one run', () => {
    expect(toMarkdown(doc(p(t('a', 'code'), t('b', 'code'))))).toBe('`ab`\n');
  });

  it('moves white space outside the marks it borders', () => {
    const md = toMarkdown(doc(p(t('bold ', 'bold'), t('plain '), t(' em', 'italic'))));
    expect(md).toBe('**bold** plain  _em_\n');
    expect(toDoc(md)).toEqual(doc(p(t('bold', 'bold'), t(' plain  '), t('em', 'italic'))));
  });

  it('writes list items with broken lines hanging under their text', () => {
    const d = doc({
      type: 'orderedList',
      attrs: { start: 9 },
      content: [
        { type: 'listItem', content: [p(t('a'), br, t('1. b'))] },
        { type: 'listItem', content: [p(t('c')), { type: 'bulletList', content: [{ type: 'listItem', content: [p(t('d'))] }] }] },
      ],
    });
    expect(toMarkdown(d)).toBe('9. a\\\n   1\\. b\n10. c\n    - d\n');
    expect(toDoc(toMarkdown(d))).toEqual(d);
  });

  // Each once read back with its strong words lost or its marks turned into text.
  it.each([
    ['emphasis inside a word, holding a strong word at its end', [t('x'), t('a ', 'italic'), t('b', 'bold', 'italic'), t('y')]],
    ['emphasis holding a strong mark after its first character', [t('(', 'italic'), t('(', 'bold', 'italic'), br, t('_ _')]],
    ['emphasis next to a word, then a strong word', [t('a', 'italic'), t('b', 'bold')]],
    ['emphasis then a strong word, inside a word', [t('x'), t('a', 'italic'), t('b', 'bold'), t('y')]],
    ['a strong word then emphasis, inside a word', [t('x'), t('a', 'bold'), t('b', 'italic'), t('y')]],
    ['emphasis holding a strong word, then a strong word, inside a word', [t('x'), t('a ', 'italic'), t('b', 'bold', 'italic'), t('c', 'bold'), t('y')]],
  ])('keeps %s', (_n, content) => {
    const d = doc(p(...content));
    expect(toDoc(toMarkdown(d))).toEqual(d);
  });

  it('round-trips the meaning of any plain or marked text', () => {
    const piece = fc.record({
      text: fc.stringMatching(/^[a-z _*`\\#>\-+.1[\]()~!|]{1,8}$/),
      marks: fc.oneof(fc.subarray(['bold', 'italic']), fc.constant(['code'] as string[])),
    });
    fc.assert(
      fc.property(fc.array(fc.oneof(piece, fc.constant(null)), { minLength: 1, maxLength: 6 }), (pieces) => {
        const once = toDoc(
          toMarkdown(doc(p(...pieces.map((pc) => (pc === null ? br : t(pc.text, ...[...pc.marks].sort())))))),
        );
        expect(toDoc(toMarkdown(once))).toEqual(once);
      }),
      { numRuns: 300 },
    );
  });
});

describe('what saving keeps', () => {
  // Each text reads, is written, and reads back the same, however often it is saved.
  const saves = (text: string, times = 3) => {
    const first = toDoc(text);
    let written = toMarkdown(first);
    for (let i = 1; i < times; i++) {
      expect(toDoc(written)).toEqual(first);
      written = toMarkdown(toDoc(written));
    }
    return { first, written };
  };

  it('keeps a literal "#" at the end of a heading', () => {
    const { first, written } = saves('# Issue \\#');
    expect(first).toEqual(doc({ type: 'heading', attrs: { level: 1 }, content: [t('Issue #')] }));
    expect(written).toBe('# Issue \\#\n');
    expect(toMarkdown(doc({ type: 'heading', attrs: { level: 2 }, content: [t('Take ##  ')] }))).toBe('## Take \\##\n');
  });

  it('reads a backslash that ends a line as the line break, as common Markdown does', () => {
    const { first, written } = saves('*foo\\\nbar*');
    expect(first).toEqual(doc(p(t('foo', 'italic'), br, t('bar', 'italic'))));
    expect(toDoc(written)).toEqual(first);
    // A backslash of the words before a break is written escaped, and stays.
    const kept = doc(p(t('foo\\'), br, t('bar')));
    expect(toDoc(toMarkdown(kept))).toEqual(kept);
  });

  it('reads an item whose marker stands alone on its line with the next line as its words', () => {
    const { first, written } = saves('-\n  foo');
    expect(first.content![0]!.content![0]!.content).toEqual([p(t('foo'))]);
    expect(written).toBe('- foo\n');
    expect(toDoc(written)).toEqual(first);
  });

  // The dialect's own rule, where common Markdown would carry one list on: two blank lines end a
  // list, which is how two lists of one kind are written and kept two.
  it('keeps two lists of one kind two', () => {
    for (const text of ['- a\n- b\n\n\n- c', '1. a\n\n\n1. b', '* a\n\n\n+ b']) {
      const { first, written } = saves(text);
      expect(first.content!.length).toBe(2);
      expect(toDoc(written).content!.length).toBe(2);
    }
    // A bulleted list and a numbered one part with one blank line.
    expect(toMarkdown(toDoc('- a\n\n\n1. b'))).toBe('- a\n\n1. b\n');
  });

  it('writes list numbers as numbers: leading zeros are formatting', () => {
    const { first, written } = saves('003. x\n004. y');
    expect(first.content![0]!.attrs).toEqual({ start: 3 });
    expect(written).toBe('3. x\n4. y\n');
  });
});
