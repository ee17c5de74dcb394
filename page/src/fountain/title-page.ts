// The title page: the `Key: value` lines at the top of a script, read and written by us, with
// house keys of our own and every unknown key kept.

import type { CharacterEntry, FrontMatter } from './document';

type TextField = 'title' | 'credit' | 'source' | 'draftDate' | 'setting' | 'time' | 'place';
type ListField = 'authors' | 'contact';
type PageField = 'titlePage' | 'charactersPage' | 'openingNotes';

type KeyKind =
  | { kind: 'text'; field: TextField }
  | { kind: 'list'; field: ListField }
  | { kind: 'cast' }
  | { kind: 'page'; field: PageField }
  | { kind: 'flag' }
  | { kind: 'kept' };

const KEYS: Record<string, KeyKind> = {
  title: { kind: 'text', field: 'title' },
  credit: { kind: 'text', field: 'credit' },
  author: { kind: 'list', field: 'authors' },
  authors: { kind: 'list', field: 'authors' },
  source: { kind: 'text', field: 'source' },
  'draft date': { kind: 'text', field: 'draftDate' },
  date: { kind: 'text', field: 'draftDate' },
  contact: { kind: 'list', field: 'contact' },
  setting: { kind: 'text', field: 'setting' },
  time: { kind: 'text', field: 'time' },
  place: { kind: 'text', field: 'place' },
  characters: { kind: 'cast' },
  'title page text': { kind: 'page', field: 'titlePage' },
  'characters page text': { kind: 'page', field: 'charactersPage' },
  'opening notes': { kind: 'page', field: 'openingNotes' },
  'opening notes first': { kind: 'flag' },
  notes: { kind: 'kept' },
  copyright: { kind: 'kept' },
  revision: { kind: 'kept' },
  revisions: { kind: 'kept' },
};

function keyKind(key: string): KeyKind | undefined {
  return Object.hasOwn(KEYS, key) ? KEYS[key] : undefined;
}

const KEY_LINE = /^([A-Za-z][A-Za-z0-9 ]*?):[ \t]*([^\n]*)$/;
const INDENT = /^(?: {3,}|\t)/;

interface Entry {
  key: string;
  written: string;
  lines: string[];
}

function matchKey(written: string): string {
  return written.trim().toLowerCase().replace(/\s+/g, ' ');
}

function readEntries(lines: readonly string[]): Entry[] {
  const entries: Entry[] = [];
  for (const line of lines) {
    const m = INDENT.test(line) ? null : KEY_LINE.exec(line);
    if (m) {
      const value = m[2]!.trim();
      entries.push({ key: matchKey(m[1]!), written: m[1]!.trim(), lines: value ? [value] : [] });
    } else {
      const value = line.replace(INDENT, '').trim();
      if (value && entries.length) entries[entries.length - 1]!.lines.push(value);
    }
  }
  return entries;
}

// A dash with white space on both sides parts a name from its description, so a hyphenated
// name stays whole.
const CAST_DASH = /\s+[\u2014\u2013-]\s+/;

export function readCastLine(line: string): CharacterEntry {
  const parts = line.split(CAST_DASH);
  const name = parts[0]!.trim();
  if (parts.length < 2) return { name };
  return { name, description: parts.slice(1).join(' \u2014 ').trim() };
}

function readPage(lines: readonly string[]): string | null {
  try {
    const v: unknown = JSON.parse(lines.join('\n'));
    return typeof v === 'string' ? v : null;
  } catch {
    return null;
  }
}

function readFlag(lines: readonly string[]): boolean | null {
  const v = lines.join('\n');
  return v === 'true' ? true : v === 'false' ? false : null;
}

function keep(extra: Map<string, string[]>, e: Entry): void {
  const had = extra.get(e.written);
  if (had) had.push(...e.lines);
  else extra.set(e.written, [...e.lines]);
}

/** Takes a title page off the top of LF text. */
export function splitTitlePage(text: string): { frontMatter: FrontMatter; body: string } {
  return takeTitlePage(text) ?? { frontMatter: {}, body: text };
}

/** Whether `splitTitlePage` would take a title page off the top of the text. */
export function opensWithTitlePage(text: string): boolean {
  return takeTitlePage(text) !== null;
}

