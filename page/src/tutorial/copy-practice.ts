// Keeping a practice as a play: the practice's files captured while it is the open folder, then
// installed into the writer's Plays folder as a new play. Nothing there is ever replaced: the
// copy's folder is reserved new, every file is written where nothing was, and the play file,
// which makes the folder a play, comes last.
import { serializeTitlePage, splitTitlePage } from '../fountain/title-page';
import type { BinderItem } from '../materials/binder-item';
import type { VaultEntry } from '../storage/records';
import type { VaultPort } from '../workspace/vault-port';
import { fileName, uniqueFileName } from '../workspace/names';
import { decodePlayFile, playFileName, readPlayFile, serializePlay } from '../workspace/play-file';

export interface PracticeSource {
  session?: string;
  dir: string;
}

export interface Capture {
  /** Play-relative paths in walk order; the play file's entry holds its new text, the rest null. */
  files: Map<string, string | null>;
  manifestPath: string;
  /** The practice's own script, named after the practice, with its words: the copy takes the name it is kept under. */
  named?: { path: string; name: string; text: string };
}

export interface CopyHost {
  reserveCopy(name: string): Promise<void>;
  copyFile(source: PracticeSource, relative: string, destination: string): Promise<void>;
}

export const DETAILS_UNREADABLE = 'Practice details could not be read. The original is kept.';
export const NO_DETAILS = 'The practice has no play details. Nothing was copied.';
export const COPY_UNVERIFIED = 'The copy could not be verified. Your original practice is kept.';
export const DEFAULT_COPY_TITLE = 'My Practice';

async function walk(vault: Pick<VaultPort, 'list'>, top: string, relDir: string, into: Map<string, string | null>): Promise<void> {
  const entries: VaultEntry[] = await vault.list(relDir);
  for (const e of entries) {
    if (e.isSyncArtifact) continue;
    if (e.isDir) await walk(vault, top, e.relPath, into);
    else into.set(top === '' ? e.relPath : e.relPath.slice(top.length + 1), null);
  }
}

/**
 * While the practice is the open folder and every buffer has landed; `playFile` is the open
 * play file's path in that folder. The capture's paths are relative to the play's own folder.
 */
export async function capture(vault: Pick<VaultPort, 'list' | 'read'>, playFile: string, newId: () => string): Promise<Capture> {
  const slash = playFile.lastIndexOf('/');
  const top = slash < 0 ? '' : playFile.slice(0, slash);
  const manifestPath = playFile.slice(slash + 1);
  const files = new Map<string, string | null>();
  await walk(vault, top, top, files);
  const read = await readPlayFile(vault, playFile);
  if (read.status !== 'valid') throw new Error(DETAILS_UNREADABLE);
  // A new id: the copy shares no recovery history with the practice.
  files.set(manifestPath, serializePlay({ ...read.data, id: newId() }));
  // The practice's play file and its script are named after the practice.
  const name = manifestPath.replace(/\.[^.]*$/, '');
  const own = `${name}.fountain`;
  if (name !== '' && files.has(own) && findScript(read.data.binder, own)) {
    const text = (await vault.read(top === '' ? own : `${top}/${own}`)).content;
    return { files, manifestPath, named: { path: own, name, text } };
  }
  return { files, manifestPath };
}

function findScript(items: readonly BinderItem[], path: string): boolean {
  return items.some((b) => (b.type === 'script' && b.path === path) || findScript(b.children ?? [], path));
}

function renamed(items: readonly BinderItem[], from: string, to: string): BinderItem[] {
  return items.map((b) => ({
    ...b,
    ...(b.type === 'script' && b.path === from ? { path: to } : {}),
    ...(b.children ? { children: renamed(b.children, from, to) } : {}),
  }));
}

/** The script's words with the practice's title on its title page replaced by the copy's. */
function retitled(text: string, from: string, to: string): string {
  if (text.includes('\r')) return text;
  const { frontMatter, body } = splitTitlePage(text);
  if (frontMatter.title?.trim() !== from) return text;
  return `${serializeTitlePage({ ...frontMatter, title: to })}\n\n${body}`;
}

/** The copy's folder name among the names at the top of the open Plays folder. */
export function copyFolderName(title: string, taken: Iterable<string>): string {
  const wanted = title.trim() === '' ? DEFAULT_COPY_TITLE : title.trim();
  return uniqueFileName(fileName(wanted), taken);
}

/** With the writer's Plays folder open; answers the copy's folder name. */
export async function install(
  vault: Pick<VaultPort, 'list' | 'read' | 'create'>,
  host: CopyHost,
  source: PracticeSource,
  title: string,
  captured: Capture,
): Promise<string> {
  const top = await vault.list('');
  const folder = copyFolderName(
    title,
    top.map((e) => e.name),
  );
  let text = captured.files.get(captured.manifestPath);
  if (!text) throw new Error(NO_DETAILS);
  // The practice's own script takes the copy's name, unless another file of the practice holds that name.
  const named = captured.named;
  const read = named && !captured.files.has(`${folder}.fountain`) ? decodePlayFile(text, '') : null;
  const script = named && read?.status === 'valid' ? { ...named, to: `${folder}.fountain` } : null;
  if (script && read?.status === 'valid') text = serializePlay({ ...read.data, binder: renamed(read.data.binder, script.path, script.to) });
  await host.reserveCopy(folder);
  for (const rel of captured.files.keys()) {
    if (rel === captured.manifestPath) continue;
    if (script && rel === script.path) await vault.create(`${folder}/${script.to}`, retitled(script.text, script.name, title.trim() === '' ? DEFAULT_COPY_TITLE : title.trim()));
    else await host.copyFile(source, rel, `${folder}/${rel}`);
  }
  const playPath = `${folder}/${playFileName(folder)}`;
  await vault.create(playPath, text);
  const back = await vault.read(playPath);
  if (back.content !== text) throw new Error(COPY_UNVERIFIED);
  return folder;
}
