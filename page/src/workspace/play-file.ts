// The play file: the one record of what a play's files cannot say for themselves.
import { isPlainObject, parseJson, stringifyCanonical, type KeyTemplate } from './canonical-json';
import { BINDER_ITEM_TYPES, type BinderItem, type BinderItemType } from '../materials/binder-item';
import { APP_VERSION } from '../storage/app-version';
import { NO_FILE_YET } from '../storage/records';
import { errorText, type VaultPort, type WriteOutcome } from './vault-port';

export { parseJson, stringifyCanonical, type KeyTemplate, NO_FILE_YET };
export { BINDER_ITEM_TYPES, type BinderItem, type BinderItemType };

export const PLAY_EXT = '.vorlandine';
export const PLAY_KIND = 'vorlandine/play';
export const SCHEMA_VERSION = 1;
export const DEFAULT_PLAY_LANGUAGE = 'en-US';
export const GENERATOR = Object.freeze({ app: 'Vorlandine', version: APP_VERSION });
export const MALFORMED_MESSAGE = "This play's details need repair.";

export type CardColor = 'cream' | 'oxide' | 'ink' | 'sea' | 'moss' | 'amber' | 'ash';
export const CARD_COLORS: readonly CardColor[] = ['cream', 'oxide', 'ink', 'sea', 'moss', 'amber', 'ash'];

export interface Card {
  color: CardColor;
  status: string;
  label: string;
  boardNote: string;
  [unknown: string]: unknown;
}

export interface SceneAnchor {
  ordinal: number;
  headingHash: string;
  embeddedId: string | null;
  [unknown: string]: unknown;
}

export interface SceneRecord {
  id: string;
  anchor: SceneAnchor;
  card: Card;
  [unknown: string]: unknown;
}

export interface ScriptData {
  scenes: SceneRecord[];
  orphans: SceneRecord[];
  castHidden?: string[];
  [unknown: string]: unknown;
}

export interface PlaySettings {
  format?: string;
  language?: string;
  sceneAnchors?: 'manifest' | 'embedded';
  autosave?: { debounceMs: number; maxWaitMs: number };
  [unknown: string]: unknown;
}

export interface PlayFile {
  kind: typeof PLAY_KIND;
  schemaVersion: number;
  id: string;
  status?: string;
  logline?: string;
  created: string;
  modified: string;
  generator: { app: string; version: string; [unknown: string]: unknown };
  settings: PlaySettings;
  binder: BinderItem[];
  scripts: Record<string, ScriptData>;
  [unknown: string]: unknown;
}

export interface Loaded<T> {
  data: T;
  hash: string;
}

export type PlayRead =
  | { status: 'valid' | 'unsupported'; raw: string; data: PlayFile; hash: string }
  | { status: 'malformed'; raw: string; hash: string; message: string }
  | { status: 'absent' | 'unreadable'; message: string };

export type PlayCommit =
  | { status: 'ok'; data: PlayFile; hash: string; over: string }
  | { status: 'stale'; data: PlayFile | null; hash: string | null }
  | { status: 'read-only' };

const SCENE_TMPL: KeyTemplate = {
  id: true,
  anchor: { ordinal: true, headingHash: true, embeddedId: true },
  card: { color: true, status: true, label: true, boardNote: true },
};
export const SCRIPT_DATA_TMPL: KeyTemplate = { scenes: SCENE_TMPL, orphans: SCENE_TMPL, castHidden: true };
const BINDER_TMPL: { [key: string]: KeyTemplate | true } = { id: true, type: true, path: true };
BINDER_TMPL.children = BINDER_TMPL;
export const PLAY_TMPL: KeyTemplate = {
  kind: true,
  schemaVersion: true,
  id: true,
  status: true,
  logline: true,
  created: true,
  modified: true,
  generator: { app: true, version: true },
  settings: { format: true, language: true, sceneAnchors: true, autosave: true },
  binder: BINDER_TMPL,
  scripts: { '*': SCRIPT_DATA_TMPL },
};

const has = (o: object, k: string): boolean => Object.prototype.hasOwnProperty.call(o, k);
const ID_RE = /^[A-Za-z0-9_-]{1,64}$/;
const MAX_ARRAY_DEPTH = 128;

export function playFileName(folderName: string): string {
  return folderName + PLAY_EXT;
}

export function isPlayFileName(name: string): boolean {
  return name.length > PLAY_EXT.length && name.endsWith(PLAY_EXT);
}

const byCodeUnits = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

export function choosePlayFile(folderName: string, names: readonly string[]): string | null {
  const files = names.filter(isPlayFileName).sort(byCodeUnits);
  if (files.length === 0) return null;
  const own = playFileName(folderName);
  return files.includes(own) ? own : (files[0] ?? null);
}

