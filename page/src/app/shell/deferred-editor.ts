// The deferred code a play's first page can draw: the editor and the window's reach into it, and
// what a pane or rail left open shows beside it. Loaded before the rest, which only opens on request.
export { PlayEditor } from '../../editor/surface';
export { surfaceEditor } from './window-editor';
export { Inspector } from '../inspector/Inspector';
export { RecoveryPanel } from '../changes/RecoveryPanel';
export { ChangesView, RedlineDocument, RedlineScript } from '../changes';
export { MaterialPane } from '../material-editor/MaterialPane';
export { OutlineNotesSection } from '../board/OutlineNotesSection';
export { CastSurface } from '../cast/CastSurface';
