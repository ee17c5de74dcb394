// A play's name is made from its title's words: what the title says, not how it is marked up.

import { textContent } from './document';
import { parseInline } from './inline';

/**
 * The words of a title page's title as one line: emphasis marks and notes gone, escapes read as
 * the characters they escape, its lines joined by a space and runs of white space made one.
 */
export function titleWords(title: string): string {
  return title
    .split('\n')
    .map((line) => textContent(parseInline(line)))
    .join(' ')
    .replace(/\s+/gu, ' ')
    .trim();
}
