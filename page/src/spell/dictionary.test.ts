import { describe, expect, test, vi } from 'vitest';
import { DICTIONARY_FAILED, dictionaryLoader } from './dictionary';
import { lexiconHost, type FromLexicon } from './lexicon-host';
import { createSpeller } from './speller';
import { dictionaryFile } from './test-support/lexicons';
import { workerLexicon } from './worker-lexicon';

const lexicon = { correct: () => true, suggest: () => [] };

describe('loading a dictionary', () => {
  test('by the play language: British, American, or none', async () => {
    const source = vi.fn(() => Promise.resolve(lexicon));
    const load = dictionaryLoader(source);
    expect(await load('fr-FR')).toBeNull();
    expect(await load('en-AU')).toBeNull();
    expect(await load('not a tag!')).toBeNull();
    expect(await load('en')).toBe(lexicon);
    expect(await load('en-us')).toBe(lexicon);
    await load('en-GB');
    expect(source.mock.calls).toEqual([['en-US'], ['en-GB']]);
  });

  test('two callers racing share one load; a failed load is forgotten and tried again', async () => {
    let fail = true;
    const source = vi.fn(() => (fail ? Promise.reject(new Error('404')) : Promise.resolve(lexicon)));
    const load = dictionaryLoader(source);
    const [a, b] = [load('en-US'), load('en-US')];
    await expect(a).rejects.toThrow(DICTIONARY_FAILED);
    await expect(b).rejects.toThrow(DICTIONARY_FAILED);
    expect(source).toHaveBeenCalledTimes(1);
    fail = false;
    expect(await load('en-US')).toBe(lexicon);
    expect(source).toHaveBeenCalledTimes(2);
  });
});

describe('a dictionary held in a worker', () => {
  // The worker's handler run in this thread, over the real files.
  function connect(files: Record<string, string>) {
    let toPage: (m: FromLexicon) => void = () => undefined;
    const handle = lexiconHost(
      (url) => (url in files ? Promise.resolve(files[url]!) : Promise.reject(new Error('404'))),
      (m) => setTimeout(() => toPage(m), 0),
    );
    const posted: string[] = [];
    const port = {
      post: (m: Parameters<typeof handle>[0]) => {
        posted.push(m.type);
        handle(m);
      },
      listen: (h: (m: FromLexicon) => void) => (toPage = h),
    };
    return { port, posted };
  }

  test('answers arrive in batches; until then a word counts as spelled and pending', async () => {
    const { port, posted } = connect({ aff: dictionaryFile('en-US', 'aff'), dic: dictionaryFile('en-US', 'dic') });
    const lex = await workerLexicon(port, 'aff', 'dic');
    const speller = createSpeller(lex, []);
    expect(speller.known('teh')).toBe(true);
    expect(speller.known('the')).toBe(true);
    expect(speller.pending('teh')).toBe(true);
    const heard = new Promise<void>((ok) => lex.subscribe(ok));
    await heard;
    expect(posted.filter((t) => t === 'check')).toHaveLength(1);
    expect(speller.known('the')).toBe(true);
    expect(speller.known('teh')).toBe(false);
    // The misspelling's corrections were asked for at once.
    await vi.waitFor(() => expect(speller.pending('teh')).toBe(false));
    expect(speller.suggest('teh')).toContain('tea');
  });

  test('a dictionary that cannot be read rejects the load', async () => {
    const { port } = connect({});
    await expect(workerLexicon(port, 'aff', 'dic')).rejects.toThrow();
  });
});
