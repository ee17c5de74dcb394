// The page's side of a dictionary held in a worker. Checking stays synchronous for the editor:
// an answer not yet here counts as spelled (and pending), the word is asked for in the next
// batch, and listeners hear when answers arrive so the words can be checked again.

import type { FromLexicon, ToLexicon } from './lexicon-host';
import type { Lexicon } from './speller';

export interface LexiconPort {
  post(message: ToLexicon): void;
  listen(handler: (message: FromLexicon) => void): void;
}

export interface WatchedLexicon extends Lexicon {
  pending(word: string): boolean;
  /** Called, a little after answers arrived, once for a burst of them. */
  subscribe(listener: () => void): () => void;
}

const NOTIFY_MS = 30;

export function workerLexicon(port: LexiconPort, aff: string, dic: string): Promise<WatchedLexicon> {
  const known = new Map<string, boolean>();
  const suggestions = new Map<string, string[]>();
  const asked = new Set<string>();
  const askedSuggest = new Set<string>();
  let checkBatch: string[] = [];
  let suggestBatch: string[] = [];
  let flushing = false;
  const listeners = new Set<() => void>();
  let notifyTimer: ReturnType<typeof setTimeout> | undefined;

  const flush = () => {
    flushing = false;
    if (checkBatch.length) port.post({ type: 'check', words: checkBatch });
    if (suggestBatch.length) port.post({ type: 'suggest', words: suggestBatch });
    checkBatch = [];
    suggestBatch = [];
  };
  const schedule = () => {
    if (flushing) return;
    flushing = true;
    queueMicrotask(flush);
  };
  const askSuggest = (word: string) => {
    if (askedSuggest.has(word)) return;
    askedSuggest.add(word);
    suggestBatch.push(word);
    schedule();
  };
  const notify = () => {
    if (notifyTimer !== undefined) return;
    notifyTimer = setTimeout(() => {
      notifyTimer = undefined;
      for (const l of [...listeners]) l();
    }, NOTIFY_MS);
  };

  const lexicon: WatchedLexicon = {
    correct(word) {
      const k = known.get(word);
      if (k !== undefined) return k;
      if (!asked.has(word)) {
        asked.add(word);
        checkBatch.push(word);
        schedule();
      }
      return true;
    },
    suggest(word) {
      const s = suggestions.get(word);
      if (s) return s;
      askSuggest(word);
      return [];
    },
    pending(word) {
      const k = known.get(word);
      return k === undefined || (k === false && !suggestions.has(word));
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };

  return new Promise((resolve, reject) => {
    port.listen((m) => {
      if (m.type === 'loaded') resolve(lexicon);
      else if (m.type === 'failed') reject(new Error('failed'));
      else if (m.type === 'checked') {
        const wrong = new Set(m.wrong);
        for (const w of m.words) {
          known.set(w, !wrong.has(w));
          // A misspelling's corrections are asked for now, so the menu has them when it opens.
          if (wrong.has(w)) askSuggest(w);
        }
        notify();
      } else {
        suggestions.set(m.word, m.list);
        notify();
      }
    });
    port.post({ type: 'load', aff, dic });
  });
}
