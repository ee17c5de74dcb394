import { assertDocumentSize } from './read-limit';

const CHUNK = 0x8000;

/**
 * Standard Base64 of bytes. The binary string is built 32,768 bytes at a time so that no single
 * conversion receives more arguments than the engine allows.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

/** Decoded size of a Base64 text: three quarters of its length, less one per trailing "=". */
export function decodedSize(base64: string): number {
  let pad = 0;
  if (base64.endsWith('==')) pad = 2;
  else if (base64.endsWith('=')) pad = 1;
  return Math.floor((base64.length * 3) / 4) - pad;
}

/** Base64 to bytes under the document size limit; the size is refused before anything is decoded. */
export function decodeBytes(base64: string): Uint8Array {
  assertDocumentSize(decodedSize(base64));
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
