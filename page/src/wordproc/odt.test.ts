import { describe, expect, it } from 'vitest';
import { parse } from '../fountain';
import type { FormatSpec } from '../format/types';
import { block, doc } from '../layout/fixtures';
import { testFonts } from '../pdf/test-support/fonts';
import { format, smallPlay } from '../pdf/test-support/play';
import { buildDocument, type WpInput } from './model';
import { literal, styleName, writeOdt } from './odt';
import { all, entries, text, xml } from './test-support/unpack';

const spec = format('stage-us-modern');
const odt = (input: Partial<WpInput> & Pick<WpInput, 'doc'>) => writeOdt(buildDocument({ spec, meta: {}, language: 'en-US', ...input }), testFonts());

describe('the .odt package', () => {
  it('opens with its media type, stored, and carries the faces unchanged', async () => {
    const { doc: play, frontMatter } = smallPlay();
    const bytes = await odt({ doc: play, meta: { title: 'T', author: 'Jane Quill', frontMatter } });
    expect(new TextDecoder().decode(bytes.subarray(30, 38))).toBe('mimetype');
    expect(new DataView(bytes.buffer).getUint16(8, true)).toBe(0);
    const files = entries(bytes);
    expect(Object.keys(files)).toEqual([
      'mimetype', 'content.xml', 'styles.xml', 'meta.xml',
      'Fonts/CourierPrime-Regular.ttf', 'Fonts/CourierPrime-Bold.ttf', 'Fonts/CourierPrime-Italic.ttf', 'Fonts/CourierPrime-BoldItalic.ttf',
      'META-INF/manifest.xml',
    ]);
    expect(text(bytes, 'mimetype')).toBe('application/vnd.oasis.opendocument.text');
    expect(files['Fonts/CourierPrime-Bold.ttf']).toEqual(testFonts().bold);
    const meta = text(bytes, 'meta.xml');
    expect(meta).toContain('<meta:initial-creator>Jane Quill</meta:initial-creator><dc:creator>Jane Quill</dc:creator>');
    expect(styleName('Scene Heading')).toBe('Scene_20_Heading');
  });

  it('counts blanks a reader would collapse into text:s', async () => {
    expect(literal('  x', true)).toBe('<text:s text:c="2"/>x');
    expect(literal('a  b', true)).toBe('a <text:s/>b');
    expect(literal('a b <c>', false)).toBe('a b &lt;c&gt;');
  });

  it('writes the language as its parts', async () => {
    const def = all(xml(await odt({ doc: doc(block('action', 'x')), language: 'sr-Latn-RS' }), 'styles.xml'), 'style:default-style')[0]!;
    const props = all(def, 'style:text-properties')[0]!;
    expect(['fo:language', 'fo:country', 'fo:script', 'style:rfc-language-tag'].map((a) => props.getAttribute(a))).toEqual(['sr', 'RS', 'Latn', 'sr-Latn-RS']);
  });
});

describe('headers and masters', () => {
  it('reads act and scene from variables that each section sets', async () => {
    const headed: FormatSpec = { ...spec, header: { content: { right: '{actRoman}-{sceneNumber}-{page}' }, position: 0.5, suppressOnFirstPage: false } };
    const play = parse('# ACT ONE\n\n## SCENE 1\n\nOne.\n\n## SCENE 2\n\nTwo.\n').doc;
    const bytes = await odt({ doc: play, spec: headed });
    const content = xml(bytes, 'content.xml');
    const decls = all(content, 'text:variable-decl').map((d) => d.getAttribute('text:name'));
    expect(decls).toContain('hdr_right_0');
    expect(decls).toContain('hdr_right_1');
    const sets = all(content, 'text:variable-set').filter((v) => v.getAttribute('text:name') === 'hdr_right_0').map((v) => v.getAttribute('office:string-value'));
    expect(sets).toEqual(['I-1-', 'I-2-']);
    const header = all(xml(bytes, 'styles.xml'), 'style:header')[0]!;
    expect(all(header, 'text:variable-get').map((v) => v.getAttribute('text:name'))).toEqual(['hdr_left_0', 'hdr_center_0', 'hdr_right_0', 'hdr_right_1']);
    expect(all(header, 'text:page-number').length).toBe(1);
  });

  it('writes a header that never changes as literal text, and a bare first page as its own master', async () => {
    const bytes = await odt({ doc: doc(block('action', 'One.'), block('pageBreak'), block('action', 'Two.')), spec: format('dg-modern') });
    const content = text(bytes, 'content.xml');
    expect(content).not.toContain('variable');
    const masters = all(xml(bytes, 'styles.xml'), 'style:master-page');
    expect(masters.map((m) => m.getAttribute('style:name'))).toEqual(['Front', 'Script', 'Script_20_First']);
    expect(all(masters[2]!, 'style:header').length).toBe(0);
    const line = all(masters[1]!, 'style:header')[0]!;
    expect([line.textContent, all(line, 'text:tab').length]).toEqual(['1.', 2]);
    const first = all(xml(bytes, 'content.xml'), 'style:style')[0]!;
    expect([first.getAttribute('style:master-page-name'), all(first, 'style:paragraph-properties')[0]!.getAttribute('style:page-number')]).toEqual([
      'Script_20_First',
      '1',
    ]);
  });

  it('shares one automatic style between paragraphs that carry the same', async () => {
    const el = spec.elements;
    const wide: FormatSpec = { ...spec, elements: { ...el, dialogue: { ...el.dialogue, spacingAfter: 3 } } };
    const play = doc(...[1, 2, 3].flatMap((i) => [block('character', `A${i}`), block('dialogue', 'Hi.')]));
    const content = xml(await odt({ doc: play, spec: wide }), 'content.xml');
    const cues = all(content, 'text:p').filter((p) => /^A[23]$/.test(p.textContent ?? ''));
    expect(cues.length).toBe(2);
    expect(cues[0]!.getAttribute('text:style-name')).toBe(cues[1]!.getAttribute('text:style-name'));
    expect(cues[0]!.getAttribute('text:style-name')).toMatch(/^P\d+$/);
  });
});
