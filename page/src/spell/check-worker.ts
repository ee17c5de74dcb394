// The spelling worker: one per language, holding that language's checker.
import { lexiconHost, type ToLexicon } from './lexicon-host';

const scope = self as unknown as { postMessage(m: unknown): void; onmessage: ((e: MessageEvent<ToLexicon>) => void) | null };

const handle = lexiconHost(
  async (url) => {
    const answer = await fetch(url);
    if (!answer.ok) throw new Error(`${answer.status}`);
    return answer.text();
  },
  (m) => scope.postMessage(m),
);
scope.onmessage = (e) => handle(e.data);
