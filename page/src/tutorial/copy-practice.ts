// Keeping a practice as a play: the practice's files captured while it is the open folder, then
// installed into the writer's Plays folder as a new play. Nothing there is ever replaced: the
// copy's folder is reserved new, every file is written where nothing was, and the play file,
// which makes the folder a play, comes last.
import type { VaultEntry } from '../storage/records';
import type { VaultPort } from '../workspace/vault-port';
import { fileName, uniqueFileName } from '../workspace/names';
import { playFileName, readPlayFile, serializePlay } from '../workspace/play-file';

export interface PracticeSource {
  session?: string;
  dir: string;
}

export interface Capture {
  /** Play-relative paths in walk order; the play file's entry holds its new text, the rest null. */
  files: Map<string, string | null>;
  manifestPath: string;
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
  return { files, manifestPath };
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
  const text = captured.files.get(captured.manifestPath);
  if (!text) throw new Error(NO_DETAILS);
  await host.reserveCopy(folder);
  for (const rel of captured.files.keys()) if (rel !== captured.manifestPath) await host.copyFile(source, rel, `${folder}/${rel}`);
  const playPath = `${folder}/${playFileName(folder)}`;
  await vault.create(playPath, text);
  const back = await vault.read(playPath);
  if (back.content !== text) throw new Error(COPY_UNVERIFIED);
  return folder;
}
