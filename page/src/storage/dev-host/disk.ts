// The development host's in-memory disk: the sample Plays folder, the files outside it, folders.
import { matchingPath } from '../path-key';
import type { VaultEntry } from '../records';
import { ROOT, SEED_TIME_MS, seedOutside, seedStore } from './samples';


const stripSlashes = (p: string): string => {
  let end = p.length;
  while (end > 1 && p[end - 1] === '/') end--;
  return p.slice(0, end);
};

export class DevDisk {
  /** ROOT-relative key → text */
  readonly store = seedStore();
  /** absolute path → text */
  readonly outside = seedOutside();
  /** absolute path → bytes */
  readonly outsideBytes = new Map<string, Uint8Array>();
  /** keys of folders that hold no file yet */
  readonly dirs = new Set<string>();
  readonly mtimes = new Map<string, number>();
  openAt = ROOT;

  constructor(private readonly now: () => number) {}

  /** Where a file is kept: ROOT-relative inside the sample Plays folder, else absolute. */
  keyOfAbs(path: string): string {
    const p = stripSlashes(path);
    if (p === ROOT) return '';
    return p.startsWith(ROOT + '/') ? p.slice(ROOT.length + 1) : p;
  }

  absOf(key: string): string {
    return key.startsWith('/') ? key : key === '' ? ROOT : `${ROOT}/${key}`;
  }

  /** `rel` under the open folder, as a key; refuses what would leave it. */
  toKey(rel: string): string {
    const names: string[] = [];
    if (rel.startsWith('/') || rel.startsWith('\\') || /^[A-Za-z]:/.test(rel)) throw 'path escapes the vault';
    for (const name of rel.split(/[/\\]/)) {
      if (name === '' || name === '.') continue;
      if (name === '..') throw 'path escapes the vault';
      names.push(name);
    }
    const base = this.openAt === '/' ? '' : this.openAt;
    return this.keyOfAbs(names.length ? `${base}/${names.join('/')}` : this.openAt);
  }

  /** A key relative to the open folder, for event payloads and listings. */
  relOfKey(key: string): string {
    const abs = this.absOf(key);
    return abs.startsWith(this.openAt + '/') ? abs.slice(this.openAt.length + 1) : abs === this.openAt ? '' : abs;
  }

  textMap(key: string): Map<string, string> {
    return key.startsWith('/') ? this.outside : this.store;
  }

  /** The stored key that names `key` (an exact spelling first, else one unambiguous by path key). */
  findFile(key: string): string | undefined {
    const map = this.textMap(key);
    if (map.has(key)) return key;
    return matchingPath(key, map.keys());
  }

  getText(key: string): string | undefined {
    const found = this.findFile(key);
    return found === undefined ? undefined : this.textMap(key).get(found);
  }

  setText(key: string, text: string): void {
    const found = this.findFile(key) ?? key;
    this.textMap(key).set(found, text);
    this.mtimes.set(found, this.now());
  }

  *filesAbs(): Iterable<string> {
    for (const k of this.store.keys()) yield this.absOf(k);
    yield* this.outside.keys();
    yield* this.outsideBytes.keys();
  }

  isFileAbs(path: string): boolean {
    const key = this.keyOfAbs(path);
    return this.textMap(key).has(key) || this.outsideBytes.has(path);
  }

  /** A folder: one with no file yet, or anything below it. */
  isDirAbs(path: string): boolean {
    const p = stripSlashes(path);
    if (this.isFileAbs(p)) return false;
    if (this.dirs.has(this.keyOfAbs(p))) return true;
    const prefix = p === '/' ? '/' : p + '/';
    for (const f of this.filesAbs()) if (f.startsWith(prefix)) return true;
    for (const d of this.dirs) if (this.absOf(d).startsWith(prefix)) return true;
    return false;
  }

  existsAbs(path: string): boolean {
    return this.isFileAbs(stripSlashes(path)) || this.isDirAbs(path);
  }

  /** Names directly inside a folder, with whether each is a folder. */
  childrenAbs(dir: string): Map<string, boolean> {
    const p = stripSlashes(dir);
    const prefix = p === '/' ? '/' : p + '/';
    const out = new Map<string, boolean>();
    const add = (path: string, isFile: boolean) => {
      if (!path.startsWith(prefix) || path === p) return;
      const rest = path.slice(prefix.length);
      const slash = rest.indexOf('/');
      const name = slash < 0 ? rest : rest.slice(0, slash);
      if (name === '') return;
      out.set(name, (out.get(name) ?? false) || slash >= 0 || !isFile);
    };
    for (const f of this.filesAbs()) add(f, true);
    for (const d of this.dirs) add(this.absOf(d), false);
    return out;
  }

  list(relDir: string): VaultEntry[] {
    const dirKey = this.toKey(relDir);
    const dirAbs = this.absOf(dirKey);
    // As the host does: a folder that is not there cannot be listed (the open folder always can).
    if (dirAbs !== this.openAt && !this.isDirAbs(dirAbs)) throw `ENOENT ${relDir}`;
    const relBase = relDir.split(/[/\\]/).filter((n) => n !== '' && n !== '.').join('/');
    const entries: VaultEntry[] = [];
    for (const [name, isDir] of this.childrenAbs(dirAbs)) {
      const childKey = this.keyOfAbs(`${dirAbs === '/' ? '' : dirAbs}/${name}`);
      entries.push({
        name,
        relPath: relBase === '' ? name : `${relBase}/${name}`,
        isDir,
        isSyncArtifact: false,
        modifiedMs: isDir ? null : (this.mtimes.get(childKey) ?? SEED_TIME_MS),
      });
    }
    return entries.sort((a, b) => a.name.localeCompare(b.name));
  }

  /** Deletes the key and everything below it. */
  remove(key: string): void {
    const abs = this.absOf(key);
    const below = (k: string) => {
      const a = this.absOf(k);
      return a === abs || a.startsWith(abs + '/');
    };
    for (const map of [this.store, this.outside]) for (const k of [...map.keys()]) if (below(k)) map.delete(k);
    for (const k of [...this.outsideBytes.keys()]) if (below(k)) this.outsideBytes.delete(k);
    for (const d of [...this.dirs]) if (below(d)) this.dirs.delete(d);
  }

  /** Moves the files and empty folders below `from` to `to`. */
  move(fromKey: string, toKey: string): void {
    const fromAbs = this.absOf(fromKey);
    const toAbs = this.absOf(toKey);
    const target = (a: string) => (a === fromAbs ? toAbs : a.startsWith(fromAbs + '/') ? toAbs + a.slice(fromAbs.length) : null);
    for (const map of [this.store, this.outside]) {
      for (const [k, text] of [...map.entries()]) {
        const t = target(this.absOf(k));
        if (t === null) continue;
        map.delete(k);
        const nk = this.keyOfAbs(t);
        this.textMap(nk).set(nk, text);
        const m = this.mtimes.get(k);
        this.mtimes.delete(k);
        this.mtimes.set(nk, m ?? this.now());
      }
    }
    for (const d of [...this.dirs]) {
      const t = target(this.absOf(d));
      if (t !== null) {
        this.dirs.delete(d);
        this.dirs.add(this.keyOfAbs(t));
      }
    }
  }

  mkdir(key: string): void {
    if (!this.existsAbs(this.absOf(key))) this.dirs.add(key);
  }
}