function takeTitlePage(text: string): { frontMatter: FrontMatter; body: string } | null {
  // Only the lines down to the first blank one are the title page's; the rest is not split.
  const lines: string[] = [];
  let pos = 0;
  let bodyAt = -1;
  while (pos <= text.length) {
    const nl = text.indexOf('\n', pos);
    const line = text.slice(pos, nl < 0 ? text.length : nl);
    if (lines.length === 0 && (INDENT.test(line) || !KEY_LINE.test(line))) return null;
    if (line.trim() === '') {
      bodyAt = nl < 0 ? text.length : nl + 1;
      break;
    }
    lines.push(line);
    if (nl < 0) break;
    pos = nl + 1;
  }
  const entries = readEntries(lines);
  if (!entries.some((e) => keyKind(e.key))) return null;

  const fm: FrontMatter = {};
  const texts = new Map<TextField, string[]>();
  const extra = new Map<string, string[]>();
  // Whole values: the last entry that reads wins; the others are kept like unknown keys.
  const wholeWinner = new Map<string, Entry>();
  for (const e of entries) {
    const k = keyKind(e.key);
    if (k?.kind === 'page' ? readPage(e.lines) !== null : k?.kind === 'flag' ? readFlag(e.lines) !== null : false)
      wholeWinner.set(e.key, e);
  }
  for (const e of entries) {
    const k = keyKind(e.key);
    if (!k || k.kind === 'kept') {
      keep(extra, e);
      continue;
    }
    switch (k.kind) {
      case 'text': {
        const t = texts.get(k.field);
        if (t) t.push(...e.lines);
        else texts.set(k.field, [...e.lines]);
        break;
      }
      case 'list':
        (fm[k.field] ??= []).push(...e.lines);
        break;
      case 'cast':
        (fm.characters ??= []).push(...e.lines.map(readCastLine));
        break;
      case 'page':
        if (wholeWinner.get(e.key) === e) fm[k.field] = readPage(e.lines)!;
        else keep(extra, e);
        break;
      case 'flag':
        if (wholeWinner.get(e.key) === e) fm.openingNotesBeforeCharacters = readFlag(e.lines)!;
        else keep(extra, e);
        break;
    }
  }
  for (const [field, t] of texts) fm[field] = t.join('\n');
  if (extra.size) fm._extra = Object.fromEntries([...extra].map(([k, v]) => [k, v.join('\n')]));
  const body = bodyAt < 0 ? '' : text.slice(bodyAt).replace(/^\n+/, '');
  return { frontMatter: fm, body };
}

// A value line that is blank, or has white space around it, cannot be read back as written: a
// blank one would end the title page and leave the rest of it in the body.
function field(key: string, values: readonly string[], asList: boolean): string[] {
  const lines = values.map((l) => l.trim()).filter((l) => l !== '');
  if (lines.length === 0) return [asList || values.length !== 1 ? key + ':' : key + ': '];
  if (lines.length === 1 && !asList) return [`${key}: ${lines[0]}`];
  return [key + ':', ...lines.map((l) => '    ' + l)];
}

function castLine(c: CharacterEntry): string {
  return c.description !== undefined ? `${c.name} \u2014 ${c.description}` : c.name;
}

function writeLines(fm: FrontMatter, emptyAuthors: boolean): string[] {
  const out: string[] = [];
  const text = (key: string, v: string | undefined) => {
    if (v !== undefined) out.push(...field(key, v.split('\n'), false));
  };
  text('Title', fm.title);
  text('Credit', fm.credit);
  const authors = fm.authors ?? (emptyAuthors ? [] : undefined);
  if (authors) {
    if (authors.length > 1) out.push(...field('Authors', authors, true));
    else out.push(...field('Author', authors, false));
  }
  text('Source', fm.source);
  text('Draft date', fm.draftDate);
  if (fm.contact) out.push(...field('Contact', fm.contact, true));
  text('Setting', fm.setting);
  text('Time', fm.time);
  text('Place', fm.place);
  if (fm.characters) out.push(...field('Characters', fm.characters.map(castLine), true));
  for (const [k, v] of Object.entries(fm._extra ?? {})) {
    const lines = v === '' ? [] : v.split('\n');
    out.push(...field(k, lines, lines.length > 1));
  }
  if (fm.titlePage !== undefined) out.push(`Title Page Text: ${JSON.stringify(fm.titlePage)}`);
  if (fm.charactersPage !== undefined) out.push(`Characters Page Text: ${JSON.stringify(fm.charactersPage)}`);
  if (fm.openingNotes !== undefined) out.push(`Opening Notes: ${JSON.stringify(fm.openingNotes)}`);
  if (fm.openingNotesBeforeCharacters !== undefined)
    out.push(`Opening Notes First: ${fm.openingNotesBeforeCharacters ? 'true' : 'false'}`);
  return out;
}

/** The title page's lines, without a trailing line feed; empty when there is nothing to write. */
export function serializeTitlePage(fm: FrontMatter): string {
  const lines = writeLines(fm, false);
  if (lines.length === 0) return '';
  const text = lines.join('\n');
  if (opensWithTitlePage(text)) return text;
  return writeLines(fm, true).join('\n');
}

export function hasFrontMatter(fm: FrontMatter): boolean {
  return serializeTitlePage(fm) !== '';
}

/** The printed characters page as Markdown. */
export function charactersPageText(characters: readonly CharacterEntry[]): string {
  const paras = characters.map((c) =>
    c.description !== undefined && c.description !== '' ? `**${c.name}** \u2014 ${c.description}` : `**${c.name}**`,
  );
  return ['# Characters', ...paras].join('\n\n') + '\n';
}