export function isReadOnly(schemaVersion: unknown): boolean {
  return typeof schemaVersion === 'number' && schemaVersion > SCHEMA_VERSION;
}

export function serializePlay(play: PlayFile): string {
  return stringifyCanonical(play, PLAY_TMPL);
}

function isId(v: unknown): v is string {
  return typeof v === 'string' && ID_RE.test(v);
}

function safeRelPath(p: unknown): boolean {
  if (typeof p !== 'string' || p === '') return false;
  if (p.startsWith('/') || p.startsWith('\\') || /^[A-Za-z]:/.test(p)) return false;
  return !p.split(/[/\\]/).includes('..');
}

function validBinder(items: unknown, depth: number, ids: Set<string>): boolean {
  if (!Array.isArray(items) || depth > MAX_ARRAY_DEPTH) return false;
  for (const item of items) {
    if (!isPlainObject(item) || !isId(item.id) || ids.has(item.id)) return false;
    ids.add(item.id);
    if (!safeRelPath(item.path) || !BINDER_ITEM_TYPES.includes(item.type as BinderItemType)) return false;
    if (has(item, 'children')) {
      if (item.type !== 'folder' || !validBinder(item.children, depth + 1, ids)) return false;
    }
  }
  return true;
}

function validCardStatus(s: unknown): boolean {
  return typeof s === 'string' && s.length <= 40 && !/\p{Cc}/u.test(s);
}

function validScene(r: unknown): boolean {
  if (!isPlainObject(r) || !isId(r.id) || !isPlainObject(r.anchor) || !isPlainObject(r.card)) return false;
  const { anchor, card } = r;
  return (
    Number.isInteger(anchor.ordinal) &&
    (anchor.ordinal as number) >= 0 &&
    typeof anchor.headingHash === 'string' &&
    (anchor.embeddedId === null || typeof anchor.embeddedId === 'string') &&
    CARD_COLORS.includes(card.color as CardColor) &&
    validCardStatus(card.status) &&
    typeof card.label === 'string' &&
    typeof card.boardNote === 'string'
  );
}

function validSettings(s: Record<string, unknown>): boolean {
  if (has(s, 'format') && typeof s.format !== 'string') return false;
  if (has(s, 'language') && canonicalLanguage(s.language) === null) return false;
  if (has(s, 'sceneAnchors') && s.sceneAnchors !== 'manifest' && s.sceneAnchors !== 'embedded') return false;
  if (has(s, 'autosave')) {
    const a = s.autosave;
    const ok = (n: unknown): boolean => typeof n === 'number' && Number.isFinite(n) && n >= 0;
    if (!isPlainObject(a) || !ok(a.debounceMs) || !ok(a.maxWaitMs)) return false;
  }
  return true;
}

export function validPlayShape(value: unknown): value is PlayFile {
  if (!isPlainObject(value)) return false;
  const v = value;
  if (v.kind !== PLAY_KIND || !isId(v.id)) return false;
  if (!Number.isInteger(v.schemaVersion) || (v.schemaVersion as number) < 1) return false;
  if (typeof v.created !== 'string' || typeof v.modified !== 'string') return false;
  if (!isPlainObject(v.generator) || typeof v.generator.app !== 'string' || typeof v.generator.version !== 'string') return false;
  if (!isPlainObject(v.settings) || !isPlainObject(v.scripts)) return false;
  for (const k of ['status', 'logline']) if (has(v, k) && typeof v[k] !== 'string') return false;
  if (!validSettings(v.settings)) return false;
  if (!validBinder(v.binder, 1, new Set())) return false;
  for (const [id, data] of Object.entries(v.scripts)) {
    if (!isId(id) || !isPlainObject(data)) return false;
    if (!Array.isArray(data.scenes) || !Array.isArray(data.orphans)) return false;
    if (!data.scenes.every(validScene) || !data.orphans.every(validScene)) return false;
    if (has(data, 'castHidden') && !(Array.isArray(data.castHidden) && data.castHidden.every((x) => typeof x === 'string'))) {
      return false;
    }
  }
  return true;
}

export function decodePlayFile(raw: string, hash: string): PlayRead {
  let value: unknown;
  try {
    value = parseJson(raw);
  } catch {
    return { status: 'malformed', raw, hash, message: MALFORMED_MESSAGE };
  }
  if (!validPlayShape(value)) return { status: 'malformed', raw, hash, message: MALFORMED_MESSAGE };
  return { status: isReadOnly(value.schemaVersion) ? 'unsupported' : 'valid', raw, data: value, hash };
}

