// What the JavaScriptCore benchmark loads: our reader and fountain-js, as one script.
import { Fountain } from 'fountain-js';
import { parse } from '../src/fountain/parse';

const fountain = new Fountain();

export function parseOurs(text: string): number {
  return parse(text).doc.content.length;
}

export function parseFountainJs(text: string): number {
  return fountain.parse(text, true).tokens?.length ?? 0;
}
