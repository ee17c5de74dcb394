// The export entry: a job as the dialog chose it, to the file's bytes and the
// name it is offered under, and on to the host. The writers and the faces load
// only here, when an export or print runs.
import type { ExportJob, ExportPlan } from '../../pdf/job';
import type { PdfFontBytes } from '../../pdf/render';

export const MAX_EXPORT_BYTES = 268_435_456;
export const EXPORT_TOO_LARGE = 'the export is too large (maximum 256 MB)';

export interface RenderedExport {
  plan: ExportPlan;
  bytes: Uint8Array;
}

export interface Exporter {
  saveFile(suggestedName: string, bytes: Uint8Array, type?: 'pdf' | 'docx' | 'odt'): Promise<string | null>;
  print(jobTitle: string, bytes: Uint8Array): Promise<void>;
}

async function defaultFonts(): Promise<PdfFontBytes> {
  return (await import('./fonts')).loadPdfFonts();
}

export async function renderExport(job: ExportJob, fonts: () => Promise<PdfFontBytes> = defaultFonts): Promise<RenderedExport> {
  const { planExport } = await import('../../pdf/job');
  const plan = planExport(job);
  if (plan.type === 'pdf') {
    const { renderScriptPdf } = await import('../../pdf/render');
    return { plan, bytes: await renderScriptPdf(plan.args, fonts) };
  }
  const wp = await import('../../wordproc');
  // The model is built before the faces load, so a refusal costs no fetch.
  const doc = wp.buildDocument(plan.args);
  const faces = await fonts();
  return { plan, bytes: plan.type === 'docx' ? wp.writeDocx(doc, faces) : wp.writeOdt(doc, faces) };
}

/**
 * Renders and hands the bytes to the host: the saved path, or null when the
 * writer cancelled; null once a print has been handed over.
 */
export async function runExport(exporter: Exporter, job: ExportJob, fonts?: () => Promise<PdfFontBytes>): Promise<string | null> {
  const { plan, bytes } = await renderExport(job, fonts);
  // The host takes at most this much; a larger file is refused before it is encoded.
  if (bytes.length > MAX_EXPORT_BYTES) throw new Error(EXPORT_TOO_LARGE);
  if (plan.printing) {
    await exporter.print(plan.name, bytes);
    return null;
  }
  return exporter.saveFile(plan.suggestedName, bytes, plan.type);
}

/** The words a failed export is reported in. */
export function exportFailure(job: Pick<ExportJob, 'to' | 'type'>, error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  if (job.to === 'print') return `Printing failed: ${text}`;
  if (job.type === 'docx') return `.docx export failed: ${text}`;
  if (job.type === 'odt') return `.odt export failed: ${text}`;
  return `PDF export failed: ${text}`;
}
