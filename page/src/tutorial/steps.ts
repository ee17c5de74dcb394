// What the guide does at each step: the place a step starts from when the writer goes to it, the
// step's result made in place (Show Me, and the Skip of a step later steps build on), and the
// Fixes the coach offers. Script edits go through the editor's view into the practice play only;
// the rest through the workspace's own operations, the ones the writer's clicks use.
import type { EditorState, Transaction } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { charactersPageText, type CharacterEntry, type FrontMatter } from '../fountain';
import { reconstruct, split } from '../materials';
import { undo } from '../editor/history';
import type { Fix } from './coach';
import { exportFactsNow, tutorialActions } from './export-facts';
import { EXAMPLE, type Lesson, type Step, type Task } from './lessons';
import {
  cueFixTr,
  emphasisTr,
  endLineTr,
  exchangeTr,
  lineBreakTr,
  nameTr,
  pageBreakAtEndTr,
  retypeTr,
  speakTr,
  speechTr,
} from './perform';

export const NOT_OPEN = 'The practice is no longer open. Your play has not been changed.';
export const STILL_OPENING = 'The practice is still opening. Try again when the page is ready.';
export const OPEN_DOCUMENT_FIRST = 'Open the practice document and try again.';
export const CHARACTERS_NOTE = '*Two old friends, one early morning.*';

export type Shown = { kind: 'script' } | { kind: 'corkboard' } | { kind: 'outliner' } | { kind: 'cast' } | { kind: 'material'; id: string };

/** What a step reaches of the workspace; the record the shell holds has all of it. */
export interface StepWorkspace {
  cards: readonly { anchor: { ordinal: number } }[];
  frontMatter: FrontMatter | null;
  openScriptKey: string | null;
  format: { id: string };
  onSaveShortcut(): Promise<void>;
  setFormat(id: string): Promise<void>;
  addScene(title?: string): Promise<void>;
  editSynopsis(ordinal: number, text: string): Promise<boolean>;
  reorderScene(from: number, to: number): Promise<boolean>;
  patchFrontMatter(patch: Partial<FrontMatter>, forScript: string): boolean;
  saveCharacters(entries: CharacterEntry[]): boolean;
  createMaterial(parentId: string | null, type: string, title: string): Promise<void>;
  renameTo(id: string, title: string): Promise<void>;
  sheets: {
    saveMaterial(id: string, fullContent: string, base?: string): Promise<boolean>;
    editMaterialTags(id: string, edit: (tags: string[]) => string[]): Promise<boolean>;
  };
}

export interface StepPort {
  ws(): StepWorkspace;
  view(): EditorView | null;
  /** The practice is still the open play. */
  inPractice(): boolean;
  show(s: Shown): void;
  revealBinder(): void;
  openExport(): void;
  closeDialogs(): void;
  /** The open document of the focused pane, when it is a document. */
  material(): { id: string; content: string } | null;
  /** The document ids of the binder, depth first. */
  documents(): string[];
  /** The newest practice document shown in the focused pane, made "Untitled" when there is none. */
  openDocument(): Promise<void>;
  formats(): readonly { id: string }[];
  /** Waits for `test` (15 s), throwing the still-opening sentence past it. */
  until(test: () => boolean): Promise<void>;
}

/** Dispatches a guide's edit, only into the open practice play and only when it applies. */
export function dispatch(port: StepPort, make: (state: EditorState) => Transaction | null): void {
  if (!port.inPractice()) throw NOT_OPEN;
  const view = port.view();
  // A read-only practice (another version wrote it) waits behind its gate, untouched.
  if (!view || !view.editable) return;
  const tr = make(view.state);
  if (!tr) return;
  view.dispatch(tr.scrollIntoView());
}

const spokenSomewhere = (state: EditorState) => {
  let found = false;
  state.doc.forEach((n) => (found ||= n.type.name === 'dialogue' && /\S/u.test(n.textContent)));
  return found;
};

const endsWithOpenSpeech = (state: EditorState) => {
  const doc = state.doc;
  const n = doc.childCount;
  if (n < 2) return false;
  const last = doc.child(n - 1);
  const before = doc.child(n - 2);
  return last.type.name === 'dialogue' && last.content.size === 0 && before.type.name === 'character' && /\S/u.test(before.textContent);
};

const scriptShown = (port: StepPort) => port.show({ kind: 'script' });

async function openExportSheet(port: StepPort): Promise<void> {
  if (exportFactsNow().open) return;
  port.openExport();
  await port.until(() => exportFactsNow().open);
}

/** Gets the place ready for a step the writer goes to. */
export async function setup(port: StepPort, lesson: Lesson, step: Step): Promise<void> {
  if (step.area !== 'export') port.closeDialogs();
  if (lesson.needsExchange) {
    const view = port.view();
    if (view && !spokenSomewhere(view.state)) dispatch(port, exchangeTr);
  }
  const speaker = (name: string) => dispatch(port, (s) => (endsWithOpenSpeech(s) ? speechTr(s) : nameTr(s, name)));
  switch (step.id) {
    case 'speaker':
    case 'speaker-two':
      scriptShown(port);
      return dispatch(port, (s) => endLineTr(s));
    case 'line':
      scriptShown(port);
      return speaker(EXAMPLE.first);
    case 'reply':
      scriptShown(port);
      return speaker(EXAMPLE.second);
    case 'board':
    case 'outline':
    case 'cast':
      return;
    case 'scene':
    case 'summary':
      return port.show({ kind: 'corkboard' });
    case 'move-scene': {
      port.show({ kind: 'corkboard' });
      const had = port.ws().cards.length;
      if (had < 2) {
        await port.ws().addScene();
        await port.until(() => port.ws().cards.length > had);
      }
      return;
    }
    case 'characters-page':
    case 'add-character':
      return port.show({ kind: 'cast' });
    case 'document':
      port.revealBinder();
      return scriptShown(port);
    case 'note':
    case 'tags':
    case 'rename':
      return port.openDocument();
    case 'export-range':
    case 'export-opening':
    case 'export-preview':
      scriptShown(port);
      return openExportSheet(port);
    default:
      return scriptShown(port);
  }
}

