// The dictionary's side of the worker: builds the Hunspell checker from the affix file and the
// word list (a parse that takes a good part of a second), then answers batches of words, and
// suggestions one at a time so a batch of checks never waits behind them.

import nspell from 'nspell';

export type ToLexicon =
  | { type: 'load'; aff: string; dic: string }
  | { type: 'check'; words: string[] }
  | { type: 'suggest'; words: string[] };

export type FromLexicon =
  | { type: 'loaded' }
  | { type: 'failed' }
  | { type: 'checked'; words: string[]; wrong: string[] }
  | { type: 'suggested'; word: string; list: string[] };

export interface Checker {
  correct(word: string): boolean;
  suggest(word: string): string[];
}

export function buildChecker(aff: string | Uint8Array, dic: string | Uint8Array): Checker {
  return nspell(aff, dic);
}

export function lexiconHost(
  fetchText: (url: string) => Promise<string>,
  reply: (message: FromLexicon) => void,
  later: (fn: () => void) => void = (fn) => setTimeout(fn, 0),
): (message: ToLexicon) => void {
  let checker: Promise<Checker | null> | null = null;
  const suggestQueue: string[] = [];
  let draining = false;

  function drain(c: Checker): void {
    const word = suggestQueue.shift();
    if (word === undefined) {
      draining = false;
      return;
    }
    reply({ type: 'suggested', word, list: c.suggest(word) });
    later(() => drain(c));
  }

  return (message) => {
    if (message.type === 'load') {
      checker ??= Promise.all([fetchText(message.aff), fetchText(message.dic)]).then(
        ([aff, dic]) => {
          const c = buildChecker(aff, dic);
          reply({ type: 'loaded' });
          return c;
        },
        () => {
          reply({ type: 'failed' });
          return null;
        },
      );
      return;
    }
    void checker?.then((c) => {
      if (!c) return;
      if (message.type === 'check') {
        reply({ type: 'checked', words: message.words, wrong: message.words.filter((w) => !c.correct(w)) });
        return;
      }
      suggestQueue.push(...message.words);
      if (!draining) {
        draining = true;
        later(() => drain(c));
      }
    });
  };
}
