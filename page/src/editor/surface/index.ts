// The play editor's surface for the shell's panes and the script session: give it the document,
// take its edits; it never calls the host.
export { PlayEditor, type PlayEditorProps } from './PlayEditor';
export { ElementBar, FITS, type ElementBarProps } from './ElementBar';
export { FindBar } from './FindBar';
export { FirstRunCard } from './FirstRunCard';
export { RunningTimeStrip, type StripCard } from './RunningTimeStrip';
export { elementLabel } from './labels';
export { useCaretScene, useVisibleScene } from './visible-scene';
export { editCount, useSurfaceValue } from './editor-state';
export { scriptToOpen } from './memory';
