// The plays of a Plays folder, the folders that cannot be one, and new plays on disk.
import { baseName, matchingPath, relativeTo } from '../storage/path-key';
import { ulid } from '../storage/ulid';
import { fileName, uniqueFileName } from './names';
import {
  GENERATOR,
  PLAY_KIND,
  SCHEMA_VERSION,
  choosePlayFile,
  isPlayFileName,
  playFileName,
  readPlayFile,
  serializePlay,
  type BinderItem,
  type PlayFile,
} from './play-file';
import type { VaultEntry, VaultPort } from './vault-port';
import type { FolderFacts } from '../storage/records';

export interface VaultPlay {
  dir: string;
  title: string;
  id: string;
  file: string;
  status?: string;
  logline?: string;
  modified?: string;
  script?: string;
  scriptModified?: string;
  format?: string;
  problem?: 'malformed' | 'unreadable' | 'absent';
}

export interface FolderOfPlays {
  dir: string;
  plays: number;
}

export interface PlaysFolderHint {
  folders: FolderOfPlays[];
  sentence: string;
}

export interface OpenPlaysFolder {
  path: string;
  plays: number;
}

export type { FolderFacts };

/** An imported draft's original, kept under Originals. */
export type KeptFile = { name: string; content: string } | { name: string; base64: string };

export const LOOK_BELOW = 200;
export const MOST_HINTED = 3;
export const MATERIAL_FOLDERS = ['Characters', 'Notes'] as const;
export const STARTING_AUTOSAVE = { debounceMs: 600, maxWaitMs: 2000 } as const;

const collator = new Intl.Collator();

function discoverable(e: VaultEntry): boolean {
  return e.isDir && !e.isSyncArtifact && !e.name.startsWith('.');
}

const lastSegment = (dir: string): string => dir.slice(dir.lastIndexOf('/') + 1);

function firstScript(binder: unknown): BinderItem | null {
  if (!Array.isArray(binder)) return null;
  for (const item of binder as BinderItem[]) {
    if (item?.type === 'script') return item;
    const inner = firstScript(item?.children);
    if (inner) return inner;
  }
  return null;
}

async function scriptTime(
  vault: Pick<VaultPort, 'list'>,
  dir: string,
  scriptPath: string,
  top: readonly VaultEntry[],
): Promise<string | undefined> {
  try {
    const slash = scriptPath.lastIndexOf('/');
    const folder = slash < 0 ? dir : `${dir}/${scriptPath.slice(0, slash)}`;
    const name = scriptPath.slice(slash + 1);
    // A script at the play's top is in the listing already taken.
    const files = (slash < 0 ? top : await vault.list(folder)).filter((e) => !e.isDir);
    const match = matchingPath(name, files.map((e) => e.name));
    const ms = files.find((e) => e.name === match)?.modifiedMs;
    return typeof ms === 'number' ? new Date(ms).toISOString() : undefined;
  } catch {
    return undefined;
  }
}

/** A play's row as its play file gives it, without the times its listing adds. */
export function playRow(dir: string, file: string, data: PlayFile): VaultPlay {
  const d = data as PlayFile & Record<string, unknown>;
  const play: VaultPlay = { dir, title: lastSegment(dir), id: typeof d.id === 'string' ? d.id : dir, file };
  if (typeof d.status === 'string') play.status = d.status;
  if (typeof d.logline === 'string') play.logline = d.logline;
  const format = (d.settings as Record<string, unknown> | undefined)?.format;
  if (typeof format === 'string') play.format = format;
  const script = firstScript(d.binder);
  if (script && typeof script.path === 'string') play.script = `${dir}/${script.path}`;
  return play;
}

/** One candidate folder read as a play, or null when it is none. A damaged play file never hides its folder. */
export async function readPlayAt(vault: Pick<VaultPort, 'list' | 'read'>, dir: string): Promise<VaultPlay | null> {
  try {
    const title = lastSegment(dir);
    // The file a play is named for is read beside the listing that says which file it is.
    const own = playFileName(title);
    const ownRead = readPlayFile(vault, `${dir}/${own}`);
    const top = await vault.list(dir);
    const names = top.filter((e) => !e.isDir).map((e) => e.name);
    const file = choosePlayFile(title, names);
    if (file === null) return null;
    const read = file === own ? await ownRead : await readPlayFile(vault, `${dir}/${file}`);
    if (read.status !== 'valid' && read.status !== 'unsupported') return { dir, title, id: dir, file, problem: read.status };
    const data = read.data as PlayFile & Record<string, unknown>;
    const play = playRow(dir, file, data);
    let time: string | undefined;
    if (play.script !== undefined) {
      time = await scriptTime(vault, dir, play.script.slice(dir.length + 1), top);
      if (time !== undefined) play.scriptModified = time;
    }
    const modified = time ?? (typeof data.modified === 'string' ? data.modified : undefined);
    if (modified !== undefined) play.modified = modified;
    return play;
  } catch {
    return null;
  }
}

