// What the export dialog and its panel both say: the kinds' names, the word processors' warning,
// and the two things a finished choice can do.
import type { ExportFileType } from '../../pdf/job';

export type ExportAction = 'export' | 'print';

export const EXPORT_TYPE_LABEL: Readonly<Record<ExportFileType, string>> = { pdf: 'PDF', docx: '.docx', odt: '.odt' };
export const WORD_PROCESSOR_HINT = 'A word processor sets its own page breaks, so they can differ from this preview.';
