// The binder's operations on disk, one at a time under the scope line: creating, moving, renaming,
// trashing, selecting, and the reconciliation of the binder with the folder.
import { errorText } from '../../storage/error-text';
import * as ops from '../../workspace/binder-ops';
import { findItem, flatten, titleOf, type BinderItem } from '../../workspace/binder-tree';
import { scriptDataFor } from '../../workspace/play-file';
import { plansNothing, reconcileBinder } from '../../workspace/reconcile';
import { holdsItem } from './helpers';
import type { TrashResult } from './types';
import type { WorkspaceController } from './controller';
import { holdsTextOnly, quoted } from './live';

export function context(c: WorkspaceController): ops.BinderContext | null {
  const open = c.st.open;
  if (!open || c.st.readOnly) return null;
  return { playPath: open.file, play: open.loaded.data, hash: open.loaded.hash };
}

/** Runs one operation now; only from inside the scope line. */
export async function binderOpNow(c: WorkspaceController, operation: (vault: ops.BinderVault, ctx: ops.BinderContext) => Promise<ops.ApplyResult>, affects?: { id: string; deletes?: boolean }): Promise<ops.ApplyResult | null> {
  if (!c.context()) return null;
  const scriptId = c.st.scriptId;
  const touchesScript = affects && scriptId !== null && holdsItem(c.st.binder, affects.id, scriptId);
  if (touchesScript && affects.deletes) {
    const s = await c.session.settleOpenScript();
    if (!s.safe) {
      c.say(
        s.why === 'still-changing'
          ? `${quoted(s.title)} was still changing, so nothing was moved to ${c.theTrash()}.`
          : `${quoted(s.title)} couldn't be saved or kept in Versions, so nothing was moved to ${c.theTrash()}.`,
      );
      return null;
    }
    if (s.message !== null) c.say(s.message);
  } else if (touchesScript) {
    await c.session.landOpenScript();
  }
  const ctx = c.context();
  if (!ctx) return null;
  let result: ops.ApplyResult;
  try {
    result = await operation(c.vault, ctx);
  } catch (e) {
    c.say(errorText(e));
    return null;
  }
  if (result.ok) {
    const open = c.st.open!;
    open.loaded = { data: result.play, hash: result.hash };
    c.set({ binder: result.play.binder });
    await c.followScript();
  } else if (result.blocked) {
    c.set({ readOnly: true });
    c.say(result.message ?? 'A file move needs recovery. Reopen the play before writing.');
  } else if (result.reason === 'collision') {
    c.say('This play changed on disk \u2014 reopen it to continue.');
  } else {
    c.say(result.message ?? 'binder operation failed');
  }
  return result;
}

/** The open script follows its row: its title, its new path, or closing when the row is gone. */
export async function followScript(c: WorkspaceController): Promise<void> {
  const id = c.st.scriptId;
  if (id === null) return;
  const item = findItem(c.st.binder, id)?.item;
  if (!item) return c.forgetScript();
  c.set({ scriptTitle: titleOf(item) });
  const path = c.session.openPath;
  if (path === null || path === item.path) return;
  // The same file under a new name: the session follows it, unsaved words and an open choice
  // included (a choice thrown away here would say Saved over the other program's version).
  if (c.session.followRow({ id: item.id, path: item.path, title: titleOf(item), type: item.type })) return;
  await c.session.settleOpenScript();
  c.forgetScript();
  await c.openScriptItem(item);
}

/** The system's own name for it: a Windows PC's Recycle Bin, everywhere else the Trash. */
export function theTrash(c: WorkspaceController): string {
  return c.deps.pcWords?.() === true ? 'the Recycle Bin' : 'the Trash';
}

export function runBinderOp(c: WorkspaceController, operation: (vault: ops.BinderVault, ctx: ops.BinderContext) => Promise<ops.ApplyResult>, affects?: { id: string; deletes?: boolean }): Promise<ops.ApplyResult | null> {
  const askedIn = c.st.open?.id ?? null;
  return c.scopeLine(async () => {
    if (askedIn === null || c.st.open?.id !== askedIn) return null;
    // A sheet moved, renamed or trashed takes its words with it: what is typed lands first.
    await c.sheets.landAll?.();
    if (c.st.open?.id !== askedIn) return null;
    return c.binderOpNow(operation, affects);
  });
}

