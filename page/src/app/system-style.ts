// The key style and system words the page renders with, set once from the capability record
// before the first render. A Mac's until then, and for good when the record cannot be had.
import { MAC_WORDS, type KeyStyle, type SystemWords } from '../storage/capabilities';

let style: KeyStyle = 'mac';
let words: SystemWords = MAC_WORDS;

export function setKeyStyle(keys: KeyStyle): void {
  style = keys;
}

export function keyStyle(): KeyStyle {
  return style;
}

export function setSystemWords(next: SystemWords): void {
  words = { ...next };
}

export function systemWords(): SystemWords {
  return words;
}
