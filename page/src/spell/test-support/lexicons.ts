// The real dictionaries, read from the packages and parsed once per test file.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildChecker, type Checker } from '../lexicon-host';

// Tests run from the page's folder, whatever environment a test file asks for.
const pkg = (name: string, file: string) => join(process.cwd(), 'node_modules', name, file);

export const dictionaryFile = (lang: 'en-US' | 'en-GB', file: 'aff' | 'dic'): string =>
  readFileSync(pkg(lang === 'en-GB' ? 'dictionary-en-gb' : 'dictionary-en', `index.${file}`), 'utf8');

const built = new Map<string, Checker>();

export function realLexicon(lang: 'en-US' | 'en-GB' = 'en-US'): Checker {
  let c = built.get(lang);
  if (!c) {
    c = buildChecker(dictionaryFile(lang, 'aff'), dictionaryFile(lang, 'dic'));
    built.set(lang, c);
  }
  return c;
}
