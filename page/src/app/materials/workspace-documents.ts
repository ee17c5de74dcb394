// The open play's sheets and outline note as the workspace holds them: both stores over one
// document host, with the recovery copies of their unsaved words under owners of their own.
import type { CommandClient } from '../../storage/command-client';
import { samePath } from '../../storage/path-key';
import { BufferRecovery } from '../../storage/recovery-snapshots';
import type { TimerHost } from '../../storage/timers';
import type { BinderItem } from '../../workspace/binder-tree';
import { documentHost, type DocumentHostCells } from './document-host';
import { MaterialSessions } from './material-sessions';
import { OutlineSession } from './outline-session';

export interface WorkspaceDocumentCells extends Omit<DocumentHostCells, 'captureRecovery'> {
  client: Pick<CommandClient, 'versions' | 'recovery'>;
  timers: TimerHost;
  /** Makes the outline note: queued on the workspace's line, or at once from inside it. */
  makeOutlineNote(atOnce: boolean): Promise<BinderItem | null>;
  /** Where a sheet's file is when the store has no record of it. */
  pathFor(id: string): string | null;
}

export interface WorkspaceDocuments {
  readonly materials: MaterialSessions;
  readonly outline: OutlineSession;
  readonly recovery: BufferRecovery;
  /** The binder changed: sheets follow their rows, the outline note is read. */
  binderChanged(binder: readonly BinderItem[], forgetRemoved: boolean): Promise<void>;
  /** A change heard from outside; true when it was a sheet's or the note's. */
  onExternal(path: string, hash: string | null): boolean;
  unsafe(): { materials: boolean; outline: boolean };
  /** The open sheet or the note at that path holds unsaved words or waits on a choice. */
  holdsUnsaved(path: string): boolean;
  /** The open sheet or the note at that path takes what the workspace wrote under it. */
  adoptWrite(path: string, content: string, hash: string): void;
  /** Runs a workspace write to that path in the line of the sheet or note it belongs to. */
  inWriteLine<T>(path: string, job: () => Promise<T>): Promise<T>;
  /** The workspace's teardown, after the documents were settled. */
  reset(): Promise<void>;
}

export function createWorkspaceDocuments(cells: WorkspaceDocumentCells): WorkspaceDocuments {
  let recovery: BufferRecovery | null = null;
  const host = documentHost({ ...cells, captureRecovery: () => void recovery?.captureNow().catch(() => undefined) });
  const materials = new MaterialSessions(host);
  const outline = new OutlineSession({ ...host, makeNote: (atOnce) => cells.makeOutlineNote(atOnce) });
  recovery = new BufferRecovery(cells.client.recovery, () => [...materials.recoveryCopies(cells.pathFor), ...outline.recoveryCopies()], cells.timers);
  recovery.start();
  const isNote = (path: string) => {
    const note = outline.path();
    return note !== null && samePath(note, path);
  };
  return {
    materials,
    outline,
    recovery,
    async binderChanged(binder, forgetRemoved) {
      await materials.applyBinder(binder, forgetRemoved);
      await outline.binderChanged(binder);
    },
    onExternal: (path, hash) => materials.onExternal(path, hash) || outline.onExternal(path, hash),
    unsafe: () => ({ materials: materials.unsafe(), outline: outline.unsafe() }),
    holdsUnsaved(path) {
      const id = materials.idForMaterialPath(path);
      if (id !== null) return materials.materialUnsaved(id) || materials.hasGate(id);
      return isNote(path) && outline.unsafe();
    },
    adoptWrite(path, content, hash) {
      const id = materials.idForMaterialPath(path);
      if (id !== null) materials.adopt(id, content, hash);
      else outline.adoptWrite(path, content, hash);
    },
    inWriteLine(path, job) {
      if (materials.idForMaterialPath(path) !== null) return materials.inLine(job);
      return isNote(path) ? outline.inLine(job) : job();
    },
    async reset() {
      materials.reset();
      outline.reset();
      await recovery!.detach();
    },
  };
}
