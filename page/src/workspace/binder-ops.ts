// Binder edits on disk: each structural change becomes create-only writes, journaled moves or a
// trip to the Trash, and one guarded commit of the play file. Builds re-check what they rely on
// against the file they are given, so a rebuild on another writer's version keeps that change.
import { renderTemplate, normalizeType, defaultDirFor } from '../materials';
import { pathKey, samePath } from '../storage/path-key';
import type { MoveStart, PendingMove } from '../storage/records';
import { ulid } from '../storage/ulid';
import { findItem, flatten, insert, isAncestor, move, removeItem, reorder, titleOf, type BinderItem } from './binder-tree';
import { starterScript, type KeptFile } from './discovery';
import { fileName } from './names';
import { commitPlay, readPlayFile, type Loaded, type PlayFile, type ScriptData } from './play-file';
import { errorText, type VaultPort } from './vault-port';

export interface BinderVault extends Pick<VaultPort, 'read' | 'write' | 'create' | 'createBinary'> {
  exists(rel: string): Promise<boolean>;
  trash(rel: string): Promise<void>;
  beginMove(from: string, to: string, manifest: string | null, payload: string | null): Promise<MoveStart>;
  finishMove(id: string): Promise<void>;
  rollbackMove(id: string): Promise<void>;
}

export interface BinderContext {
  playPath: string;
  play: PlayFile;
  hash: string;
}

export type ApplyResult =
  | { ok: true; play: PlayFile; hash: string; over: string; createdId?: string; keptPath?: string }
  | { ok: false; reason: 'collision' | 'error'; message?: string; blocked?: boolean };

export interface BinderRelocation {
  version: 1;
  itemId: string;
  from: string;
  to: string;
  parentId?: string | null;
  parentPath?: string;
  index?: number;
}

export const BINDER_CHANGED = "This play's files changed during that edit. Try again.";
export const READ_ONLY_TEXT = 'This play was saved by a newer Vorlandine, so it opens read-only.';
export const MOVE_BLOCKED = 'The file move needs to finish before writing can continue. Reopen the play. ';
export const END_INDEX = Number.MAX_SAFE_INTEGER;
const HOME_DOCUMENTS = 'Notes';
const ORIGINALS = 'Originals';

export const nowIso = (): string => new Date().toISOString();

/**
 * Binder paths come from the play file, which other programs write; the host refuses a path
 * that leaves the play, and the page refuses the plain cases before asking, in the host's words.
 */
export function checkInside(rel: string): string {
  if (rel.includes('\0')) throw 'a path contains a null character';
  if (rel.startsWith('/') || rel.startsWith('\\') || /^[A-Za-z]:/.test(rel)) throw 'path escapes the vault';
  if (rel.split(/[/\\]/).includes('..')) throw 'path escapes the vault';
  return rel;
}

const parentDir = (path: string): string => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
const join = (dir: string, name: string): string => (dir === '' ? name : `${dir}/${name}`);
const baseOf = (path: string): string => path.slice(path.lastIndexOf('/') + 1);

/** The name's last extension with its dot; none when the only dot is the first character. */
export function extensionOf(name: string): string {
  const base = baseOf(name);
  const dot = base.lastIndexOf('.');
  return dot > 0 ? base.slice(dot) : '';
}

/** `path`, or "<stem> 2<ext>", "<stem> 3<ext>", ... when something else is there. */
export async function freshPath(vault: Pick<BinderVault, 'exists'>, path: string, selfPath?: string): Promise<string> {
  const dir = parentDir(path);
  const ext = extensionOf(path);
  const stem = baseOf(path).slice(0, baseOf(path).length - ext.length);
  let candidate = path;
  for (let n = 2; ; n++) {
    if (selfPath !== undefined && samePath(candidate, selfPath)) return candidate;
    if (!(await vault.exists(checkInside(candidate)))) return candidate;
    candidate = join(dir, `${stem} ${n}${ext}`);
  }
}

// --- pure checks -------------------------------------------------------------------------------

export function requireParent(binder: readonly BinderItem[], parentId: string | null, expectedPath?: string): void {
  if (parentId === null) return;
  const at = findItem(binder, parentId);
  if (!at || at.item.type !== 'folder') throw BINDER_CHANGED;
  if (expectedPath !== undefined && pathKey(at.item.path) !== pathKey(expectedPath)) throw BINDER_CHANGED;
}

