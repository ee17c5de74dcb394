// The exporters behind the script session's hand-off: sides, the anonymous copy
// and the three writers, loaded only when an export or print runs.
import type { ExportArgs, ExportRenderers } from '../script/export-handoff';
import type { PdfFontBytes } from '../../pdf/render';
import { EXPORT_TOO_LARGE, MAX_EXPORT_BYTES } from './render';

async function defaultFonts(): Promise<PdfFontBytes> {
  return (await import('./fonts')).loadPdfFonts();
}

/** The host takes at most 256 MiB; a larger file is refused before it is encoded. */
function withinLimit(bytes: Uint8Array): Uint8Array {
  if (bytes.length > MAX_EXPORT_BYTES) throw new Error(EXPORT_TOO_LARGE);
  return bytes;
}

export async function exportRenderers(fonts: () => Promise<PdfFontBytes> = defaultFonts): Promise<ExportRenderers> {
  const [pdf, sides, job, wp] = await Promise.all([
    import('../../pdf/render'),
    import('../../pdf/sides'),
    import('../../pdf/job'),
    import('../../wordproc'),
  ]);
  const input = (a: ExportArgs) => ({
    doc: a.doc,
    spec: a.format,
    meta: a.meta,
    frontMatter: a.frontMatter,
    frontSheets: a.front,
    language: a.language,
    pages: a.pages,
  });
  return {
    sides: sides.sidesDoc,
    anonymousFrontMatter: sides.anonymousFrontMatter,
    anonymousMeta: (meta, fallbackTitle) => {
      const out = sides.anonymousMeta(meta, fallbackTitle);
      return { ...out, frontMatter: out.frontMatter ?? undefined };
    },
    fileName: job.exportName,
    pdf: async (a) => withinLimit(await pdf.renderScriptPdf(input(a), fonts)),
    wordProcessor: async (type, a) => {
      // The model is built before the faces load, so a refusal costs no fetch.
      const model = wp.buildDocument(input(a));
      const faces = await fonts();
      return withinLimit(type === 'docx' ? wp.writeDocx(model, faces) : wp.writeOdt(model, faces));
    },
  };
}
