import { describe, expect, it } from 'vitest';
import { pageEndedSentence } from './page-ended';

describe('the sentence after the page was reloaded under the writer', () => {
  it.each([
    ['', null],
    ['?theme=dark', null],
    ['?ended=crashed', /stopped unexpectedly/],
    ['?ended=memory', /ran out of memory/],
    ['?ended=something-new', /stopped and started again/],
  ])('%s', (search, said) => {
    const got = pageEndedSentence(search);
    if (said === null) expect(got).toBeNull();
    else expect(got).toMatch(said);
  });
});