export function removeKnown(binder: readonly BinderItem[], item: BinderItem): BinderItem[] {
  const at = findItem(binder, item.id);
  if (!at) return binder as BinderItem[];
  if (pathKey(at.item.path) !== pathKey(item.path)) throw BINDER_CHANGED;
  const known = new Set(flatten([item]).map((i) => i.id));
  if (flatten([at.item]).some((i) => !known.has(i.id))) throw BINDER_CHANGED;
  return removeItem(binder, item.id).binder;
}

function withFolder(binder: readonly BinderItem[], path: string): { binder: BinderItem[]; folderId: string } {
  const found = binder.find((i) => i.type === 'folder' && pathKey(i.path) === pathKey(path));
  if (found) return { binder: binder as BinderItem[], folderId: found.id };
  const folder: BinderItem = { id: ulid(), type: 'folder', path, children: [] };
  return { binder: [...binder, folder], folderId: folder.id };
}

function hasPath(binder: readonly BinderItem[], path: string): boolean {
  const key = pathKey(path);
  return flatten(binder).some((i) => pathKey(i.path) === key);
}

/** Replaces a leading `from` (name by name, by path key) with `to`. */
function relocated(path: string, from: string, to: string): string {
  const names = path.split('/');
  const n = from.split('/').length;
  if (names.length < n || pathKey(names.slice(0, n).join('/')) !== pathKey(from)) return path;
  return [to, ...names.slice(n)].join('/');
}

function repath(item: BinderItem, from: string, to: string): BinderItem {
  const next: BinderItem = { ...item, path: relocated(item.path, from, to) };
  if (item.children) next.children = item.children.map((c) => repath(c, from, to));
  return next;
}

export function applyRelocation(play: PlayFile, op: BinderRelocation): PlayFile {
  const at = findItem(play.binder, op.itemId);
  if (!at || (pathKey(at.item.path) !== pathKey(op.from) && pathKey(at.item.path) !== pathKey(op.to))) throw BINDER_CHANGED;
  const replaceIn = (list: readonly BinderItem[]): BinderItem[] =>
    list.map((i) => (i.id === op.itemId ? repath(i, at.item.path, op.to) : i.children ? { ...i, children: replaceIn(i.children) } : i));
  let binder = replaceIn(play.binder);
  if (op.parentId !== undefined) {
    requireParent(binder, op.parentId, op.parentPath);
    if (op.parentId !== null && isAncestor(binder, op.itemId, op.parentId)) throw BINDER_CHANGED;
    binder = move(binder, op.itemId, op.parentId, op.index ?? END_INDEX);
  }
  return { ...play, binder };
}

const ID_RE = /^[A-Za-z0-9_-]{1,64}$/;
const DETAILS_MISMATCH = 'The unfinished move details do not match the file operation.';

export function decodeRelocation(pending: PendingMove): BinderRelocation {
  if (pending.payload === null || pending.payload === '') throw 'The unfinished move has no binder details.';
  let v: unknown;
  try {
    v = JSON.parse(pending.payload);
  } catch {
    throw 'The unfinished move details could not be read.';
  }
  if (v === null || typeof v !== 'object' || Array.isArray(v)) throw 'The unfinished move details could not be read.';
  const o = v as Record<string, unknown>;
  const has = (k: string) => Object.prototype.hasOwnProperty.call(o, k);
  if (o.version !== 1 || typeof o.itemId !== 'string' || !ID_RE.test(o.itemId)) throw DETAILS_MISMATCH;
  if (o.from !== pending.from || o.to !== pending.to) throw DETAILS_MISMATCH;
  if (has('parentId') && o.parentId !== null && typeof o.parentId !== 'string') throw DETAILS_MISMATCH;
  if (has('parentPath') && typeof o.parentPath !== 'string') throw DETAILS_MISMATCH;
  if (has('index') && !(Number.isInteger(o.index) && (o.index as number) >= 0)) throw DETAILS_MISMATCH;
  const op: BinderRelocation = { version: 1, itemId: o.itemId, from: pending.from, to: pending.to };
  if (has('parentId')) op.parentId = o.parentId as string | null;
  if (has('parentPath')) op.parentPath = o.parentPath as string;
  if (has('index')) op.index = o.index as number;
  return op;
}

