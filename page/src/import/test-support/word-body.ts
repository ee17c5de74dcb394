// The Word body read both ways, the one-pass reader against the tree walk the notes still use.
import { expect } from 'vitest';
import { paragraphsOf, type Styles } from '../docx';
import { NOTICED, readWordBody } from '../word-body';
import { child, namesIn, xml } from '../xml';

export function byTree(source: string, styles: Styles) {
  const root = xml(source);
  const body = child(root, 'body');
  const names = body ? namesIn(body) : new Set<string>();
  return { root: root.local, body: !!body, paragraphs: body ? paragraphsOf(body, styles) : [], noticed: new Set(NOTICED.filter((n) => names.has(n))) };
}

/** What a read answers, or the words of its refusal. */
export const outcome = (read: () => unknown) => {
  try {
    return read();
  } catch (e) {
    return { refused: (e as Error).message };
  }
};

export const agree = (source: string, styles: Styles): void => {
  expect(outcome(() => readWordBody(source, styles))).toStrictEqual(outcome(() => byTree(source, styles)));
};