function byNewest(a: VaultPlay, b: VaultPlay): number {
  const ma = a.modified ?? '';
  const mb = b.modified ?? '';
  if (ma !== mb) return ma < mb ? 1 : -1;
  return collator.compare(a.title, b.title);
}

/** The plays among the Plays folder's direct children, most recently modified first. */
export async function discoverPlays(vault: Pick<VaultPort, 'list' | 'read'>): Promise<VaultPlay[]> {
  const root = await vault.list('');
  const found = await Promise.all(root.filter(discoverable).map((e) => readPlayAt(vault, e.relPath)));
  return found.filter((p): p is VaultPlay => p !== null).sort(byNewest);
}

/** Folders one level down that hold plays of their own; spends at most `most` listings and never throws. */
export async function discoverPlaysBelow(vault: Pick<VaultPort, 'list' | 'read'>, most = LOOK_BELOW): Promise<FolderOfPlays[]> {
  try {
    let left = most;
    let root: VaultEntry[];
    try {
      root = await vault.list('');
    } catch {
      return [];
    }
    const kept = root.filter(discoverable).sort((a, b) => collator.compare(a.name, b.name)).slice(0, Math.max(0, left));
    left -= kept.length;
    const sized = await Promise.all(
      kept.map(async (e) => {
        try {
          return { entry: e, subs: (await vault.list(e.relPath)).filter(discoverable) };
        } catch {
          return { entry: e, subs: [] as VaultEntry[] };
        }
      }),
    );
    const candidates = sized
      .filter((s) => s.subs.length > 0)
      .sort((a, b) => a.subs.length - b.subs.length || collator.compare(a.entry.name, b.entry.name));
    const noted: FolderOfPlays[] = [];
    for (const { entry, subs } of candidates) {
      if (subs.length > left) break;
      left -= subs.length;
      const plays = await Promise.all(subs.map((s) => readPlayAt(vault, s.relPath)));
      const count = plays.filter((p) => p !== null).length;
      if (count > 0) noted.push({ dir: entry.name, plays: count });
    }
    return noted.sort((a, b) => collator.compare(a.dir, b.dir));
  } catch {
    return [];
  }
}

function listOf(items: string[]): string {
  if (items.length <= 2) return items.join(' and ');
  return `${items.slice(0, -1).join(', ')}, and ${items[items.length - 1]}`;
}

export function playsFolderHint(playsHere: number, below: FolderOfPlays[]): PlaysFolderHint | null {
  if (playsHere > 0) return null;
  const holding = below.filter((f) => f.plays > 0).sort((a, b) => b.plays - a.plays || collator.compare(a.dir, b.dir));
  if (holding.length === 0) return null;
  const folders = holding.slice(0, MOST_HINTED);
  const names = folders.map((f) => `\u201c${f.dir}\u201d`);
  const rest = holding.length - folders.length;
  if (rest > 0) names.push(`${rest} other folder${rest === 1 ? '' : 's'}`);
  return { folders, sentence: `Your plays look like they are in ${listOf(names)} inside this folder.` };
}

const PROVIDER_NAMES: Record<string, string> = {
  icloud: 'iCloud Drive',
  dropbox: 'Dropbox',
  syncthing: 'Syncthing',
  onedrive: 'OneDrive',
  'google-drive': 'Google Drive',
  box: 'Box',
};

export function providerName(id: string): string {
  return Object.prototype.hasOwnProperty.call(PROVIDER_NAMES, id) ? PROVIDER_NAMES[id]! : id.charAt(0).toUpperCase() + id.slice(1);
}

export function providerKind(providers: readonly string[]): string {
  return providers[0] ?? 'local';
}

export function playsFolderRefusal(facts: FolderFacts, open: OpenPlaysFolder | null): string | null {
  if (facts.isPlay) return `\u201c${baseName(facts.path)}\u201d is a play. Choose the folder that holds your plays.`;
  if (facts.insidePlay) {
    return `That folder is inside the play \u201c${baseName(facts.insidePlay)}\u201d. Choose a folder that isn't inside a play.`;
  }
  if (facts.providers.length >= 2) {
    const [a, b] = facts.providers as [string, string];
    return `That folder is in both ${providerName(a)} and ${providerName(b)}. When one of them clears a file to save space, the other can take it as deleted. Choose a folder only one of them keeps.`;
  }
  if (open && open.plays > 0 && relativeTo(facts.path, open.path) !== null) {
    return `That folder is inside your Plays folder, \u201c${baseName(open.path)}\u201d. Choose the Plays folder itself, or a folder outside it.`;
  }
  return null;
}

