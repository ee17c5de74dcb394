// The workspace's side of the open script: the port its session is made with, the play file it
// shares, opening and forgetting a script, and the Appearances refresh the script asks for.
import { createSessionServices } from '../script/session-services';
import type { PlayFileCell } from '../script/script-cards';
import { findItem, titleOf, type BinderItem } from '../../workspace/binder-tree';
import { computeAppearances, syncAppearances } from '../../workspace/cast';
import { APPEARANCES_DEBOUNCE_MS, scheduleThrottled } from './helpers';
import type { WorkspaceController } from './controller';
import type { OwnWriteGuard } from '../saving/scope';

export function scriptPort(c: WorkspaceController): Parameters<ReturnType<typeof createSessionServices>['scriptSession']>[0] {
  return {
    refused: c.refused,
    playId: () => c.st.open?.id ?? null,
    playFolder: () => c.st.open?.dir ?? '',
    readOnly: () => c.st.readOnly,
    generation: () => c.generation,
    closing: () => c.closing,
    lookup: (id) => {
      const item = findItem(c.st.binder, id)?.item;
      return item ? { id, path: item.path, title: titleOf(item), type: item.type } : null;
    },
    say: (m) => {
      if (m !== null) c.say(m);
    },
    notice: (t) => c.set({ notice: t }),
    changed: () => c.changed(),
    statusChanged: () => c.statusChanged(),
    judge: (change) => void c.judge.handleExternalChange(change),
    baseline: (path, content) => void c.outside.changes?.writeBaseline(path, content),
    cards: { show: (cards) => c.set({ cards }) },
    playFile: c.playFileCell,
    practising: () => c.st.practicing,
    ...(c.deps.editorReady ? { editorReady: c.deps.editorReady } : {}),
  };
}

export function makePlayFileCell(c: WorkspaceController): PlayFileCell {
  return {
    held: () => c.st.open?.loaded ?? null,
    path: () => c.st.open?.file ?? null,
    hold: (loaded) => {
      if (c.st.open) c.st.open.loaded = loaded;
    },
    reread: async () => {
      const open = c.st.open;
      if (open) await c.takePlayFromDisk(open.file);
    },
    showBinder: (binder) => c.set({ binder }),
    markReadOnly: () => {
      c.set({ readOnly: true });
      c.session.readOnlyChanged();
    },
  };
}

export async function openScriptItem(c: WorkspaceController, item: BinderItem, early?: Promise<{ content: string; hash: string }>): Promise<void> {
  if (item.type !== 'script' || c.closing) return;
  c.set({ activeId: item.id });
  await c.session.openScript({ id: item.id, path: item.path, title: titleOf(item), type: item.type }, early);
  if (c.session.openPath !== null && c.session.activeScriptId === item.id) c.set({ scriptId: item.id, scriptTitle: titleOf(item) });
}

export function forgetScript(c: WorkspaceController): void {
  c.session.clear();
  c.session.currentEditor?.load({ type: 'doc', content: [] });
  c.set({ scriptId: null, scriptTitle: '', cards: [] });
}

/** The character sheets' Appearances follow the script, at most once per throttle interval. */
export function askForAppearances(c: WorkspaceController): void {
  const st = c.st;
  if (st.mode !== 'workspace' || st.readOnly || !st.open) return;
  // The materials' tick too: a sheet that arrived or moved on disk may be a speaker's.
  if (c.lastCast.binder === st.binder && c.lastCast.cards === st.cards && c.lastCast.materials === c.materialsShown) return;
  c.lastCast = { binder: st.binder, cards: st.cards, materials: c.materialsShown };
  const playId = st.open.id;
  scheduleThrottled(c.appearancesCell, APPEARANCES_DEBOUNCE_MS, () => {
    // On the scope line, so that no sheet is written after its play has closed.
    void c.scopeLine(async () => {
      const doc = c.session.document;
      if (c.st.open?.id !== playId || c.st.readOnly || c.st.mode !== 'workspace' || !doc) return;
      const appearances = computeAppearances(doc, c.st.cards);
      const binder = c.st.binder;
      // In the sheets' line: a sheet the writer has open with unsaved words is left as it is.
      const sync = (guard?: OwnWriteGuard) => syncAppearances(c.vault, { binder, appearances, ...(guard ? { skip: guard.skip, onWrote: guard.wrote } : {}) });
      await (c.sheets.ownWrites ? c.sheets.ownWrites(sync) : sync());
    });
  });
}

/** The window went to the back or is unloading: what autosave holds lands now. */
export function windowBlur(c: WorkspaceController): void {
  c.session.onBlur();
}

/** The window came to the front: refused saves are tried again. */
export function windowFocus(c: WorkspaceController): void {
  c.session.onFocus();
}
