// What the first screens do not draw: the editor and the window's reach into it, the inspector,
// the Changes view, the surfaces that hold a notes editor, the format designer, the export
// dialog and the sheets opened on request. Loaded apart, after them.
export { PlayEditor } from '../../editor/surface';
export { surfaceEditor } from './window-editor';
export { Inspector } from '../inspector/Inspector';
export { RecoveryPanel } from '../changes/RecoveryPanel';
export { FrontMatterPanel } from '../play-sheets/FrontMatterPanel';
export { LanguageSheet } from '../play-sheets/LanguageSheet';
export { SettingsSheet } from '../settings/sheet/SettingsSheet';
export { SECTION_PANELS } from './settings-panels';
export { ChangesView, RedlineDocument, RedlineScript } from '../changes';
export { ImportPanel } from '../import/ImportPanel';
export { MaterialPane } from '../material-editor/MaterialPane';
export { OutlineNotesSection } from '../board/OutlineNotesSection';
export { CastSurface } from '../cast/CastSurface';
export { FormatDesignerHost } from '../formats/FormatsRoom';
export { ExportDialog } from '../export/ExportDialog';
