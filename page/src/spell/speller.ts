// A speller over a dictionary: the dictionary's words, the extra words the play and the writer
// bring, and the forms of dialogue a dictionary does not know (the possessive, the dropped g).

export interface Lexicon {
  correct(word: string): boolean;
  suggest(word: string): string[];
  /** Whether the answer for this word is still on its way (a dictionary in a worker). */
  pending?(word: string): boolean;
  /** Hears when answers that were pending arrive. */
  subscribe?(listener: () => void): () => void;
}

export interface Speller {
  known(word: string): boolean;
  /** Best first, empty when nothing is close. */
  suggest(word: string, limit?: number): string[];
  /** Whether `known` answered before the dictionary did; the word is checked again when it has. */
  pending(word: string): boolean;
  /** Hears when pending answers arrive; absent when every answer is at hand. */
  subscribe?(listener: () => void): () => void;
}

export const SUGGEST_LIMIT = 6;

const straight = (s: string) => s.replace(/\u2019/gu, "'");

interface Form {
  form: string;
  dress: (suggestion: string) => string;
}

function formsOf(token: string): Form[] {
  const t = straight(token);
  const out: Form[] = [{ form: t, dress: (s) => s }];
  const possessive = /^(.+)'([sS])$/u.exec(t);
  if (possessive) {
    const s = possessive[2]!;
    out.push({ form: possessive[1]!, dress: (x) => `${x}'${s}` });
  } else if (t.endsWith("'") && t.length > 1) {
    const stem = t.slice(0, -1);
    out.push({ form: `${stem}g`, dress: (x) => x });
    out.push({ form: stem, dress: (x) => (x.endsWith('s') ? `${x}'` : x) });
  }
  return out;
}

export function createSpeller(lexicon: Lexicon, extra: readonly string[]): Speller {
  const extras = new Set<string>();
  for (const w of extra) {
    const n = straight(w).trim().toLowerCase();
    if (n) extras.add(n);
  }
  const subscribe = lexicon.subscribe?.bind(lexicon);
  return {
    ...(subscribe ? { subscribe } : {}),
    known(word) {
      return formsOf(word).some(({ form }) => extras.has(form.toLowerCase()) || lexicon.correct(form));
    },
    suggest(word, limit = SUGGEST_LIMIT) {
      const out: string[] = [];
      for (const { form, dress } of formsOf(word)) {
        for (const s of lexicon.suggest(form)) {
          const dressed = dress(s);
          if (dressed === word || out.includes(dressed)) continue;
          out.push(dressed);
          if (out.length >= limit) return out;
        }
      }
      return out;
    },
    pending(word) {
      const waits = lexicon.pending;
      if (!waits) return false;
      const forms = formsOf(word);
      if (!forms.some(({ form }) => waits.call(lexicon, form))) return false;
      // Known already by a word that has answered: nothing to wait for.
      return !forms.some(({ form }) => extras.has(form.toLowerCase()) || (!waits.call(lexicon, form) && lexicon.correct(form)));
    },
  };
}