/** Compact JSON in the fixed key order. */
export function encodeRelocation(op: BinderRelocation): string {
  const o: Record<string, unknown> = { version: 1, itemId: op.itemId, from: op.from, to: op.to };
  if (op.parentId !== undefined) o.parentId = op.parentId;
  if (op.parentPath !== undefined) o.parentPath = op.parentPath;
  if (op.index !== undefined) o.index = op.index;
  return JSON.stringify(o);
}

// --- the commit --------------------------------------------------------------------------------

async function commit(
  vault: BinderVault,
  ctx: BinderContext,
  build: (prior: PlayFile) => PlayFile,
  extra: { createdId?: string; keptPath?: string } = {},
): Promise<ApplyResult> {
  try {
    const out = await commitPlay(vault, ctx.playPath, { data: ctx.play, hash: ctx.hash }, (p) => build(p ?? ctx.play), nowIso());
    if (out.status === 'ok') return { ok: true, play: out.data, hash: out.hash, over: out.over, ...extra };
    if (out.status === 'read-only') return { ok: false, reason: 'error', message: READ_ONLY_TEXT };
    return { ok: false, reason: 'collision' };
  } catch (e) {
    return { ok: false, reason: 'error', message: errorText(e) };
  }
}

const fail = (message: string): ApplyResult => ({ ok: false, reason: 'error', message });
const blocked = (e: unknown): ApplyResult => ({ ok: false, reason: 'error', blocked: true, message: MOVE_BLOCKED + errorText(e) });

async function commitRelocation(vault: BinderVault, ctx: BinderContext, item: BinderItem, op: BinderRelocation): Promise<ApplyResult> {
  const there = await vault.exists(checkInside(op.from));
  if (op.from === op.to || (!there && item.type === 'folder')) return commit(vault, ctx, (p) => applyRelocation(p, op));
  if (!there) return fail('This file is no longer at its original name. Reopen the play before moving it.');
  checkInside(op.to);
  let start: MoveStart;
  try {
    start = await vault.beginMove(op.from, op.to, ctx.playPath, encodeRelocation(op));
  } catch (e) {
    return blocked(e);
  }
  if (start.status === 'refused') return { ok: false, reason: 'error', message: start.message, blocked: start.blocked };
  const id = start.intent.id;
  const result = await commit(vault, ctx, (p) => applyRelocation(p, op));
  try {
    if (result.ok) {
      await vault.finishMove(id);
      return result;
    }
    const named = await readPlayFile(vault, ctx.playPath);
    const now = named.status === 'valid' ? findItem(named.data.binder, op.itemId) : null;
    if (named.status !== 'valid' || !now || now.item.path !== op.from) {
      return { ok: false, reason: 'error', blocked: true, message: "The play's details could not confirm the original location." };
    }
    await vault.rollbackMove(id);
    const again = await readPlayFile(vault, ctx.playPath);
    if (again.status !== 'valid' || again.hash !== named.hash) {
      return { ok: false, reason: 'error', blocked: true, message: "The play's details changed during recovery." };
    }
    await vault.finishMove(id);
    return result;
  } catch (e) {
    return blocked(e);
  }
}

// --- operations --------------------------------------------------------------------------------

export function reorderItem(vault: BinderVault, ctx: BinderContext, id: string, toIndex: number): Promise<ApplyResult> {
  return commit(vault, ctx, (p) => ({ ...p, binder: reorder(p.binder, id, toIndex) }));
}

/**
 * A file keeps its own extension. One without any keeps none when it is a reference (a licence,
 * an image without a suffix), since ".md" would turn it into a Markdown page it is not.
 */
function renamedName(item: BinderItem, title: string): string {
  const name = fileName(title);
  if (item.type === 'folder') return name;
  const ext = extensionOf(item.path);
  return name + (ext !== '' ? ext : item.type === 'reference' ? '' : '.md');
}

export async function renameItem(vault: BinderVault, ctx: BinderContext, id: string, title: string): Promise<ApplyResult> {
  const at = findItem(ctx.play.binder, id);
  if (!at) return fail('item not found');
  const from = checkInside(at.item.path);
  const wanted = join(parentDir(from), renamedName(at.item, title));
  const to = wanted === from ? from : await freshPath(vault, wanted, from);
  return commitRelocation(vault, ctx, at.item, { version: 1, itemId: id, from, to });
}

