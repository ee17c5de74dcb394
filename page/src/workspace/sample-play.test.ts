import { describe, expect, it } from 'vitest';
import { parse, serialize } from '../fountain';
import { SAMPLE_PLAY } from './sample-play';

describe('the sample play', () => {
  const parsed = parse(SAMPLE_PLAY);
  const blocks = parsed.doc.content.map((b) => [b.type, (b.content ?? []).map((c) => ('text' in c ? c.text : '')).join('')]);

  it('holds its song as a lyric, not a stage direction showing its tilde', () => {
    expect(blocks).toContainEqual(['lyric', 'Row me over, row me home']);
    expect(blocks.filter(([, text]) => text?.includes('~'))).toEqual([]);
  });

  it('is written back as it reads, with no line forced', () => {
    const written = serialize(parsed);
    expect(written).not.toMatch(/^!/m);
    expect(parse(written).doc).toEqual(parsed.doc);
  });
});
