// The key style and system words the page renders with, set once from the capability record
// before the first render. A Mac's until then, and for good when the record cannot be had.
import { MAC_WORDS, type KeyStyle, type SystemWords } from '../../storage/capabilities';

export interface SystemStyle {
  keyStyle(): KeyStyle;
  systemWords(): SystemWords;
  setKeyStyle(keys: KeyStyle): void;
  setSystemWords(words: SystemWords): void;
}

export function createSystemStyle(): SystemStyle {
  let style: KeyStyle = 'mac';
  let words: SystemWords = MAC_WORDS;
  return {
    keyStyle: () => style,
    systemWords: () => words,
    setKeyStyle(keys) {
      style = keys;
    },
    setSystemWords(next) {
      words = Object.freeze({ ...next });
    },
  };
}
