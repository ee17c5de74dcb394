// What every control reads of this system: its key style, its words, and the host's formatting
// glyphs. Handed in once by the page's root; a Mac's, with no glyphs, outside it.
import { createContext, useContext, useMemo, useRef, type ReactNode } from 'react';
import { keysFor, type KeyStyle, type Keys } from './keys/chords';
import { MAC_WORDS, systemWordsFor, type SystemWords, type SystemWordsApi } from './keys/system-words';

export type FormattingSymbols = Readonly<Record<string, string>>;

export interface KitEnv {
  keys: Keys;
  words: SystemWordsApi;
  /** The host's answer to `formatting_symbols`, asked at most once per page. */
  formattingSymbols: () => Promise<FormattingSymbols>;
}

const NO_SYMBOLS = Promise.resolve<FormattingSymbols>({});

const KitContext = createContext<KitEnv>({
  keys: keysFor('mac'),
  words: systemWordsFor(MAC_WORDS),
  formattingSymbols: () => NO_SYMBOLS,
});

export function KitProvider(props: {
  keyStyle: KeyStyle;
  words: SystemWords;
  formattingSymbols?: () => Promise<FormattingSymbols>;
  children: ReactNode;
}) {
  const { keyStyle, words, formattingSymbols, children } = props;
  const asked = useRef<Promise<FormattingSymbols> | null>(null);
  const ask = useRef(formattingSymbols);
  ask.current = formattingSymbols;
  const env = useMemo<KitEnv>(
    () => ({
      keys: keysFor(keyStyle),
      words: systemWordsFor(words),
      formattingSymbols: () => {
        asked.current ??= ask.current ? ask.current().catch(() => ({})) : NO_SYMBOLS;
        return asked.current;
      },
    }),
    [keyStyle, words],
  );
  return <KitContext.Provider value={env}>{children}</KitContext.Provider>;
}

export const useKit = (): KitEnv => useContext(KitContext);
export const useKeys = (): Keys => useContext(KitContext).keys;
export const useSystemWords = (): SystemWordsApi => useContext(KitContext).words;
