export { ExportDialog, EXPORT_TYPE_LABEL, WORD_PROCESSOR_HINT, type ExportAction, type ExportOptions, type ExportRequest, type ExportWorkspace } from './ExportDialog';
export { useExportDialog } from '../shell/open-export';
export { exportRenderers } from '../export-engine/renderers';
