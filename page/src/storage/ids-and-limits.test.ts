import { expect, test } from 'vitest';
import { isUlid, ulid } from './ulid';
import {
  assertDocumentSize,
  assertDocumentText,
  DOCUMENT_SIZE_MESSAGE,
  DocumentSizeError,
  MAX_DOCUMENT_BYTES,
  readImportFile,
} from './read-limit';

test('ulid puts the time first, most significant character first', () => {
  expect(ulid(0).slice(0, 10)).toBe('0000000000');
  expect(ulid(1).slice(0, 10)).toBe('0000000001');
  expect(ulid(32).slice(0, 10)).toBe('0000000010');
  expect(ulid(2 ** 48 - 1).slice(0, 10)).toBe('7ZZZZZZZZZ');
  // Only the low 50 bits show.
  expect(ulid(2 ** 50 + 5).slice(0, 10)).toBe('0000000005');
});

test('every new ulid passes isUlid and the random part varies', () => {
  const seen = new Set<string>();
  for (let i = 0; i < 200; i++) {
    const id = ulid();
    expect(isUlid(id)).toBe(true);
    seen.add(id.slice(10));
  }
  expect(seen.size).toBeGreaterThan(190);
});

test.each([
  ['01HZY3J8Q4M5N6P7R8S9T0VWXY', true],
  ['7ZZZZZZZZZZZZZZZZZZZZZZZZZ', true],
  ['81HZY3J8Q4M5N6P7R8S9T0VWXY', false],
  ['01hzy3j8q4m5n6p7r8s9t0vwxy', false],
  ['01HZY3J8Q4M5N6P7R8S9T0VWXI', false],
  ['01HZY3J8Q4M5N6P7R8S9T0VWXL', false],
  ['01HZY3J8Q4M5N6P7R8S9T0VWXO', false],
  ['01HZY3J8Q4M5N6P7R8S9T0VWXU', false],
  ['01HZY3J8Q4M5N6P7R8S9T0VWX', false],
  ['01HZY3J8Q4M5N6P7R8S9T0VWXYZ', false],
  [' 01HZY3J8Q4M5N6P7R8S9T0VWXY', false],
  [42, false],
])('isUlid(%j) = %j', (text, want) => {
  expect(isUlid(text)).toBe(want);
});

test('the size limit lets exactly 16 MiB through', () => {
  expect(MAX_DOCUMENT_BYTES).toBe(16_777_216);
  expect(() => assertDocumentSize(16_777_216)).not.toThrow();
  expect(() => assertDocumentSize(16_777_217)).toThrow(DocumentSizeError);
  expect(() => assertDocumentSize(16_777_217)).toThrow(DOCUMENT_SIZE_MESSAGE);
});

test.each([
  ['ten million three-byte characters', '\u20ac'.repeat(10_000_000), true],
  ['16 MiB of ASCII', 'a'.repeat(MAX_DOCUMENT_BYTES), false],
  ['one unit over in ASCII', 'a'.repeat(MAX_DOCUMENT_BYTES + 1), true],
  ['4 MiB of four-byte characters', '\u{1F600}'.repeat(MAX_DOCUMENT_BYTES / 4), false],
  ['one four-byte character over', `${'\u{1F600}'.repeat(MAX_DOCUMENT_BYTES / 4)}a`, true],
  ['lone surrogates count three bytes', '\ud800'.repeat(MAX_DOCUMENT_BYTES / 3 + 1), true],
])('assertDocumentText: %s', (_name, text, throws) => {
  if (throws) expect(() => assertDocumentText(text)).toThrow(DocumentSizeError);
  else expect(() => assertDocumentText(text)).not.toThrow();
});

test('readImportFile refuses by stated size before reading anything', async () => {
  let read = false;
  const huge = {
    size: MAX_DOCUMENT_BYTES + 1,
    text: async () => {
      read = true;
      return '';
    },
  };
  await expect(readImportFile(huge)).rejects.toThrow(DOCUMENT_SIZE_MESSAGE);
  expect(read).toBe(false);

  // A stated size that lies small still meets the check on the text.
  const lying = { size: 10, text: async () => '\u20ac'.repeat(6_000_000) };
  await expect(readImportFile(lying)).rejects.toBeInstanceOf(DocumentSizeError);

  await expect(readImportFile(new Blob(['INT. ROOM'], { type: 'text/plain' }))).resolves.toBe('INT. ROOM');
});
