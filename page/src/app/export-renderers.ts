// The exporters behind the session's hand-off; the writers and the faces load only when an
// export or a print runs.
import type { ExportArgs, ExportRenderers } from './export-handoff';

export async function loadExportRenderers(): Promise<ExportRenderers> {
  const [sides, plan, render, wp, fonts] = await Promise.all([
    import('../pdf/sides'),
    import('../pdf/plan'),
    import('../pdf/render'),
    import('../wordproc'),
    import('./export/fonts'),
  ]);
  const input = (a: ExportArgs) => ({ doc: a.doc, spec: a.format, meta: a.meta, frontMatter: a.frontMatter, frontSheets: a.front, language: a.language, pages: a.pages });
  return {
    sides: (doc, name) => sides.sidesDoc(doc, name),
    anonymousFrontMatter: (fm, title) => sides.anonymousFrontMatter(fm, title),
    anonymousMeta: (meta, title) => sides.anonymousMeta(meta, title),
    pageRangeLabel: (pages) => plan.pageRangeLabel(pages),
    pdf: (a) => render.renderScriptPdf(input(a), () => fonts.loadPdfFonts()),
    async wordProcessor(type, a) {
      // The model is built before the faces load, so a refusal costs no fetch.
      const doc = wp.buildDocument(input(a));
      const faces = await fonts.loadPdfFonts();
      return type === 'docx' ? wp.writeDocx(doc, faces) : wp.writeOdt(doc, faces);
    },
  };
}
