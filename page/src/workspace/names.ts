// Titles to file names and back, and the sync services' conflict-copy names.
import { pathKey } from '../storage/path-key';

const FORBIDDEN = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;
const DEVICE = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;
const MAX_STEM = 120;

/** The only transform from a title to a file name; it removes only what a file system cannot hold. */
export function fileName(title: string): string {
  let name = title.normalize('NFC').replace(FORBIDDEN, '');
  name = name.replace(/\s+/gu, ' ').trim();
  name = name.replace(/[. ]+$/u, '').replace(/^\.+/u, '').trim();
  if (name.length > MAX_STEM) name = name.slice(0, MAX_STEM).trim();
  if (name === '') return 'Untitled';
  const dot = name.indexOf('.');
  const stem = dot < 0 ? name : name.slice(0, dot);
  if (DEVICE.test(stem)) name = `${stem}-file${name.slice(stem.length)}`;
  return name;
}

export function titleFromFileName(pathOrName: string): string {
  const name = pathOrName.slice(pathOrName.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** `name` as a file name, with " 2", " 3", ... when the path key is taken. */
export function uniqueFileName(name: string, taken: Iterable<string>): string {
  const base = fileName(name);
  const keys = new Set<string>();
  for (const t of taken) keys.add(pathKey(t));
  if (!keys.has(pathKey(base))) return base;
  for (let n = 2; ; n++) {
    const candidate = `${base} ${n}`;
    if (!keys.has(pathKey(candidate))) return candidate;
  }
}

const SYNCTHING = /\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}\./;
const DROPBOX = /\s\(.+conflicted copy \d{4}-\d{2}-\d{2}\)/i;

export function conflictOriginal(name: string): string | null {
  const s = SYNCTHING.exec(name);
  if (s) return name.slice(0, s.index) + name.slice(s.index + s[0].length - 1);
  const d = DROPBOX.exec(name);
  if (d) {
    const after = name.slice(d.index + d[0].length);
    return name.slice(0, d.index) + (after.startsWith('.') ? after : '');
  }
  return null;
}

export function isProviderConflictCopy(name: string): boolean {
  return conflictOriginal(name) !== null;
}
