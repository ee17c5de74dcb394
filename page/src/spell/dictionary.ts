// One dictionary per language per session, shared by every editor: the pending load is the
// cache, so two callers racing get one fetch and one parse, and a failed load is forgotten.

import { spellingLanguage, type SpellingLanguage } from '../workspace/play-file';
import type { Lexicon } from './speller';

export type DictionarySource<L extends Lexicon = Lexicon> = (lang: SpellingLanguage) => Promise<L>;

export const DICTIONARY_FAILED = 'Spelling dictionary could not be loaded';

export function dictionaryLoader<L extends Lexicon>(source: DictionarySource<L>): (tag: unknown) => Promise<L | null> {
  const loads = new Map<SpellingLanguage, Promise<L>>();
  return (tag) => {
    const lang = spellingLanguage(tag);
    if (lang === null) return Promise.resolve(null);
    let load = loads.get(lang);
    if (!load) {
      load = source(lang).catch(() => {
        loads.delete(lang);
        throw new Error(DICTIONARY_FAILED);
      });
      loads.set(lang, load);
    }
    return load;
  };
}
