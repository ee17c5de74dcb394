// What the script session asks of the play editor. The editor surface implements it over its view;
// tests hand in a stand-in that holds a document.
import type { BlockType, Doc, FrontMatter } from '../../fountain';
import type { DocLayout, LayoutMeta } from '../../layout';
import type { CaretEditor } from './restore-caret';

/** The play's title page and header details: a load that carries them lays the new play out once. */
export interface PageSetting {
  meta: LayoutMeta;
  frontMatter: FrontMatter | null;
}

export interface ScriptEditor extends CaretEditor {
  /** Replaces the whole content outside the undo history, then empties the history; answers the document read back. */
  load(doc: Doc, pages?: PageSetting): Doc;
  /** The editor's document, the whole play: made for the asking while a long load's rest is still out. */
  document(): unknown;
  /** The caret's position, or none while the editor has no selection. */
  caret(): number | null;
  /** Told of every selection change with the caret's position; answers the unsubscribe. */
  onSelectionChange(listener: (position: number) => void): () => void;
  setEditable(on: boolean): void;
  /** Replaces only what differs from the document, as one change outside the undo history; answers the document read back. */
  rebase?(doc: Doc): Doc;
  /** Top-level blocks with their start positions, in order. */
  blocks(): { type: string; pos: number }[];
  /** The page view's last layout, of the words as they were at its last quiet spell; null before the first. */
  pageLayout?(): DocLayout | null;
  /** Focuses the editor now and puts the caret at the position (inside the block that starts there when `inside`). */
  focusAt(pos: number, inside?: boolean): void;
  /** Whether a node still starts at the position. */
  hasNodeAt(pos: number): boolean;
  /** A comment's jump target: the end of its highlighted words, its block, or the nearest visible block. */
  commentTarget?(pos: number): number | null;
  focusComment?(pos: number): void;
  openFind?(replace: boolean): void;
}

/** The editor as the window's menus and keys reach it: its commands besides the session's needs. */
export interface WindowEditor extends ScriptEditor {
  focus(): void;
  hasFocus(): boolean;
  setElement(type: BlockType): void;
  toggleMark(mark: 'strong' | 'em' | 'underline'): void;
  lineBreak(): void;
  pageBreak(): void;
  /** Selects the next misspelled word and opens its suggestions. */
  nextMisspelling(): void;
  /** Comments on the selection, or answers the conversation the caret is in. */
  comment(): void;
  undo(): void;
  redo(): void;
}

export function isWindowEditor(editor: ScriptEditor | null): editor is WindowEditor {
  return editor !== null && typeof (editor as Partial<WindowEditor>).setElement === 'function';
}
