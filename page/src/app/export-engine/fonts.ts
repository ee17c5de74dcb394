// The four Courier Prime faces, among the page's assets and fetched only when an export runs.
import boldItalicUrl from '@expo-google-fonts/courier-prime/700Bold_Italic/CourierPrime_700Bold_Italic.ttf?url';
import boldUrl from '@expo-google-fonts/courier-prime/700Bold/CourierPrime_700Bold.ttf?url';
import italicUrl from '@expo-google-fonts/courier-prime/400Regular_Italic/CourierPrime_400Regular_Italic.ttf?url';
import regularUrl from '@expo-google-fonts/courier-prime/400Regular/CourierPrime_400Regular.ttf?url';
import monoBoldItalicUrl from '@system-fonts/freefont/FreeMonoBoldOblique.ttf?url';
import monoBoldUrl from '@system-fonts/freefont/FreeMonoBold.ttf?url';
import monoItalicUrl from '@system-fonts/freefont/FreeMonoOblique.ttf?url';
import monoRegularUrl from '@system-fonts/freefont/FreeMono.ttf?url';
import wideUrl from '@system-fonts/droid/DroidSansFallbackFull.ttf?url';
import type { FallbackFontBytes, PdfFontBytes } from '../../pdf/render';

export const FACE_URLS = { regular: regularUrl, bold: boldUrl, italic: italicUrl, boldItalic: boldItalicUrl } as const;

async function face(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`could not load embedded font ${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

let loading: Promise<PdfFontBytes> | null = null;

export function loadPdfFonts(): Promise<PdfFontBytes> {
  if (!loading) {
    loading = Promise.all([face(FACE_URLS.regular), face(FACE_URLS.bold), face(FACE_URLS.italic), face(FACE_URLS.boldItalic)]).then(
      ([regular, bold, italic, boldItalic]) => ({ regular, bold, italic, boldItalic }),
    );
    // A failed fetch may succeed next time.
    loading.catch(() => (loading = null));
  }
  return loading;
}

// What Courier Prime lacks: GNU FreeMono in the same four styles (GPL with the font exception, so a
// document may carry it), and Droid Sans Fallback (Apache 2.0) for the East Asian scripts. Fetched
// only by an export whose play holds such letters.
export const FALLBACK_URLS = {
  mono: { regular: monoRegularUrl, bold: monoBoldUrl, italic: monoItalicUrl, boldItalic: monoBoldItalicUrl },
  wide: wideUrl,
} as const;

let loadingFallback: Promise<FallbackFontBytes> | null = null;

export function loadFallbackFonts(): Promise<FallbackFontBytes> {
  if (!loadingFallback) {
    const m = FALLBACK_URLS.mono;
    loadingFallback = Promise.all([face(m.regular), face(m.bold), face(m.italic), face(m.boldItalic), face(FALLBACK_URLS.wide)]).then(
      ([regular, bold, italic, boldItalic, wide]) => ({ mono: { regular, bold, italic, boldItalic }, wide }),
    );
    loadingFallback.catch(() => (loadingFallback = null));
  }
  return loadingFallback;
}
