// The dictionaries of the built page: assets of their own, fetched the first time a script needs
// that language, and parsed in a worker. The two word lists share one affix file.

import affUrl from '../../node_modules/dictionary-en/index.aff?url';
import usUrl from '../../node_modules/dictionary-en/index.dic?url';
import gbUrl from '../../node_modules/dictionary-en-gb/index.dic?url';
import { dictionaryLoader } from './dictionary';
import { workerLexicon, type WatchedLexicon } from './worker-lexicon';

const absolute = (url: string) => new URL(url, document.baseURI).href;

export const loadDictionary = dictionaryLoader<WatchedLexicon>((lang) => {
  const worker = new Worker(new URL('./check-worker.ts', import.meta.url), { type: 'module' });
  const port = {
    post: (m: unknown) => worker.postMessage(m),
    listen: (h: (m: never) => void) => worker.addEventListener('message', (e) => h(e.data as never)),
  };
  const loaded = workerLexicon(port, absolute(affUrl), absolute(lang === 'en-GB' ? gbUrl : usUrl));
  // A worker that could not read its dictionary is of no more use.
  loaded.catch(() => worker.terminate());
  return loaded;
});