export async function moveItem(
  vault: BinderVault,
  ctx: BinderContext,
  id: string,
  newParentId: string | null,
  atIndex: number,
): Promise<ApplyResult> {
  const binder = ctx.play.binder;
  const at = findItem(binder, id);
  if (!at) return fail('item not found');
  if (newParentId !== null && isAncestor(binder, id, newParentId)) return fail('cannot move into own subtree');
  const parent = newParentId === null ? null : findItem(binder, newParentId);
  if (newParentId !== null && (!parent || parent.item.type !== 'folder')) throw BINDER_CHANGED;
  const from = checkInside(at.item.path);
  const parentPath = parent ? checkInside(parent.item.path) : '';
  const to = await freshPath(vault, join(parentPath, baseOf(from)), from);
  return commitRelocation(vault, ctx, at.item, {
    version: 1,
    itemId: id,
    from,
    to,
    parentId: newParentId,
    parentPath,
    index: Number.isFinite(atIndex) ? Math.max(0, Math.floor(atIndex)) : END_INDEX,
  });
}

function addAt(
  vault: BinderVault,
  ctx: BinderContext,
  parentId: string | null,
  item: BinderItem,
  atIndex = END_INDEX,
  home?: string,
): Promise<ApplyResult> {
  const parentPath = parentId === null ? undefined : findItem(ctx.play.binder, parentId)?.item.path;
  return commit(
    vault,
    ctx,
    (p) => {
      if (parentId !== null && parentPath === undefined) throw BINDER_CHANGED;
      requireParent(p.binder, parentId, parentPath);
      if (findItem(p.binder, item.id) || hasPath(p.binder, item.path)) throw BINDER_CHANGED;
      let binder = p.binder;
      let into = parentId;
      if (home !== undefined && parentId === null) ({ binder, folderId: into } = withFolder(binder, home));
      return { ...p, binder: insert(binder, into, item, atIndex) };
    },
    { createdId: item.id },
  );
}

function parentPathOf(ctx: BinderContext, parentId: string | null): string | null {
  if (parentId === null) return '';
  const at = findItem(ctx.play.binder, parentId);
  return at && at.item.type === 'folder' ? checkInside(at.item.path) : null;
}

export async function newFolder(vault: BinderVault, ctx: BinderContext, parentId: string | null, title: string, atIndex = END_INDEX) {
  const dir = parentPathOf(ctx, parentId);
  if (dir === null) return fail(BINDER_CHANGED);
  const path = await freshPath(vault, join(dir, fileName(title)));
  return addAt(vault, ctx, parentId, { id: ulid(), type: 'folder', path, children: [] }, atIndex);
}

export async function newScript(vault: BinderVault, ctx: BinderContext, parentId: string | null, title: string, atIndex = END_INDEX) {
  const dir = parentPathOf(ctx, parentId);
  if (dir === null) return fail(BINDER_CHANGED);
  const path = await freshPath(vault, join(dir, fileName(title) + '.fountain'));
  await vault.create(path, starterScript(titleOf({ path })));
  return addAt(vault, ctx, parentId, { id: ulid(), type: 'script', path }, atIndex);
}

export async function newMaterial(
  vault: BinderVault,
  ctx: BinderContext,
  parentId: string | null,
  type: string,
  title: string,
  atIndex = END_INDEX,
  opts: { home?: boolean } = {},
) {
  const kind = normalizeType(type);
  const dir = parentId === null ? defaultDirFor(kind) : parentPathOf(ctx, parentId);
  if (dir === null) return fail(BINDER_CHANGED);
  const path = await freshPath(vault, join(dir, fileName(title) + '.md'));
  const id = ulid();
  const content = renderTemplate({
    type: kind,
    id,
    title: titleOf({ path }),
    created: nowIso(),
    ...(kind === 'character' ? { template: 'prompts' as const } : {}),
  });
  await vault.create(path, content);
  // A sheet made with no folder named goes to its kind's folder, and its row with it: the binder
  // never shows at the top a file that lives in Characters/.
  const home = opts.home || (parentId === null && dir !== '') ? dir : undefined;
  return addAt(vault, ctx, parentId, { id, type: kind, path }, home === undefined ? atIndex : END_INDEX, home);
}

