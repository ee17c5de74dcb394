// Where a file or folder opened from outside goes, decided from the host's facts alone.
import { baseName, parentOf, pathKey, relativeTo } from '../storage/path-key';
import { isPlayFileName } from './play-file';
import type { OpenedFacts as HostOpenedFacts, PlayDir } from '../storage/records';

export type PlayDirFacts = PlayDir;

/** What routing reads of the host's facts; `playDirs` are the folders above the path
 * that directly hold play files, nearest first. */
export type OpenedFacts = Pick<HostOpenedFacts, 'path' | 'exists' | 'isDir' | 'playDirs'>;

export interface PlayLocation {
  playDir: string;
  playsFolder: string;
  dirName: string;
}

export type OpenRoute =
  | ({ kind: 'play' } & PlayLocation)
  | ({ kind: 'script-in-play'; script: string } & PlayLocation)
  | { kind: 'loose-script'; path: string; name: string }
  | { kind: 'final-draft'; path: string; name: string; inPlay: PlayLocation | null }
  | { kind: 'document-import'; path: string; name: string; inPlay: PlayLocation | null }
  | { kind: 'unknown'; path: string; name: string };

const IMPORT_EXTENSIONS = new Set([
  'docx', 'pages', 'odt', 'rtf', 'txt', 'md', 'fountain', 'spmd', 'fdx',
  // Taken only to explain how to convert them first.
  'doc', 'gdoc', 'scriv', 'scrivx', 'wdz', 'wdx', 'pdf', 'zip',
]);

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** Whether the import takes a file of this name (or explains how to convert it). */
export function isImportFile(name: string): boolean {
  return IMPORT_EXTENSIONS.has(extensionOf(name));
}

/** `child` lies strictly inside `folder`, compared by path key; a folder is not inside itself. */
export function isInside(child: string, folder: string): boolean {
  const f = pathKey(folder);
  return pathKey(child).startsWith(f === '' ? '/' : `${f}/`);
}

/** The play is a direct child of the Plays folder open now. */
export function inPlaysFolder(play: PlayLocation, playsRoot: string | null): boolean {
  return playsRoot !== null && pathKey(playsRoot) === pathKey(play.playsFolder);
}

export function classifyOpened(facts: OpenedFacts): OpenRoute {
  const { path } = facts;
  const name = baseName(path);
  if (!facts.exists) return { kind: 'unknown', path, name };
  const nearestDir = facts.playDirs.find((d) => d.playFiles.some(isPlayFileName));
  const nearest: PlayLocation | null = nearestDir
    ? { playDir: nearestDir.dir, playsFolder: parentOf(nearestDir.dir), dirName: baseName(nearestDir.dir) }
    : null;
  if (facts.isDir) {
    if (/\.(pages|scriv)$/i.test(name)) return { kind: 'document-import', path, name, inPlay: nearest };
    if (nearest && pathKey(nearest.playDir) === pathKey(path)) return { kind: 'play', ...nearest };
    return { kind: 'unknown', path, name };
  }
  const ext = extensionOf(name);
  if (nearest && isPlayFileName(name) && pathKey(parentOf(path)) === pathKey(nearest.playDir)) {
    return { kind: 'play', ...nearest };
  }
  if (ext === 'fountain') {
    if (!nearest) return { kind: 'loose-script', path, name };
    return { kind: 'script-in-play', ...nearest, script: relativeTo(path, nearest.playDir) ?? name };
  }
  if (ext === 'fdx') return { kind: 'final-draft', path, name, inPlay: nearest };
  if (isImportFile(name)) return { kind: 'document-import', path, name, inPlay: nearest };
  return { kind: 'unknown', path, name };
}
