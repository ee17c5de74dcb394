// What the first screens do not draw, loaded apart, after them: the editor's part first
// (`deferred-editor`), then the sheets and dialogs opened on request: the opening pages, the
// play's language, Settings, the import, the format designer and the export dialog.
export * from './deferred-editor';
export { FrontMatterPanel } from '../play-sheets/FrontMatterPanel';
export { LanguageSheet } from '../play-sheets/LanguageSheet';
export { SettingsSheet } from '../settings/sheet/SettingsSheet';
export { SECTION_PANELS } from './settings-panels';
export { ImportPanel } from '../import/ImportPanel';
export { FormatDesignerHost } from '../formats/FormatsRoom';
export { ExportDialog } from '../export/ExportDialog';