const ABSENT_RE = /enoent|no such file|os error 2(?!\w)/i;

export async function readPlayFile(vault: Pick<VaultPort, 'read'>, rel: string): Promise<PlayRead> {
  try {
    const { content, hash } = await vault.read(rel);
    return decodePlayFile(content, hash);
  } catch (e) {
    const message = errorText(e);
    return { status: ABSENT_RE.test(message) ? 'absent' : 'unreadable', message };
  }
}

export function writePlayFile(
  vault: Pick<VaultPort, 'write'>,
  rel: string,
  play: PlayFile,
  expected: string,
): Promise<WriteOutcome> {
  return vault.write(rel, serializePlay(play), expected, true);
}

function withoutModified(play: PlayFile): string {
  const { modified: _drop, ...rest } = play;
  return stringifyCanonical(rest, PLAY_TMPL);
}

export function sameIgnoringModified(a: PlayFile, b: PlayFile): boolean {
  return withoutModified(a) === withoutModified(b);
}

/**
 * Writes `build(prior)` under the expected hash; when another writer got there first, rebuilds
 * once on the file as it now is. Never writes over bytes it has not read.
 */
export async function commitPlay(
  vault: Pick<VaultPort, 'read' | 'write'>,
  rel: string,
  base: Loaded<PlayFile> | null,
  build: (prior: PlayFile | null) => PlayFile,
  nowIso: string,
): Promise<PlayCommit> {
  let prior: PlayFile | null = base ? base.data : null;
  let expected = base ? base.hash : NO_FILE_YET;
  for (let attempt = 0; attempt < 2; attempt++) {
    if (prior && isReadOnly(prior.schemaVersion)) return { status: 'read-only' };
    const built = build(prior);
    if (prior && sameIgnoringModified(prior, built)) return { status: 'ok', data: prior, hash: expected, over: expected };
    // Stamp a copy so the record the caller built stays as it was given back.
    const next: PlayFile = { ...built, modified: nowIso };
    const outcome = await writePlayFile(vault, rel, next, expected);
    if (outcome.status === 'ok') return { status: 'ok', data: next, hash: outcome.hash, over: expected };
    const fresh = await readPlayFile(vault, rel);
    if (fresh.status === 'unsupported') return { status: 'read-only' };
    if (fresh.status !== 'valid') return { status: 'stale', data: null, hash: null };
    prior = fresh.data;
    expected = fresh.hash;
  }
  return { status: 'stale', data: prior, hash: expected };
}

export function emptyScriptData(): ScriptData {
  return { scenes: [], orphans: [] };
}

export function scriptDataFor(play: PlayFile, binderId: string): ScriptData {
  const scripts = play.scripts;
  if (!isPlainObject(scripts) || !has(scripts, binderId)) return emptyScriptData();
  const data = scripts[binderId];
  if (!isPlainObject(data)) return emptyScriptData();
  return {
    ...data,
    scenes: Array.isArray(data.scenes) ? data.scenes : [],
    orphans: Array.isArray(data.orphans) ? data.orphans : [],
  } as ScriptData;
}

export function withScriptData(play: PlayFile, binderId: string, data: ScriptData): PlayFile {
  // A computed key defines an own property even for "__proto__", so an id never reaches a prototype.
  return { ...play, scripts: { ...play.scripts, [binderId]: data } };
}

export function withBinder(play: PlayFile, binder: BinderItem[]): PlayFile {
  return { ...play, binder };
}

export function defaultCard(): Card {
  return { color: 'cream', status: '', label: '', boardNote: '' };
}

export type SpellingLanguage = 'en-US' | 'en-GB';

export function canonicalLanguage(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const t = value.trim();
  if (t === '' || t.length > 100) return null;
  try {
    return Intl.getCanonicalLocales(t)[0] ?? null;
  } catch {
    return null;
  }
}

export function spellingLanguage(value: unknown): SpellingLanguage | null {
  const tag = canonicalLanguage(value);
  if (tag === null) return null;
  const loc = new Intl.Locale(tag);
  if (loc.language !== 'en') return null;
  if (loc.region === 'GB') return 'en-GB';
  if (loc.region === undefined || loc.region === 'US') return 'en-US';
  return null;
}

export function languageHelp(value: unknown): string {
  const lang = spellingLanguage(value);
  if (lang === 'en-GB') return 'British spelling, screen readers and PDFs. Saved for this play.';
  if (lang === 'en-US') return 'American spelling, screen readers and PDFs. Saved for this play.';
  return 'Screen readers and PDFs use this language. No spelling dictionary is bundled for it.';
}
