// The exporters behind the script session's hand-off: sides, the anonymous copy
// and the three writers, loaded only when an export or print runs.
import type { ExportArgs, ExportRenderers } from './handoff';
import type { FallbackFontBytes, PdfFontBytes } from '../../pdf/render';
import { EXPORT_TOO_LARGE, MAX_EXPORT_BYTES } from './render';
import { platformGzip } from './platform-deflate';

async function defaultFonts(): Promise<PdfFontBytes> {
  return (await import('./fonts')).loadPdfFonts();
}

async function defaultFallback(): Promise<FallbackFontBytes> {
  return (await import('./fonts')).loadFallbackFonts();
}

/** The host takes at most 256 MiB; a larger file is refused before it is encoded. */
function withinLimit(bytes: Uint8Array): Uint8Array {
  if (bytes.length > MAX_EXPORT_BYTES) throw new Error(EXPORT_TOO_LARGE);
  return bytes;
}

export async function exportRenderers(
  fonts: () => Promise<PdfFontBytes> = defaultFonts,
  fallback: () => Promise<FallbackFontBytes> = defaultFallback,
): Promise<ExportRenderers> {
  // Each writer loads at its first export: a .docx or .odt never needs the PDF writer and its
  // font library, a PDF never needs the word-processor writer.
  let pdf: Promise<typeof import('../../pdf/render')> | null = null;
  const pdfWriter = () => {
    if (!pdf) {
      pdf = import('../../pdf/render');
      // A chunk that failed to load may load next time.
      pdf.catch(() => (pdf = null));
    }
    return pdf;
  };
  let wordproc: Promise<typeof import('../../wordproc')> | null = null;
  const wordprocWriter = () => {
    if (!wordproc) {
      wordproc = import('../../wordproc');
      wordproc.catch(() => (wordproc = null));
    }
    return wordproc;
  };
  const [sides, job, withheld] = await Promise.all([import('../../pdf/sides'), import('../../pdf/job'), import('../../pdf/withheld')]);
  const input = (a: ExportArgs) => ({
    doc: a.doc,
    spec: a.format,
    meta: a.meta,
    frontMatter: a.frontMatter,
    frontSheets: a.front,
    language: a.language,
    pages: a.pages,
    withhold: a.withhold,
  });
  return {
    sides: sides.sidesDoc,
    anonymousFrontMatter: sides.anonymousFrontMatter,
    anonymousMeta: (meta, fallbackTitle) => {
      const out = sides.anonymousMeta(meta, fallbackTitle);
      return { ...out, frontMatter: out.frontMatter ?? undefined };
    },
    identityOf: (frontMatter, author) => {
      const out = sides.identityOf(frontMatter);
      const a = author ? withheld.normalIdentity(author) : '';
      if (a.length >= 3 && !out.includes(a)) out.push(a);
      return out;
    },
    fileName: job.exportName,
    pdf: async (a) => withinLimit(await (await pdfWriter()).renderScriptPdf(input(a), fonts, fallback)),
    wordProcessor: async (type, a) => {
      const wp = await wordprocWriter();
      // The model is built before the faces load, so a refusal costs no fetch.
      const model = wp.buildDocument(input(a));
      const faces = await fonts();
      const bytes = await (type === 'docx' ? wp.writeDocx(model, faces, platformGzip) : wp.writeOdt(model, faces, platformGzip));
      const places = a.withhold?.length ? withheld.placesNaming(bytes, type, a.withhold) : [];
      if (places.length) throw new Error(withheld.stillNamesMessage(places));
      return withinLimit(bytes);
    },
  };
}
