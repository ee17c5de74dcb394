// The page's one rule for comparing paths, and the few helpers that take whole system paths apart.
// A key only compares: reads and writes always keep the spelling the host or the listing gave.

const DRIVE_PATH = /^[A-Za-z]:[\\/]/;

/** A Windows whole path starts with a drive letter, ":" and a separator, or with "\\". */
export function isWindowsPath(path: string): boolean {
  return DRIVE_PATH.test(path) || path.startsWith('\\\\');
}

function isSeparator(ch: string, windows: boolean): boolean {
  return ch === '/' || (windows && ch === '\\');
}

function lastSeparator(path: string, windows: boolean): number {
  for (let i = path.length - 1; i >= 0; i--) {
    if (isSeparator(path[i]!, windows)) return i;
  }
  return -1;
}

/** The whole path without its trailing separators; a root keeps its own. */
export function trimSeparators(path: string): string {
  const windows = isWindowsPath(path);
  let end = path.length;
  while (end > 0 && isSeparator(path[end - 1]!, windows)) end--;
  if (end === 0) return path.slice(0, 1);
  const left = path.slice(0, end);
  if (windows && /^[A-Za-z]:$/.test(left)) return `${left}\\`;
  return left;
}

/** The last name of a whole path; empty for a root. */
export function baseName(path: string): string {
  const trimmed = trimSeparators(path);
  const at = lastSeparator(trimmed, isWindowsPath(path));
  return at < 0 ? trimmed : trimmed.slice(at + 1);
}

/** The folder a whole path is in; a root is its own parent. */
export function parentOf(path: string): string {
  const windows = isWindowsPath(path);
  const trimmed = trimSeparators(path);
  const at = lastSeparator(trimmed, windows);
  if (windows) return at <= 2 ? `${trimmed.slice(0, 2)}\\` : trimmed.slice(0, at);
  return at <= 0 ? '/' : trimmed.slice(0, at);
}

/** A whole folder path and a play-relative path joined as the system writes it. */
export function joinPath(folder: string, inside: string): string {
  const windows = isWindowsPath(folder);
  const sep = windows ? '\\' : '/';
  const base = trimSeparators(folder);
  const rest = windows ? inside.replace(/\//g, '\\') : inside;
  return base.endsWith(sep) ? base + rest : base + sep + rest;
}

/** The comparison key: "/" separators, NFC, no trailing separator, lower case. */
export function pathKey(path: string): string {
  const slashed = isWindowsPath(path) ? path.replace(/\\/g, '/') : path;
  let key = slashed.normalize('NFC');
  let end = key.length;
  while (end > 0 && key[end - 1] === '/') end--;
  key = key.slice(0, end);
  return key.toLowerCase().normalize('NFC');
}

export function samePath(a: string, b: string): boolean {
  return pathKey(a) === pathKey(b);
}

/**
 * Where `child` lies inside `folder`, names joined with "/" in the child's own spelling,
 * or null when it is not strictly inside (a folder is not inside itself).
 */
export function relativeTo(child: string, folder: string): string | null {
  const f = pathKey(folder);
  const c = pathKey(child);
  const prefix = f.endsWith('/') ? f : `${f}/`;
  if (!c.startsWith(prefix)) return null;
  const count = c.slice(prefix.length).split('/').length;
  const names = trimSeparators(child).split(isWindowsPath(child) ? /[\\/]/ : '/');
  return names.slice(names.length - count).join('/');
}

/**
 * A play-relative path with its leading folder `from` replaced by `to`. Compared name by name,
 * so a prefix matches even when the two spell it in Unicode forms of different lengths.
 */
export function replacePathPrefix(path: string, from: string, to: string): string {
  const names = path.split('/');
  const n = from.split('/').length;
  if (names.length < n || !samePath(names.slice(0, n).join('/'), from)) return path;
  return [to, ...names.slice(n)].join('/');
}

/**
 * The candidate that is the same path: an exact spelling wins; two different candidates with the
 * same key (letter-case twins on a case-sensitive disk) are ambiguous and neither is chosen.
 */
export function matchingPath(path: string, candidates: Iterable<string>): string | undefined {
  const key = pathKey(path);
  let found: string | undefined;
  let ambiguous = false;
  for (const candidate of candidates) {
    if (candidate === path) return candidate;
    if (pathKey(candidate) !== key) continue;
    if (found === undefined) found = candidate;
    else if (found !== candidate) ambiguous = true;
  }
  return ambiguous ? undefined : found;
}
