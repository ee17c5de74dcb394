import { describe, expect, it } from 'vitest';
import { makeScript, reviewLines } from './classify';
import { EMPTY_CORRECTIONS, paragraphText } from './model';
import { readDocument } from './read';
import { readRtf } from './rtf';
import { utf8 } from './test-support/fixtures';

const rtf = (body: string, head = '') => `{\\rtf1\\ansi${head}{\\fonttbl{\\f0 Courier;}}{\\stylesheet{\\s2\\b Heading 2;}{\\s7;}}${body}}`;
const texts = (source: string) => readRtf('a.rtf', source).paragraphs.filter((p) => p.content.length).map(paragraphText);

describe('the RTF reader', () => {
  it('keeps words, paragraph styles and emphasis, never the hidden groups', () => {
    const d = readRtf('a.rtf', rtf('\\pard\\s2 Title\\par\\pard Plain \\b bold\\b0  and \\i it\\i0  \\ul u\\ulnone .\\par\\s7 Seven\\par{\\*\\unknown x}{\\generator Word;}{\\pict abc}\\pard Last'));
    const kept = d.paragraphs.filter((p) => p.content.length);
    expect(kept.map((p) => [p.style, paragraphText(p)])).toEqual([
      ['Heading 2', 'Title'],
      ['Unstyled', 'Plain bold and it u.'],
      ['Style 7', 'Seven'],
      ['Unstyled', 'Last'],
    ]);
    expect(kept[1]!.content).toEqual([
      { type: 'text', text: 'Plain ' },
      { type: 'text', text: 'bold', marks: [{ type: 'strong' }] },
      { type: 'text', text: ' and ' },
      { type: 'text', text: 'it', marks: [{ type: 'em' }] },
      { type: 'text', text: ' ' },
      { type: 'text', text: 'u', marks: [{ type: 'underline' }] },
      { type: 'text', text: '.' },
    ]);
    expect(d.format).toBe('Rich Text');
  });

  it.each([
    ['Unicode escapes drop their fallback', '\\u8220?quoted\\u8221?', '“quoted”'],
    ['no fallback after uc0', '\\uc0\\u8220?x', '“?x'],
    ['a binary payload is skipped by count, braces included', 'a\\bin5 {}{}}b', 'ab'],
    ['symbols and typographic words', 'a\\~b\\emdash c\\{\\}\\\\', 'a\u00a0b—c{}\\'],
    ['a backslash before a line end ends the paragraph', 'one\\\ntwo', 'one|two'],
    ['plain clears marks', '\\b\\i x\\plain y', 'xy'],
    ['code page 1251 for byte escapes', "\\'e0", 'а'],
  ])('%s', (_c, body, want) => {
    const head = want === 'а' ? '\\ansicpg1251' : '';
    expect(texts(rtf(body, head)).join('|')).toBe(want);
  });

  it.each([
    ['not RTF', '{\\rtf12 x}', 'This file is not a readable RTF document.'],
    ['an unsupported code page', rtf('x', '\\ansicpg932'), 'This RTF uses an unsupported text encoding. Export it as Word (.docx).'],
    ['a stray close', '{\\rtf1 x}}', 'This RTF file is damaged.'],
    ['an unfinished file', '{\\rtf1 {x}', 'This RTF file ends before the document is complete. Export a fresh copy.'],
    ['a binary payload past the end', '{\\rtf1 \\bin99 x}', 'This RTF has a damaged embedded object.'],
    ['101 open groups', '{\\rtf1 ' + '{'.repeat(100) + '}'.repeat(101), 'This RTF is too deeply nested. Export as Word or plain text.'],
  ])('refuses %s', (_c, source, words) => {
    expect(() => readRtf('a.rtf', source)).toThrow(words);
  });

  it('decodes the file as Windows-1252 when read from bytes', () => {
    const bytes = new Uint8Array([...utf8('{\\rtf1 caf'), 0xe9, ...utf8('}')]);
    expect(paragraphText(readDocument('a.rtf', bytes).paragraphs[0]!)).toBe('café');
  });
});

const fdx = (content: string, titlePage = '') =>
  `<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<FinalDraft DocumentType="Script" Template="No" Version="5"><Content>${content}</Content>${titlePage}</FinalDraft>`;
const para = (type: string, ...texts: (string | [string, string])[]) =>
  `<Paragraph Type="${type}">${texts.map((t) => (typeof t === 'string' ? `<Text>${t}</Text>` : `<Text Style="${t[1]}">${t[0]}</Text>`)).join('')}</Paragraph>`;

describe('the Final Draft reader', () => {
  it('carries named elements across, dual dialogue each speech its own and the second cue dual', () => {
    const content = [
      para('Scene Heading', 'INT. HALL - NIGHT'),
      para('Action', 'The ', ['door', 'Bold+Underline'], ' opens.'),
      para('Shot', 'CLOSE ON THE DOOR'),
      '<Paragraph><DualDialogue>' + para('Character', 'GIRL') + para('Dialogue', 'Hey!') + para('Character', 'GUY') + para('Dialogue', 'Hello!') + '</DualDialogue></Paragraph>',
      para('Cast List', 'Everyone'),
    ].join('');
    const d = readDocument('Hall.fdx', utf8(fdx(content)));
    expect(d.format).toBe('Final Draft');
    expect(d.paragraphs.map((p) => [paragraphText(p), p.kind, p.attrs])).toEqual([
      ['INT. HALL - NIGHT', 'sceneHeading', undefined],
      ['The door opens.', 'action', undefined],
      ['CLOSE ON THE DOOR', 'action', undefined],
      ['GIRL', 'character', undefined],
      ['Hey!', 'dialogue', undefined],
      ['GUY', 'character', { dual: true }],
      ['Hello!', 'dialogue', undefined],
      ['Everyone', 'action', undefined],
    ]);
    expect(d.paragraphs[1]!.content[1]).toEqual({ type: 'text', text: 'door', marks: [{ type: 'strong' }, { type: 'underline' }] });
    const lines = reviewLines(d, 'detect', EMPTY_CORRECTIONS);
    expect(lines[2]).toMatchObject({ reason: 'From the script', review: false });
    expect(lines[7]).toMatchObject({ reason: 'Unknown source element: Cast List. Kept as a stage direction.', review: true });
    expect(makeScript(d, 'Hall', 'detect')).toContain('GIRL\nHey!\n\nGUY ^\nHello!');
  });

  it('takes the title page’s first line with words as the title, not its header', () => {
    const titlePage =
      '<TitlePage><HeaderAndFooter><Header><Paragraph><Text>.</Text></Paragraph></Header></HeaderAndFooter><Content>' +
      para('Text', '') +
      para('Text', 'The Salt Road') +
      para('Text', 'by J. Smith') +
      para('Text', 'j@example.org') +
      '</Content></TitlePage>';
    const d = readDocument('Road.fdx', utf8(fdx(para('Action', 'Dawn.'), titlePage)));
    expect(d.frontMatter).toEqual({ title: 'The Salt Road', contact: ['by J. Smith', 'j@example.org'] });
    expect(d.notices).toContain('Additional title-page text is kept in the title page’s Contact field. Check it after import.');
  });

  it.each([
    ['another root', '<Other><Content/></Other>', 'This is not a Final Draft script.'],
    ['no content', '<FinalDraft/>', 'This Final Draft file has no script content.'],
    ['a document type', '<!DOCTYPE x><FinalDraft><Content/></FinalDraft>', /^This document uses XML declarations/],
  ])('refuses %s', (_c, text, words) => {
    expect(() => readDocument('x.fdx', utf8(text))).toThrow(words);
  });
});
