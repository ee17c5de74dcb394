// Originals cross the command channel as standard Base64 with padding; the decoded size is
// checked against the document limit before anything is decoded.

import { assertDocumentSize } from './limits';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const VALUE = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) VALUE[ALPHABET.charCodeAt(i)] = i;

const BAD_BASE64 = 'This document could not be read.';

export function encodeBytes(bytes: Uint8Array): string {
  assertDocumentSize(bytes.length);
  const parts: string[] = [];
  let line = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const a = bytes[i]!;
    const b = bytes[i + 1];
    const c = bytes[i + 2];
    line += ALPHABET[a >> 2]! + ALPHABET[((a & 3) << 4) | ((b ?? 0) >> 4)]!;
    line += b === undefined ? '=' : ALPHABET[((b & 15) << 2) | ((c ?? 0) >> 6)]!;
    line += c === undefined ? '=' : ALPHABET[c & 63]!;
    if (line.length >= 8192) {
      parts.push(line);
      line = '';
    }
  }
  parts.push(line);
  return parts.join('');
}

export function decodedSize(text: string): number {
  return Math.floor((text.length * 3) / 4) - (text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0);
}

export function decodeBytes(text: string): Uint8Array {
  const size = decodedSize(text);
  assertDocumentSize(size);
  if (text.length % 4 !== 0) throw new Error(BAD_BASE64);
  const out = new Uint8Array(Math.max(0, size));
  let o = 0;
  for (let i = 0; i < text.length; i += 4) {
    const v = [0, 1, 2, 3].map((k) => {
      const ch = text.charCodeAt(i + k);
      return ch === 61 && i + 4 === text.length && k >= 2 ? 0 : ch < 128 ? VALUE[ch]! : -1;
    });
    if (v.some((x) => x < 0)) throw new Error(BAD_BASE64);
    const n = (v[0]! << 18) | (v[1]! << 12) | (v[2]! << 6) | v[3]!;
    if (o < size) out[o++] = n >> 16;
    if (o < size) out[o++] = (n >> 8) & 255;
    if (o < size) out[o++] = n & 255;
  }
  return out;
}
