// The Changes surface and what the workspace and the shell hand it: the play's Changes store,
// the recording of an outside change, and the page drawers of a comparison.
export { ChangesView, type ChangesViewProps } from './ChangesView';
export type { HistoryActions, HistorySource } from './ChangeDetail';
export { baselineName, inTurn, openChanges, recordOutsideChange, type StoreIo } from '../outside/changes-store';
export { RedlineScript, NO_SCRIPT_LINE_CHANGED, OPENING_PAGES_CHANGED } from './RedlineScript';
export { Comparison, DiffLines, RedlineDocument, RedlineText, type PageDrawer } from './redline-views';
export { ChangeStatus, useChangeStatus, type StatusSink } from './change-status';
