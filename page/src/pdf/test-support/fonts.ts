// The four faces as the page's assets carry them, read from the package in Node.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { FallbackFontBytes, PdfFontBytes } from '../render';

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

/** The fallback faces where Debian installs them, as the page's assets carry them. */
export const FALLBACK_FILES = {
  mono: {
    regular: '/usr/share/fonts/truetype/freefont/FreeMono.ttf',
    bold: '/usr/share/fonts/truetype/freefont/FreeMonoBold.ttf',
    italic: '/usr/share/fonts/truetype/freefont/FreeMonoOblique.ttf',
    boldItalic: '/usr/share/fonts/truetype/freefont/FreeMonoBoldOblique.ttf',
  },
  wide: '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf',
} as const;

let fallback: FallbackFontBytes | null = null;

export function testFallbackFonts(): FallbackFontBytes {
  if (!fallback) {
    const read = (p: string) => new Uint8Array(readFileSync(p));
    const m = FALLBACK_FILES.mono;
    fallback = { mono: { regular: read(m.regular), bold: read(m.bold), italic: read(m.italic), boldItalic: read(m.boldItalic) }, wide: read(FALLBACK_FILES.wide) };
  }
  return fallback;
}