/** `machine` is the system words' machine, "Mac" or "PC". */
export function wherePlaysLive(providers: readonly string[], machine: string): string {
  const first = providers[0];
  if (first === undefined) return `Your plays live in a folder on this ${machine} only. They will not appear on other devices.`;
  if (first === 'syncthing') return 'Your plays live in a Syncthing folder and appear on the devices it shares with.';
  return `Your plays live in ${providerName(first)} and appear on your other devices.`;
}
export { wherePlaysLive as wherePlaysLiveSentence };

/** Changes a play's status or logline from the Plays screen; false when the play file moved under it. */
export async function updatePlayMeta(
  vault: Pick<VaultPort, 'read' | 'write'>,
  dir: string,
  file: string,
  patch: { status?: string; logline?: string },
  nowIso: string,
): Promise<boolean> {
  const rel = `${dir}/${file}`;
  const read = await readPlayFile(vault, rel);
  // Only a play file that moved under the screen answers false; a refusal is thrown in its own words.
  if (read.status === 'unreadable') throw read.message;
  if (read.status !== 'valid') return false;
  const next: PlayFile = { ...read.data, modified: nowIso };
  if (patch.status !== undefined) {
    if (patch.status === '') delete next.status;
    else next.status = patch.status;
  }
  if (patch.logline !== undefined) {
    if (patch.logline === '') delete next.logline;
    else next.logline = patch.logline;
  }
  const out = await vault.write(rel, serializePlay(next), read.hash, false);
  return out.status === 'ok';
}

export function startingBinder(script: BinderItem): BinderItem[] {
  return [script, ...MATERIAL_FOLDERS.map((name) => ({ id: ulid(), type: 'folder' as const, path: name, children: [] }))];
}

export function starterScript(title: string): string {
  return `Title: ${title}\nCredit: a play by\n\n# ACT ONE\n\n## Scene 1\n\nA bare stage.\n`;
}

function keptName(name: string): string {
  const m = /\.[A-Za-z0-9]+$/.exec(name);
  const ext = m ? m[0] : '';
  const rest = name.slice(0, name.length - ext.length);
  return rest === '' ? fileName(name) : fileName(rest) + ext;
}

/**
 * Writes a whole new play into `dir`, create-only: the script, the kept original, and the play
 * file last, since its appearance is what makes the folder a play.
 */
export async function scaffoldPlayAt(
  vault: Pick<VaultPort, 'create' | 'createBinary'>,
  dir: string,
  title: string,
  nowIso: string,
  script?: string,
  format = 'dg-modern',
  status: string | undefined = 'idea',
  original?: KeptFile,
): Promise<{ scriptPath: string; playPath: string }> {
  const scriptPath = `${dir}/${title}.fountain`;
  const playPath = `${dir}/${title}.vorlandine`;
  await vault.create(scriptPath, script ?? starterScript(title));
  if (original) {
    const rel = `${dir}/Originals/${keptName(original.name)}`;
    if ('base64' in original) await vault.createBinary(rel, original.base64);
    else await vault.create(rel, original.content);
  }
  const scriptId = ulid();
  const play: PlayFile = {
    kind: PLAY_KIND,
    schemaVersion: SCHEMA_VERSION,
    id: ulid(),
    ...(status ? { status } : {}),
    created: nowIso,
    modified: nowIso,
    generator: { ...GENERATOR },
    settings: { format, sceneAnchors: 'manifest', autosave: { ...STARTING_AUTOSAVE } },
    binder: startingBinder({ id: scriptId, type: 'script', path: `${title}.fountain` }),
    scripts: { [scriptId]: { scenes: [], orphans: [] } },
  };
  await vault.create(playPath, serializePlay(play));
  return { scriptPath, playPath };
}

/** Creates a new play in the open Plays folder under a free folder name. */
export async function scaffoldPlayInVault(
  vault: Pick<VaultPort, 'list' | 'create' | 'createBinary'>,
  title: string,
  nowIso: string,
  script?: string,
  format?: string,
  status?: string,
  original?: KeptFile,
): Promise<{ dir: string; script: string }> {
  const taken = (await vault.list('')).map((e) => e.name);
  const dir = uniqueFileName(fileName(title.trim() || 'Untitled Play'), taken);
  const made = await scaffoldPlayAt(vault, dir, dir, nowIso, script, format, status, original);
  return { dir, script: made.scriptPath };
}

/** The play file of the play folder open now. */
export async function resolvePlayFile(vault: Pick<VaultPort, 'list'>, folderName: string): Promise<string | null> {
  const names = (await vault.list('')).filter((e) => !e.isDir).map((e) => e.name);
  return choosePlayFile(folderName, names);
}

export async function allPlayFiles(vault: Pick<VaultPort, 'list'>): Promise<string[]> {
  const names = (await vault.list('')).filter((e) => !e.isDir && isPlayFileName(e.name)).map((e) => e.name);
  return names.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}
