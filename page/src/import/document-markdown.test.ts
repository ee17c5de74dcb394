import { describe, expect, it } from 'vitest';
import { reviewLines } from './classify';
import { documentMarkdown, looksLikeScript } from './document-markdown';
import { EMPTY_CORRECTIONS, type ImportDocument, type Paragraph } from './model';
import { readDocument } from './read';
import { utf8 } from './test-support/fixtures';

const p = (style: string, text: string, extra: Partial<Paragraph> = {}): Paragraph => ({ style, content: [{ type: 'text', text }], ...extra });
const doc = (paragraphs: Paragraph[], format = 'Word'): ImportDocument => ({ name: 'a.docx', format, paragraphs, frontMatter: {}, notices: [] });

describe('an import as a binder document', () => {
  it('makes headings of title and heading styles, keeps underlined words and drops page breaks', () => {
    const d = doc([
      p('Title', 'Notes'),
      p('Heading 3', 'Deep'),
      p('Heading', 'Plain heading'),
      { style: 'Unstyled', content: [{ type: 'text', text: 'under', marks: [{ type: 'underline' }] }, { type: 'text', text: '\tand ' }, { type: 'text', text: 'bold', marks: [{ type: 'strong' }] }] },
      { style: 'Unstyled', content: [], kind: 'pageBreak' },
      p('Footnotes', 'Footnotes from the original document', { kind: 'action' }),
      p('Act', 'ACT ONE'),
      p('Unstyled', 'two\nlines'),
    ]);
    expect(documentMarkdown(d)).toBe('# Notes\n\n#### Deep\n\n## Plain heading\n\nunder and **bold**\n\n## Footnotes from the original document\n\n## ACT ONE\n\ntwo\nlines\n');
  });

  it('opens with a typed title block, which a binder document has no title page to hold', () => {
    const treatment = readDocument('t.txt', utf8('SALT ROAD\nby Ada Vane\n\nINT. ROAD - NIGHT\n\nRain.'));
    expect(treatment.frontMatter.title).toBe('SALT ROAD');
    expect(documentMarkdown(treatment)).toBe('SALT ROAD\n\nby Ada Vane\n\nINT. ROAD - NIGHT\n\nRain.\n');
  });

  it('tells a script from a letter', () => {
    const letter = doc([p('Unstyled', 'Dear Anna,'), p('Unstyled', 'I hope you are well.')]);
    expect(looksLikeScript(letter, reviewLines(letter, 'detect', EMPTY_CORRECTIONS))).toBe(false);
    const fdx = doc([p('Action', 'Dawn.', { kind: 'action' })], 'Final Draft');
    expect(looksLikeScript(fdx, reviewLines(fdx, 'detect', EMPTY_CORRECTIONS))).toBe(true);
    const styled = doc([p('Character', 'MARY'), p('Dialogue', 'Hello.')]);
    expect(looksLikeScript(styled, reviewLines(styled, 'detect', EMPTY_CORRECTIONS))).toBe(true);
  });
});