function keptFileName(name: string): string {
  if (/\.pages\.zip$/i.test(name)) return fileName(name.slice(0, -'.pages.zip'.length)) + name.slice(-'.pages.zip'.length);
  const m = /\.[A-Za-z0-9]+$/.exec(name);
  const ext = m ? m[0] : '';
  return fileName(name.slice(0, name.length - ext.length)) + ext;
}

export async function importIntoPlay(
  vault: BinderVault,
  ctx: BinderContext,
  kind: 'script' | 'document',
  title: string,
  content: string,
  original: KeptFile,
  parentId: string | null = null,
  atIndex = END_INDEX,
): Promise<ApplyResult> {
  const dir = parentId === null ? (kind === 'script' ? '' : HOME_DOCUMENTS) : parentPathOf(ctx, parentId);
  if (dir === null) return fail(BINDER_CHANGED);
  const keptPath = await freshPath(vault, join(ORIGINALS, keptFileName(original.name)));
  if ('base64' in original) await vault.createBinary(keptPath, original.base64);
  else await vault.create(keptPath, original.content);
  const path = await freshPath(vault, join(dir, fileName(title) + (kind === 'script' ? '.fountain' : '.md')));
  await vault.create(path, content);
  const item: BinderItem = { id: ulid(), type: kind, path };
  const parentPath = parentId === null ? undefined : dir;
  return commit(
    vault,
    ctx,
    (p) => {
      let binder = p.binder;
      if (findItem(binder, item.id) || hasPath(binder, path) || hasPath(binder, keptPath)) throw BINDER_CHANGED;
      if (parentId !== null) {
        requireParent(binder, parentId, parentPath);
        binder = insert(binder, parentId, item, atIndex);
      } else if (kind === 'document') {
        const notes = withFolder(binder, HOME_DOCUMENTS);
        binder = insert(notes.binder, notes.folderId, item, END_INDEX);
      } else {
        binder = insert(binder, null, item, atIndex);
      }
      const kept = withFolder(binder, ORIGINALS);
      binder = insert(kept.binder, kept.folderId, { id: ulid(), type: 'reference', path: keptPath }, END_INDEX);
      return { ...p, binder };
    },
    { createdId: item.id, keptPath },
  );
}

export async function duplicateItem(vault: BinderVault, ctx: BinderContext, id: string): Promise<ApplyResult> {
  const at = findItem(ctx.play.binder, id);
  if (!at) return fail('item not found');
  if (at.item.type === 'folder') return fail('only files can be duplicated');
  const from = checkInside(at.item.path);
  const ext = extensionOf(from) || (at.item.type === 'reference' ? '' : '.md');
  let path: string;
  try {
    path = await freshPath(vault, join(parentDir(from), `${titleOf(at.item)} copy${ext}`));
    const { content } = await vault.read(from);
    await vault.create(path, content);
  } catch (e) {
    return fail(errorText(e));
  }
  const copy: BinderItem = { id: ulid(), type: at.item.type, path };
  const parentPath = at.parentId === null ? undefined : findItem(ctx.play.binder, at.parentId)?.item.path;
  return commit(
    vault,
    ctx,
    (p) => {
      const now = findItem(p.binder, id);
      if (!now || now.parentId !== at.parentId) throw BINDER_CHANGED;
      requireParent(p.binder, at.parentId, parentPath);
      if (hasPath(p.binder, path)) throw BINDER_CHANGED;
      return { ...p, binder: insert(p.binder, at.parentId, copy, now.index + 1) };
    },
    { createdId: copy.id },
  );
}

function scriptIdsIn(item: BinderItem): string[] {
  return flatten([item]).map((i) => i.id);
}

export async function deleteItem(vault: BinderVault, ctx: BinderContext, id: string): Promise<ApplyResult> {
  const at = findItem(ctx.play.binder, id);
  if (!at) return fail('item not found');
  const item = at.item;
  try {
    const path = checkInside(item.path);
    if (await vault.exists(path)) await vault.trash(path);
  } catch (e) {
    return fail('could not trash: ' + errorText(e));
  }
  const gone = new Set(scriptIdsIn(item));
  return commit(vault, ctx, (p) => {
    const binder = removeKnown(p.binder, item);
    const scripts: Record<string, ScriptData> = {};
    for (const [k, v] of Object.entries(p.scripts)) if (!gone.has(k)) scripts[k] = v;
    return { ...p, binder, scripts };
  });
}

