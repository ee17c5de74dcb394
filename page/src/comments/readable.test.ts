import { describe, expect, test } from 'vitest';
import { readableLine } from './readable';

describe('a script line as a writer reads it', () => {
  test.each([
    ['plain words', 'She waits.', [['She waits.', false]]],
    ['a counted range and its comment', '[[{1]]She[[}1]][[Robin: why?]] waits.', [['She', false], ['Robin: why?', true], [' waits.', false]]],
    ['a scene anchor', 'INT. HALL - NIGHT [[id:01HZX3V9T6Q8R2M4N5P7W0YB1C]]', [['INT. HALL - NIGHT ', false]]],
    ['an escaped opening is the line\u2019s own', 'a \\[[b]] c', [['a \\[[b]] c', false]]],
    ['a note left open on the line', 'She [[waits', [['She [[waits', false]]],
    ['an empty note', 'A[[ ]]B', [['AB', false]]],
    ['nothing but markers', '[[{]][[}]]', []],
  ])('%s', (_what, line, pieces) => {
    expect(readableLine(line).map((p) => [p.text, p.comment])).toEqual(pieces);
  });
});
