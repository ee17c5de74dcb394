// The Opening Pages sheet's fields, seeded from the script's title page, and the title page they
// save. Setting, time and place become the opening notes' words the first time the sheet shows
// them there.
import type { FrontMatter } from '../../fountain';
import { toMarkdown, type Node } from '../../markdown';

const text = (t: string): Node[] => (t === '' ? [] : [{ type: 'text', text: t }]);
/** Lines kept as lines: a hard break between them. */
const lines = (ls: readonly string[]): Node[] => ls.flatMap((l, i) => (i === 0 ? text(l) : [{ type: 'hardBreak' }, ...text(l)]));
const blank = (v: string | undefined): boolean => v === undefined || v.trim() === '';

export function openingNotesText(fm: FrontMatter): string {
  if (!blank(fm.openingNotes)) return fm.openingNotes!;
  const content: Node[] = [];
  for (const [word, value] of [
    ['Setting', fm.setting],
    ['Time', fm.time],
    ['Place', fm.place],
  ] as const) {
    if (blank(value)) continue;
    content.push({ type: 'heading', attrs: { level: 2 }, content: text(word) });
    content.push({ type: 'paragraph', content: lines(value!.split('\n')) });
  }
  return content.length ? toMarkdown({ type: 'doc', content }) : '';
}

export function titlePageText(fm: FrontMatter): string {
  if (fm.titlePage !== undefined) return fm.titlePage;
  const content: Node[] = [];
  if (!blank(fm.title)) content.push({ type: 'heading', attrs: { level: 1, textAlign: 'center' }, content: text(fm.title!) });
  const centred = (inline: Node[]) => content.push({ type: 'paragraph', attrs: { textAlign: 'center' }, content: inline });
  if (!blank(fm.credit)) centred(text(fm.credit!));
  if (fm.authors?.length) centred(text(fm.authors.join(', ')));
  if (fm.contact?.length) centred(lines(fm.contact));
  if (!blank(fm.draftDate)) centred(text(fm.draftDate!));
  return content.length ? toMarkdown({ type: 'doc', content }) : '';
}

export interface OpeningFields {
  title: string;
  credit: string;
  authors: string;
  contact: string;
  draftDate: string;
  notes: string;
  notesFirst: boolean;
  free: boolean;
  freeText: string;
}

export function seedFields(fm: FrontMatter): OpeningFields {
  return {
    title: fm.title ?? '',
    credit: fm.credit ?? '',
    authors: (fm.authors ?? []).join(', '),
    contact: (fm.contact ?? []).join('\n'),
    draftDate: fm.draftDate ?? '',
    notes: openingNotesText(fm),
    notesFirst: fm.openingNotesBeforeCharacters === true,
    free: fm.titlePage !== undefined,
    freeText: fm.titlePage ?? '',
  };
}

/** The fields as a title page, for seeding the free text the first time it is turned on. */
export function fieldsAsFrontMatter(f: OpeningFields): FrontMatter {
  const list = (v: string, sep: RegExp) => v.split(sep).map((s) => s.trim()).filter((s) => s !== '');
  const one = (v: string) => (v.trim() === '' ? undefined : v.trim());
  const authors = list(f.authors, /,/);
  const contact = list(f.contact, /\n/);
  return { title: one(f.title), credit: one(f.credit), draftDate: one(f.draftDate), authors: authors.length ? authors : undefined, contact: contact.length ? contact : undefined } as FrontMatter;
}

/**
 * What the sheet saves over the title page it opened on: only the keys it owns, so the cast list
 * and keys it does not know pass through. Setting, time and place go only when the sheet showed
 * their words as the opening notes; a title page with notes of its own keeps them.
 */
export function openingPagesPatch(opened: FrontMatter, f: OpeningFields): Partial<FrontMatter> {
  const folded = blank(opened.openingNotes);
  const notes = f.notes.trim() === '' ? undefined : f.notes;
  return {
    ...fieldsAsFrontMatter(f),
    setting: folded ? undefined : opened.setting,
    time: folded ? undefined : opened.time,
    place: folded ? undefined : opened.place,
    openingNotes: notes,
    openingNotesBeforeCharacters: f.notesFirst ? true : undefined,
    titlePage: f.free ? f.freeText : undefined,
  };
}