export function restoreBinderItem(
  vault: BinderVault,
  ctx: BinderContext,
  item: BinderItem,
  parentId: string | null,
  index: number,
  records: Record<string, ScriptData>,
): Promise<ApplyResult> {
  return commit(vault, ctx, (p) => {
    requireParent(p.binder, parentId);
    const present = flatten(p.binder);
    const ids = new Set(present.map((i) => i.id));
    const keys = new Set(present.map((i) => pathKey(i.path)));
    for (const i of flatten([item])) if (ids.has(i.id) || keys.has(pathKey(i.path))) throw BINDER_CHANGED;
    const scripts = { ...p.scripts };
    for (const [k, v] of Object.entries(records)) if (!Object.prototype.hasOwnProperty.call(scripts, k)) scripts[k] = v;
    return { ...p, binder: insert(p.binder, parentId, item, index), scripts };
  });
}

interface Placed {
  item: BinderItem;
  parentId: string | null;
  index: number;
}

function placements(binder: readonly BinderItem[]): Map<string, Placed> {
  const out = new Map<string, Placed>();
  const walk = (list: readonly BinderItem[], parentId: string | null) =>
    list.forEach((item, index) => {
      out.set(item.id, { item, parentId, index });
      if (item.children) walk(item.children, item.id);
    });
  walk(binder, null);
  return out;
}

/** A reconciliation plan replayed by identity on the binder as it is now, never a replacement of it. */
export function reconcileDelta(old: readonly BinderItem[], planned: readonly BinderItem[], current: readonly BinderItem[]): BinderItem[] {
  const was = placements(old);
  const plan = placements(planned);
  let binder = current as BinderItem[];
  for (const [id, p] of was) if (!plan.has(id)) binder = removeKnown(binder, p.item);
  for (const [id, p] of plan) {
    const now = placements(binder);
    const have = now.get(id);
    const before = was.get(id);
    if (!before) {
      if (have) {
        if (pathKey(have.item.path) !== pathKey(p.item.path)) throw BINDER_CHANGED;
        continue;
      }
      requireParent(binder, p.parentId);
      if (hasPath(binder, p.item.path)) throw BINDER_CHANGED;
      const fresh: BinderItem = { ...p.item };
      if (fresh.type === 'folder') fresh.children = [];
      else delete fresh.children;
      binder = insert(binder, p.parentId, fresh, p.index);
      continue;
    }
    if (!have) continue;
    if (p.item.path !== before.item.path) {
      const k = pathKey(have.item.path);
      if (k !== pathKey(before.item.path) && k !== pathKey(p.item.path)) throw BINDER_CHANGED;
      binder = binder.map(function setPath(i): BinderItem {
        if (i.id === id) return { ...i, path: p.item.path };
        return i.children ? { ...i, children: i.children.map(setPath) } : i;
      });
    }
    if (p.parentId !== before.parentId) {
      const currentParent = placements(binder).get(id)!.parentId;
      if (currentParent !== before.parentId && currentParent !== p.parentId) throw BINDER_CHANGED;
      requireParent(binder, p.parentId);
      binder = move(binder, id, p.parentId, p.index);
    }
  }
  return binder;
}

export function commitBinder(vault: BinderVault, ctx: BinderContext, planned: readonly BinderItem[]): Promise<ApplyResult> {
  return commit(vault, ctx, (p) => ({ ...p, binder: reconcileDelta(ctx.play.binder, planned, p.binder) }));
}

/** Finishes the file moves an interruption left, each recorded in the play file first. */
export async function recoverBinderMoves(
  vault: BinderVault,
  playPath: string,
  loaded: Loaded<PlayFile>,
  pending: readonly PendingMove[],
): Promise<Loaded<PlayFile>> {
  let current = loaded;
  for (const m of pending) {
    if (m.manifest === null || !samePath(m.manifest, playPath)) throw 'An unfinished move names a different play file. Its record has been kept.';
    const op = decodeRelocation(m);
    let out;
    try {
      out = await commitPlay(vault, playPath, current, (p) => applyRelocation(p ?? current.data, op), nowIso());
    } catch {
      out = null;
    }
    if (!out || out.status !== 'ok') throw "The unfinished file move could not be saved in the play's details. Try opening the play again.";
    await vault.finishMove(m.id);
    current = { data: out.data, hash: out.hash };
  }
  return current;
}

