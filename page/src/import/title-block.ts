// The title block a writer types above the first scene of a draft: a short line in capitals,
// then a byline, authors, a draft or a contact block. It becomes the title page rather than a
// cue and its speech, and the play takes the title's words as its name.

import type { ImportDocument, Paragraph } from './model';
import { paragraphText } from './model';
import { styleKind } from './classify';
import { ACT, HEADING, SCENE, TRANSITIONS } from './typed';

export const TITLE_BLOCK_NOTICE = 'The lines above the first scene became the title page: its title, and the rest in its Contact field. Check it after import.';

/** No title page runs longer than this. */
const MAX_LINES = 20;
const LOWER = /\p{Ll}/u;
const UPPER = /\p{Lu}/u;
/** "FADE IN:", "CUT TO:" and the like: in capitals, ending as a transition does. */
const OPENING = /^[^\p{Ll}]*(?:\bTO:|\bIN:|\bOUT\.)$/u;

const spaced = (s: string) => s.replace(/[\s\u00a0]+/g, ' ').trim();
const sameWords = (a: string, b: string) => spaced(a).toLowerCase().replace(/[^\p{L}\p{N} ]/gu, '') === spaced(b).toLowerCase().replace(/[^\p{L}\p{N} ]/gu, '');

/** The first scene, act or transition: where the script begins. */
const begins = (text: string) => HEADING.test(text) || ACT.test(text) || SCENE.test(text) || TRANSITIONS.has(text) || OPENING.test(text);
/** A sentence someone says or does, which no title page holds. */
const sentence = (text: string) => /[.!?]["”’)]?$/.test(text) && LOWER.test(text) && text.split(' ').length >= 4;

const STARTS: ReadonlySet<string> = new Set(['sceneHeading', 'act', 'scene', 'transition']);
const own = (p: Paragraph) => p.kind ?? styleKind(p.style);

/**
 * The document with its title block moved to the title page, or as it was. Only a draft whose
 * opening paragraphs name no element of their own is read this way, and a title the reader
 * found elsewhere (a Word file's properties) is kept unless the block says the same.
 */
export function withTitleBlock(doc: ImportDocument): ImportDocument {
  if (doc.fountain !== undefined || doc.format === 'Final Draft') return doc;
  const ps = doc.paragraphs;
  let end = 0;
  for (; end < ps.length && end <= MAX_LINES; end++) {
    const kind = own(ps[end]!);
    if (kind === undefined ? begins(spaced(paragraphText(ps[end]!))) : STARTS.has(kind)) break;
    // A paragraph with an element of its own is no typed title page.
    if (kind !== undefined) return doc;
  }
  if (end < 1 || end >= ps.length || end > MAX_LINES) return doc;
  const lines = ps.slice(0, end).map((p) => spaced(paragraphText(p)));
  const [title, ...rest] = lines as [string, ...string[]];
  if (!UPPER.test(title) || LOWER.test(title) || title.length > 80 || /[.!?]$/.test(title)) return doc;
  if (rest.some(sentence)) return doc;
  if (doc.frontMatter.title && !sameWords(doc.frontMatter.title, title)) return doc;
  const frontMatter = { ...doc.frontMatter, title: doc.frontMatter.title ?? title };
  if (rest.length) frontMatter.contact = [...(doc.frontMatter.contact ?? []), ...rest];
  const first = { ...ps[end]! };
  delete first.afterBlank;
  return { ...doc, paragraphs: [first, ...ps.slice(end + 1)], frontMatter, notices: [...doc.notices, TITLE_BLOCK_NOTICE], titleBlock: ps.slice(0, end) };
}
