// What other programs do to the open folder: the watcher's subscriptions, revalidation, the play
// file taken up from disk, and the ports of the judge and the play's ledger of changes.
import { createSessionServices } from '../script/session-services';
import { findItem, flatten } from '../../workspace/binder-tree';
import { discoverPlays } from '../../workspace/discovery';
import { scriptDataFor, type Loaded, type PlayFile } from '../../workspace/play-file';
import { reconcileCards } from '../../workspace/scene-cards';
import { findByPath } from './helpers';
import { OutsideJudge } from '../outside/judge';
import { PlayChanges } from '../outside/play-changes';
import { mountOutside as subscribeOutside } from '../outside/subscriptions';
import { PLAY_UNREADABLE, takePlayFromDisk as takePlayFile } from '../outside/take-play';
import type { WorkspaceController } from './controller';

/** Subscribes the judge and the revalidation while the workspace is mounted. */
export function mountOutside(c: WorkspaceController, win: Window | null = typeof window === 'undefined' ? null : window): () => void {
  return subscribeOutside({
    ears: {
      onExternalChange: (cb) => c.client.onExternalChange(cb),
      onConflictCopy: (cb) => c.client.onConflictCopy(cb),
      onWatcherHealth: (cb) => c.client.watcherHealth.onState(cb),
    },
    judge: c.judge,
    revalidation: c.revalidation,
    root: () => c.st.root,
    onPlaysScreen: () => c.onPlaysScreen(),
    say: (text) => c.say(text),
    ...(c.deps.ownWrites ? { ownWrites: c.deps.ownWrites } : {}),
    store: c.client.playStore,
    win,
    doc: win?.document ?? null,
  });
}

/** Reads the files on screen again and hands what changed to the judge. */
export function revalidate(c: WorkspaceController): Promise<void> {
  return c.revalidation.run();
}

export function onPlaysScreen(c: WorkspaceController): boolean {
  return c.st.mode === 'picker' && c.st.open === null && c.st.root !== null;
}

export function pathsOnScreen(c: WorkspaceController): string[] {
  const paths = [c.session.openPath, c.st.open?.file ?? null, c.note.path(), ...(c.sheets.paths?.() ?? [])];
  return paths.filter((p): p is string => p !== null);
}

export function takePlayFromDisk(c: WorkspaceController, playPath: string): Promise<void> {
  return takePlayFile(
    {
      read: (rel) => c.vault.read(rel),
      held: () => c.st.open?.loaded ?? null,
      path: () => c.st.open?.file ?? null,
      hold: (loaded, readOnly) => c.holdPlayFromDisk(loaded, readOnly),
      unreadable: () => {
        c.set({ readOnly: true });
        c.session.readOnlyChanged();
        c.say(PLAY_UNREADABLE);
      },
    },
    playPath,
  );
}

export async function holdPlayFromDisk(c: WorkspaceController, loaded: Loaded<PlayFile>, readOnly: boolean): Promise<void> {
  const open = c.st.open;
  if (!open) return;
  open.loaded = loaded;
  const wasReadOnly = c.st.readOnly;
  c.set({ binder: loaded.data.binder, readOnly });
  if (wasReadOnly !== readOnly) c.session.readOnlyChanged();
  const id = c.st.scriptId;
  const doc = c.session.document;
  if (id !== null && doc !== null) {
    c.set({ cards: reconcileCards({ doc, prior: scriptDataFor(loaded.data, id) }).cards });
    // The speakers kept off the cast page are the new file's too; one let back on may join it.
    if (c.tools.followCastHidden()) c.tools.addNewSpeakers();
  }
  // Renamed or moved on another device: the script follows its row. A row that vanished is
  // left to the binder walk, which never drops unsaved words.
  const row = id === null ? null : findItem(loaded.data.binder, id)?.item;
  if (row && c.session.openPath !== null && row.path !== c.session.openPath) await c.followScript();
}

export function judgePort(c: WorkspaceController): ConstructorParameters<typeof OutsideJudge>[0] {
  return {
    read: (rel) => c.vault.read(rel),
    timers: c.timers,
    root: () => c.st.root,
    onPlaysScreen: () => c.onPlaysScreen(),
    generation: () => c.generation,
    changes: () => c.outside.changes,
    playFilePath: () => c.st.open?.file ?? null,
    scriptPath: () => c.session.openPath,
    otherPaths: () => [
      ...(c.note.path() ? [c.note.path()!] : []),
      ...(c.sheets.paths?.() ?? []),
      ...flatten(c.st.binder).map((i) => i.path),
    ],
    recorded: (entry) => c.outside.recorded(entry),
    takePlayFromDisk: (path) => c.takePlayFromDisk(path),
    sheets: () => c.sheets,
    outline: () => c.note,
    script: (hash, revalidated) => c.session.onOutsideChange(hash, { revalidated }),
    walkBinder: () => void c.reconcileNow(),
    materialsMoved: () => {
      // A folder's worth of events at once is one render.
      if (c.materialsTick++ !== c.materialsShown) return;
      queueMicrotask(() => {
        c.materialsShown = c.materialsTick;
        c.changed();
      });
    },
    listPlays: async (root) => {
      const plays = await discoverPlays(c.vault);
      if (c.onPlaysScreen() && c.st.root === root) c.set({ plays });
    },
    addConflictCopy: (relPath) => {
      if (!c.st.conflictCopies.includes(relPath)) c.set({ conflictCopies: [...c.st.conflictCopies, relPath] });
    },
  };
}

export function playChangesPort(c: WorkspaceController, keepVersion: ReturnType<typeof createSessionServices>['keepVersion']): ConstructorParameters<typeof PlayChanges>[0] {
  return {
    read: (rel) => c.vault.read(rel),
    write: (rel, content, expected) => c.vault.write(rel, content, expected),
    trash: (rel) => c.vault.trash(rel),
    generation: () => c.generation,
    playId: () => c.st.open?.id ?? null,
    scriptPath: () => c.session.openPath,
    scriptText: () => (c.session.document === null ? null : c.session.currentScriptText()),
    script: () => c.session,
    rowFor: (path) => findByPath(c.st.binder, path),
    keepVersion: (playId, rowId, reason, content, ext) => keepVersion(playId, rowId, reason, content, ext),
    preserved: (name) => c.set({ preserved: [...c.st.preserved, name] }),
    holdsUnsaved: (path) => c.documents.holdsUnsaved(path),
    adopt: (path, content, hash) => c.documents.adoptWrite(path, content, hash),
    inWriteLine: (path, job) => c.documents.inWriteLine(path, job),
    scopeLine: (job) => c.scopeLine(job),
    conflictCopies: () => c.st.conflictCopies,
    setConflictCopies: (paths) => c.set({ conflictCopies: paths }),
    say: (m) => c.say(m),
    notice: (t) => c.set({ notice: t }),
    refusedChange: (error, path) => c.refused.changeRefused(error, 'document', path),
    changed: () => c.changed(),
  };
}
