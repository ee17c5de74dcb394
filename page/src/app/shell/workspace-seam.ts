// What the shell reads of the workspace record: the members of `Workspace` it draws and calls,
// under the record's own names. Until the workspace orchestrator lands, a stand-in fills it.
import type { EditorView } from 'prosemirror-view';
import type { FormatSpec } from '../../format/types';
import type { VaultPlay } from '../../workspace/discovery';
import type { QuitSettled } from '../quit';
import type { SaveProblem } from '../../storage/save-refusal';
import type { BlockType } from '../../fountain';

export type ShellMode = 'picker' | 'workspace';
export type ScriptView = 'editor' | 'corkboard' | 'outliner' | 'cast' | 'changes';
export type SaveStatus = 'idle' | 'dirty' | 'saving' | 'saved' | 'conflict' | 'unsaved';

export interface ShellBinderItem {
  id: string;
  type: 'script' | 'folder' | 'character' | 'document' | 'outline' | 'reference';
  path: string;
  title: string;
  children?: ShellBinderItem[];
}

export interface ShellSceneCard {
  id: string;
  ordinal: number;
  heading: string;
  synopsis?: string | null;
  act?: string | null;
}

/** The one mounted editor, as the shell and the menu bar reach it. */
export interface ShellEditor {
  readonly view: EditorView;
  focus(): void;
  hasFocus(): boolean;
  setElement(type: BlockType): void;
  toggleMark(mark: 'strong' | 'em' | 'underline'): void;
  lineBreak(): void;
  pageBreak(): void;
  undo(): void;
  redo(): void;
}

export interface ShellWorkspace {
  mode: ShellMode;
  booted: boolean;
  vaultRoot: string | null;
  plays: VaultPlay[];
  enterPlay(play: VaultPlay): void;
  backToVault(): void;
  openFolder(): void;
  playSettled: boolean;
  root: string | null;
  playId: string | null;
  playTitle: string;
  binder: ShellBinderItem[];
  readOnly: boolean;
  conflictCopies: string[];
  preserved: string[];
  error: string | SaveProblem | null;
  notice: string | null;
  dismissError(): void;
  dismissNotice(): void;
  scriptTitle: string;
  scriptPath: string | null;
  status: SaveStatus;
  gate: boolean;
  editable: boolean;
  recoveryOffer: { title: string } | null;
  discardOffer(): void;
  loadTheirs(): void;
  keepMine(): void;
  selectItem(item: ShellBinderItem): void;
  onSaveShortcut(): void;
  editor: ShellEditor | null;
  openFind(replace?: boolean): void;
  view: ScriptView;
  setView(view: ScriptView): void;
  cards: ShellSceneCard[];
  openScene(ordinal: number): void;
  caretScene: number | null;
  scenePages: ReadonlyMap<number, { first: number; count: number }>;
  format: FormatSpec;
  formatWarnings: string[];
  paginated: boolean;
  setPaginated(on: boolean): void;
  exporting: boolean;
  openMaterials: ReadonlyMap<string, { content: string }>;
  closeMaterial(id: string): void;
  settleForQuit(): Promise<QuitSettled>;
  /** The editor's host element, made once; the shell moves it between panes. */
  editorHost: HTMLElement;
}
