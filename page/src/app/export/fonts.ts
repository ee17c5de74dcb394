// The four Courier Prime faces, among the page's assets and fetched only when an export runs.
import boldItalicUrl from '@expo-google-fonts/courier-prime/700Bold_Italic/CourierPrime_700Bold_Italic.ttf?url';
import boldUrl from '@expo-google-fonts/courier-prime/700Bold/CourierPrime_700Bold.ttf?url';
import italicUrl from '@expo-google-fonts/courier-prime/400Regular_Italic/CourierPrime_400Regular_Italic.ttf?url';
import regularUrl from '@expo-google-fonts/courier-prime/400Regular/CourierPrime_400Regular.ttf?url';
import type { PdfFontBytes } from '../../pdf/render';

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
