// Puts the caret back where the writer left a script, twice: at once, and again once the shell's
// scroll reset and the page relayout of the open have passed. Never over a click or a keystroke.
import type { TimerHost } from '../../storage/timers';

export const CARET_SETTLE_MS = 180;
export const LAYOUT_PATIENCE_MS = 1000;
const LAYOUT_POLL_MS = 50;

export interface CaretEditor {
  /** Stands for the loaded document, as `selection` for the selection: a change means the writer acted. Reading it makes nothing a long load has yet to put in. */
  identity(): unknown;
  selection(): unknown;
  docSize(): number;
  /** Sets the caret outside the undo history; false for a position the document cannot hold. */
  setCaret(pos: number): boolean;
  /** Takes focus only when nothing else has it. */
  focusIfFree(): void;
  /** Scrolls the position (none: the current caret) to the centre. */
  scrollToCentre(pos: number | null): void;
  layoutPending(): boolean;
}

export interface CaretDeps {
  editor(): CaretEditor | null;
  generation(): number;
  openPath(): string | null;
  remembered(path: string): number | null;
  timers: TimerHost;
}

export function restoreCaret(deps: CaretDeps, path: string, settled: () => void): void {
  const editor = deps.editor();
  if (!editor) {
    settled();
    return;
  }
  const known = deps.remembered(path);
  const size = editor.docSize();
  const pos = known !== null && known >= 0 && known <= size ? known : null;
  const generation = deps.generation();
  let doc = editor.identity();
  let selection = editor.selection();
  const unchanged = () =>
    deps.editor() === editor &&
    deps.generation() === generation &&
    deps.openPath() === path &&
    editor.identity() === doc &&
    editor.selection() === selection;

  const place = (moveCaret: boolean) => {
    if (!unchanged()) return;
    // An invalid position is ignored: the writer stays at the top.
    if (moveCaret && pos !== null && editor.setCaret(pos)) {
      doc = editor.identity();
      selection = editor.selection();
    }
    editor.focusIfFree();
    editor.scrollToCentre(pos);
  };

  if (pos !== null) place(true);
  deps.timers.set(() => {
    if (deps.openPath() !== path) {
      settled();
      return;
    }
    const started = deps.timers.now();
    const waitForLayout = () => {
      if (editor.layoutPending() && deps.timers.now() - started < LAYOUT_PATIENCE_MS) {
        deps.timers.set(waitForLayout, LAYOUT_POLL_MS);
        return;
      }
      place(false);
      settled();
    };
    waitForLayout();
  }, CARET_SETTLE_MS);
}
