// What the native menu's ids do. The menu bar is a second road to the same commands as the
// keys, never a second implementation: the page alone gives an id its meaning.
import type { BlockType } from '../../../fountain';
import { BLOCK_TYPES } from '../../../fountain';
import { menuMoveUndo } from '../../board/move-undo';
import type { WindowEditor } from '../../script/script-editor';

const MARKS = new Set(['strong', 'em', 'underline']);

/** The ids the editor answers itself; false when the id is not the editor's or there is no editor. */
export function handleEditorAction(editor: WindowEditor | null, id: string): boolean {
  if (!editor) return false;
  if (id.startsWith('el-')) {
    const type = id.slice(3);
    if (!(BLOCK_TYPES as readonly string[]).includes(type)) return false;
    editor.setElement(type as BlockType);
    return true;
  }
  if (id.startsWith('mark-')) {
    const mark = id.slice(5);
    if (!MARKS.has(mark)) return false;
    editor.toggleMark(mark as 'strong' | 'em' | 'underline');
    return true;
  }
  if (id === 'line-break') editor.lineBreak();
  else if (id === 'page-break') editor.pageBreak();
  else if (id === 'spelling-next') editor.nextMisspelling();
  else if (id === 'comment') editor.comment();
  else return false;
  return true;
}

/**
 * Edit › Undo and Redo: the editor's own history when it has the keyboard, the Board's or the
 * Outline's moves when the keyboard is on one, else the focused field's.
 */
export function runUndoRedo(editor: WindowEditor | null, id: 'undo' | 'redo', doc?: Document): void {
  if (editor?.hasFocus()) {
    if (id === 'undo') editor.undo();
    else editor.redo();
    return;
  }
  if (menuMoveUndo(id, doc)) return;
  (doc ?? document).execCommand(id);
}

/** Whether an id may act while a menu, sheet or alert is up. */
export function allowWhileLayer(id: string, shortcutsShowing: boolean): boolean {
  return (id === 'shortcuts' && shortcutsShowing) || id === 'copy-diagnostics' || id === 'report-problem';
}
