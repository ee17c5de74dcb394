// A play's length in pages for the Plays screen: the pagination engine's count of its first
// script in its own format, kept in the play's store keyed by what it was counted from. The
// pages are the script's, as the editor counts them; the opening sheets before them (its title
// page, its cast page) are counted apart, so that the two numbers never disagree.
import { DEFAULT_FORMAT_ID, type FormatSpec } from '../format';
import { parse } from '../fountain';
import { paginateDoc, paginateFrontMatter } from '../layout';
import type { VaultPlay } from './discovery';

/** `pages`: the script's pages, as the editor's page count says; `sheets`: the opening sheets printed before them. */
export type PlayPages = { kind: 'pages'; pages: number; sheets: number } | { kind: 'no-format'; format: string } | { kind: 'unknown' };

export interface PageCount {
  pages: number;
  sheets: number;
}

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

export function countPages(fountain: string, spec: FormatSpec): PageCount {
  const { frontMatter, doc } = parse(fountain);
  return { pages: paginateDoc(doc, spec, { frontMatter }).pages.length, sheets: paginateFrontMatter(frontMatter, spec).length };
}

const isCount = (n: unknown): n is number => Number.isInteger(n) && (n as number) >= 0;

export function cachedPages(raw: string | null, key: PagesKey): PageCount | null {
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
  // A count kept before the opening sheets were counted apart is counted again.
  return isCount(o.pages) && isCount(o.sheets) ? { pages: o.pages, sheets: o.sheets } : null;
}

export function cacheText(key: PagesKey, count: PageCount): string {
  return JSON.stringify({ script: key.script, modified: key.modified, format: key.format, spec: key.spec, pages: count.pages, sheets: count.sheets }) + '\n';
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
    if (hit !== null) return { pages: { kind: 'pages', ...hit }, counted: false };
  }
  let count: PageCount;
  try {
    count = countPages(await io.read(play.script), spec);
  } catch {
    return { pages: { kind: 'unknown' }, counted: false };
  }
  if (key) await io.cacheWrite(play.id, cacheText(key, count)).catch(() => undefined);
  return { pages: { kind: 'pages', ...count }, counted: true };
}
