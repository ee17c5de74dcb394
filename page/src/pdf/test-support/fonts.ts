// The four faces as the page's assets carry them, read from the package in Node.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { PdfFontBytes } from '../render';

const require = createRequire(import.meta.url);

export const FACE_FILES = {
  regular: '@expo-google-fonts/courier-prime/400Regular/CourierPrime_400Regular.ttf',
  bold: '@expo-google-fonts/courier-prime/700Bold/CourierPrime_700Bold.ttf',
  italic: '@expo-google-fonts/courier-prime/400Regular_Italic/CourierPrime_400Regular_Italic.ttf',
  boldItalic: '@expo-google-fonts/courier-prime/700Bold_Italic/CourierPrime_700Bold_Italic.ttf',
} as const;

let cached: PdfFontBytes | null = null;

export function testFonts(): PdfFontBytes {
  if (!cached) {
    const read = (p: string) => new Uint8Array(readFileSync(require.resolve(p)));
    cached = { regular: read(FACE_FILES.regular), bold: read(FACE_FILES.bold), italic: read(FACE_FILES.italic), boldItalic: read(FACE_FILES.boldItalic) };
  }
  return cached;
}