const byOrdinal = (ws: StepWorkspace) => [...ws.cards].sort((a, b) => a.anchor.ordinal - b.anchor.ordinal);

function openDocumentNow(port: StepPort): { id: string; content: string } {
  const m = port.material();
  if (!m) throw OPEN_DOCUMENT_FIRST;
  return m;
}

/** Makes the step's result in place: Show Me, and the Skip of a step that carries. */
export async function perform(port: StepPort, task: Task): Promise<void> {
  const ws = port.ws();
  switch (task) {
    case 'speaker':
      return dispatch(port, (s) => nameTr(s, EXAMPLE.first));
    case 'line':
      return dispatch(port, (s) => speakTr(s, EXAMPLE.line, true));
    case 'speaker-two':
      return dispatch(port, (s) => nameTr(s, EXAMPLE.second));
    case 'reply':
      return dispatch(port, (s) => speakTr(s, EXAMPLE.reply, false));
    case 'saved':
      if (!port.inPractice()) throw NOT_OPEN;
      return ws.onSaveShortcut();
    case 'emphasis':
      return dispatch(port, emphasisTr);
    case 'line-break':
      return dispatch(port, lineBreakTr);
    case 'page-break':
      return dispatch(port, pageBreakAtEndTr);
    case 'format': {
      const other = port.formats().find((f) => f.id !== ws.format.id);
      if (other) await ws.setFormat(other.id);
      return;
    }
    case 'board':
      return port.show({ kind: 'corkboard' });
    case 'outline':
      return port.show({ kind: 'outliner' });
    case 'cast':
      return port.show({ kind: 'cast' });
    case 'scene': {
      const had = ws.cards.length;
      await ws.addScene();
      return port.until(() => port.ws().cards.length > had);
    }
    case 'summary': {
      const last = byOrdinal(ws).at(-1);
      if (last) await ws.editSynopsis(last.anchor.ordinal, EXAMPLE.summary);
      return;
    }
    case 'move-scene': {
      const cards = byOrdinal(ws);
      if (cards.length < 2) return;
      await ws.reorderScene(cards.at(-1)!.anchor.ordinal, cards.at(-2)!.anchor.ordinal);
      return;
    }
    case 'characters-page': {
      const front = ws.frontMatter;
      const key = ws.openScriptKey;
      if (!front || !key) return;
      const page = (front.charactersPage ?? '') === '' ? charactersPageText(front.characters ?? []) : front.charactersPage!;
      ws.patchFrontMatter({ charactersPage: `${page.replace(/\s+$/u, '')}\n\n${CHARACTERS_NOTE}\n` }, key);
      return;
    }
    case 'add-character':
      ws.saveCharacters([...(ws.frontMatter?.characters ?? []), { name: EXAMPLE.character }]);
      return;
    case 'opening-notes': {
      const key = ws.openScriptKey;
      if (key) ws.patchFrontMatter({ openingNotes: EXAMPLE.notes }, key);
      return;
    }
    case 'document': {
      const had = port.documents().length;
      await ws.createMaterial(null, 'document', 'Untitled');
      return port.until(() => port.documents().length > had);
    }
    case 'note': {
      const m = openDocumentNow(port);
      const parts = split(m.content);
      const body = /\S/u.test(parts.body) ? `${parts.body.replace(/\s+$/u, '')}\n\n${EXAMPLE.note}\n` : `${EXAMPLE.note}\n`;
      await ws.sheets.saveMaterial(m.id, reconstruct(parts.header, body), m.content);
      return;
    }
    case 'tags': {
      const m = openDocumentNow(port);
      await ws.sheets.editMaterialTags(m.id, (tags) => (tags.includes(EXAMPLE.tag) ? tags : [...tags, EXAMPLE.tag]));
      return;
    }
    case 'rename': {
      const m = openDocumentNow(port);
      await ws.renameTo(m.id, EXAMPLE.name);
      return;
    }
    case 'export':
      port.openExport();
      return;
    case 'export-range':
    case 'export-opening':
    case 'export-preview': {
      await openExportSheet(port);
      await port.until(() => tutorialActions.has(task));
      tutorialActions.get(task)!();
      return;
    }
  }
}

const caretBlock = (view: EditorView | null): number => {
  if (!view) return 0;
  const head = view.state.selection.$head;
  return head.depth >= 1 ? head.index(0) : 0;
};

/** The Fix a cue offered. */
export function fix(port: StepPort, f: Fix): void {
  switch (f.id) {
    case 'cue':
      if (f.index !== undefined) dispatch(port, (s) => cueFixTr(s, f.index!));
      return;
    case 'character': {
      const at = caretBlock(port.view());
      return dispatch(port, (s) => retypeTr(s, at, 'character'));
    }
    case 'dialogue':
      return dispatch(port, (s) => (f.index !== undefined ? retypeTr(s, f.index, 'dialogue') : null) ?? speechTr(s));
    case 'undo': {
      if (!port.inPractice()) throw NOT_OPEN;
      const view = port.view();
      if (view?.editable) undo(view.state, view.dispatch);
      return;
    }
  }
}

export const exportOpen = (): boolean => exportFactsNow().open;
