// The Changes surface and what the shell hands it: the history's source and the page drawers of a
// comparison.
export { ChangesView, type ChangesViewProps } from './ChangesView';
export type { HistoryActions, HistorySource } from './ChangeDetail';
export { RedlineScript, NO_SCRIPT_LINE_CHANGED, OPENING_PAGES_CHANGED } from './RedlineScript';
export { Comparison, DiffLines, RedlineDocument, RedlineText, type PageDrawer } from './redline-views';
export { ChangeStatus, useChangeStatus, type StatusSink } from './change-status';