export function created(c: WorkspaceController, result: ops.ApplyResult | null, name: boolean, open: boolean): void {
  if (!result?.ok || !result.createdId) return;
  c.set({ justCreated: { id: result.createdId, name } });
  if (open) {
    const item = findItem(c.st.binder, result.createdId)?.item;
    if (item) void c.selectItem(item);
  }
}

export async function selectItem(c: WorkspaceController, item: BinderItem): Promise<void> {
  // Asked again on every render while a sheet is still being read: only a change is news.
  if (c.st.activeId !== item.id) c.set({ activeId: item.id });
  if (item.type === 'script') {
    c.sheetStatus = null;
    await c.openScriptItem(item);
  }
  // The outline note's one buffer store is the outline session; a sheet never writes it too.
  else if (item.type !== 'folder' && item.type !== 'outline') await c.documents.materials.openMaterial(item);
}

export async function removeNow(c: WorkspaceController, id: string, askedIn: string | null): Promise<TrashResult | null> {
  const open = c.st.open;
  if (!open || open.id !== askedIn) return null;
  const at = findItem(c.st.binder, id);
  if (!at) return null;
  const row = at.item;
  const records: Record<string, ReturnType<typeof scriptDataFor>> = {};
  for (const i of flatten([row])) if (Object.prototype.hasOwnProperty.call(open.loaded.data.scripts, i.id)) records[i.id] = open.loaded.data.scripts[i.id]!;
  if (c.st.scriptId !== null && holdsItem(c.st.binder, id, c.st.scriptId)) await c.session.landOpenScript();
  // The bytes read for Undo include what an open sheet still held.
  await c.documents.materials.flushAllMaterials();
  let saved: { path: string; content: string } | null = null;
  // Undo puts back the same bytes or is not offered: only text read whole can be written again as it was.
  if (row.type !== 'folder' && holdsTextOnly(row.path)) {
    try {
      const rel = ops.checkInside(row.path);
      if (await c.vault.exists(rel)) {
        const { content } = await c.vault.read(rel);
        if (!content.includes('\uFFFD')) saved = { path: rel, content };
      }
    } catch {
      // A file that cannot be read only loses its Undo.
    }
  }
  const result = await c.binderOpNow((v, ctx) => ops.deleteItem(v, ctx, id), { id, deletes: true });
  if (!result?.ok) return null;
  const title = titleOf(row) || 'This file';
  const playId = open.id;
  const undo =
    saved === null
      ? null
      : () =>
          c.scopeLine(async () => {
            if (c.st.open?.id !== playId) {
              c.say(`${quoted(title)} is in a play that isn't open any more.`);
              return;
            }
            try {
              await c.vault.create(saved.path, saved.content);
            } catch (e) {
              c.say(errorText(e));
              return;
            }
            await c.binderOpNow((v, ctx) => ops.restoreBinderItem(v, ctx, row, at.parentId, at.index, records));
          });
  return { title, undo };
}

/** Makes the binder agree with the folder; a walk asked for while one runs runs once more after it. */
export function reconcileNow(c: WorkspaceController): Promise<void> {
  if (c.walking) {
    c.walkAgain = true;
    return c.walking;
  }
  const run = (async () => {
    do {
      c.walkAgain = false;
      await c.reconcilePass();
    } while (c.walkAgain);
  })().finally(() => {
    c.walking = null;
  });
  c.walking = run;
  return run;
}

export async function reconcilePass(c: WorkspaceController): Promise<void> {
  const open = c.st.open;
  if (!open || c.st.readOnly) return;
  const startBinder = open.loaded.data.binder;
  let plan;
  try {
    plan = await reconcileBinder(c.vault, startBinder, c.deps.graceMs !== undefined ? { graceMs: c.deps.graceMs } : {});
  } catch {
    return;
  }
  if (c.st.open !== open) return;
  c.set({ missingItems: plan.missing });
  if (plansNothing(plan)) return;
  await c.scopeLine(async () => {
    if (c.st.open !== open) return;
    let current = plan;
    if (open.loaded.data.binder !== startBinder) {
      try {
        current = await reconcileBinder(c.vault, open.loaded.data.binder, { graceMs: 0 });
      } catch {
        return;
      }
      c.set({ missingItems: current.missing });
      if (plansNothing(current)) return;
    }
    const result = await c.binderOpNow((v, ctx) => ops.commitBinder(v, ctx, current.binder));
    if (result?.ok) c.set({ newlyFiled: new Set([...c.st.newlyFiled, ...current.added]) });
  });
}
