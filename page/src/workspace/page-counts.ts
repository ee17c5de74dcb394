// A play's length in pages for the Plays screen: the pagination engine's count of its first
// script in its own format, kept in the play's store keyed by what it was counted from.
import { DEFAULT_FORMAT_ID, type FormatSpec } from '../format';
import { parse } from '../fountain';
import { paginateDoc, paginateFrontMatter } from '../layout';
import type { VaultPlay } from './discovery';

export type PlayPages = { kind: 'pages'; pages: number } | { kind: 'no-format'; format: string } | { kind: 'unknown' };

export const PAGES_CACHE = 'cache/pages.json';

export interface PagesKey {
  script: string;
  modified: string;
  format: string;
  spec: string;
}

export interface PageCountIo {
  read(rel: string): Promise<string>;
  cacheRead(playId: string): Promise<string | null>;
  cacheWrite(playId: string, content: string): Promise<void>;
}

export interface FormatLookup {
  get(id: string): FormatSpec | undefined;
}

/** 32-bit FNV-1a over the UTF-16 code units of the record's compact JSON; it only detects change. */
export function specFingerprint(spec: FormatSpec): string {
  const text = JSON.stringify(spec);
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16).padStart(8, '0');
}

export function countPages(fountain: string, spec: FormatSpec): number {
  const { frontMatter, doc } = parse(fountain);
  return paginateFrontMatter(frontMatter, spec).length + paginateDoc(doc, spec).pages.length;
}

export function cachedPages(raw: string | null, key: PagesKey): number | null {
  if (raw === null || raw === '') return null;
  let v: unknown;
  try {
    v = JSON.parse(raw);
  } catch {
    return null;
  }
  if (v === null || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  if (o.script !== key.script || o.modified !== key.modified || o.format !== key.format || o.spec !== key.spec) return null;
  return Number.isInteger(o.pages) && (o.pages as number) >= 0 ? (o.pages as number) : null;
}

export function cacheText(key: PagesKey, pages: number): string {
  return JSON.stringify({ script: key.script, modified: key.modified, format: key.format, spec: key.spec, pages }) + '\n';
}

export async function playPages(play: VaultPlay, registry: FormatLookup, io: PageCountIo): Promise<{ pages: PlayPages; counted: boolean }> {
  if (play.problem || !play.script) return { pages: { kind: 'unknown' }, counted: false };
  const format = play.format ?? DEFAULT_FORMAT_ID;
  const spec = registry.get(format);
  if (!spec) return { pages: { kind: 'no-format', format }, counted: false };
  const key: PagesKey | null = play.scriptModified
    ? { script: play.script, modified: play.scriptModified, format, spec: specFingerprint(spec) }
    : null;
  if (key) {
    const raw = await io.cacheRead(play.id).catch(() => null);
    const hit = cachedPages(raw, key);
    if (hit !== null) return { pages: { kind: 'pages', pages: hit }, counted: false };
  }
  let pages: number;
  try {
    pages = countPages(await io.read(play.script), spec);
  } catch {
    return { pages: { kind: 'unknown' }, counted: false };
  }
  if (key) await io.cacheWrite(play.id, cacheText(key, pages)).catch(() => undefined);
  return { pages: { kind: 'pages', pages }, counted: true };
}
