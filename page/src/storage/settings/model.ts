// The page's copy of the writer's settings record and its patch rules: the host's reading of each
// key, and the refusals it would give, so the first frame and an optimistic change need not wait.
// Pure: no storage, no clock.

export type AccentId = 'gilt' | 'velvet' | 'inkblue' | 'iris' | 'system';
export type AppearanceChoice = 'system' | 'light' | 'dark';
export type LaunchChoice = 'plays' | 'lastPlay';
export type UpdateTrack = 'stable' | 'beta' | 'alpha';

export interface Settings {
  accent: AccentId;
  appearance: AppearanceChoice;
  formatOrder: readonly string[];
  interfaceTextSize: number;
  runningTimeStrip: boolean;
  spellcheck: boolean;
  learnedWords: readonly string[];
  playStatuses: readonly string[];
  showProgress: boolean;
  openAtLaunch: LaunchChoice;
  lastPlay: string | null;
  checkForUpdates: boolean;
  updateTrack: UpdateTrack;
  hasUpdateTrackKey: boolean;
  defaultFormat: string | null;
  shareAnalytics: boolean;
  privacyNoticeSeen: boolean;
  commentName: string;
}

export interface WordsPatch {
  add?: readonly string[];
  remove?: readonly string[];
}

export interface SettingsPatch {
  accent?: AccentId;
  appearance?: AppearanceChoice;
  formatOrder?: readonly string[];
  interfaceTextSize?: number;
  runningTimeStrip?: boolean;
  spellcheck?: boolean;
  learnedWords?: WordsPatch;
  playStatuses?: readonly string[];
  showProgress?: boolean;
  openAtLaunch?: LaunchChoice;
  lastPlay?: string | null;
  checkForUpdates?: boolean;
  updateTrack?: UpdateTrack;
  updateTrackKey?: string | null;
  defaultFormat?: string | null;
  shareAnalytics?: boolean;
  privacyNoticeSeen?: boolean;
  commentName?: string;
}

export const ACCENT_IDS: readonly AccentId[] = Object.freeze(['gilt', 'velvet', 'inkblue', 'iris', 'system']);
export const UPDATE_TRACKS: readonly UpdateTrack[] = Object.freeze(['stable', 'beta', 'alpha']);
export const DEFAULT_PLAY_STATUSES: readonly string[] = Object.freeze([
  'idea', 'outlining', 'drafting', 'revising', 'workshop', 'submitted', 'produced', 'shelved',
]);
export const MAX_STATUS_CHARS = 40;
export const MAX_STATUSES = 24;
export const MAX_COMMENT_NAME_CHARS = 24;
export const MAX_WORD_CHARS = 100;
export const MAX_FORMAT_ORDER = 256;
export const MAX_PLAY_REF_CHARS = 512;

const EMPTY: readonly string[] = Object.freeze([]);

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  accent: 'gilt',
  appearance: 'system',
  formatOrder: EMPTY,
  interfaceTextSize: 100,
  runningTimeStrip: true,
  spellcheck: true,
  learnedWords: EMPTY,
  playStatuses: DEFAULT_PLAY_STATUSES,
  showProgress: true,
  openAtLaunch: 'lastPlay',
  lastPlay: null,
  checkForUpdates: true,
  updateTrack: 'stable',
  hasUpdateTrackKey: false,
  defaultFormat: null,
  shareAnalytics: true,
  privacyNoticeSeen: false,
  commentName: '',
} satisfies Settings);

/** The record's fields, in the order of its encoding. */
export const SETTINGS_FIELDS = Object.freeze(Object.keys(DEFAULT_SETTINGS) as (keyof Settings)[]);

const PATCH_FIELDS: ReadonlySet<string> = new Set([
  ...SETTINGS_FIELDS.filter((k) => k !== 'hasUpdateTrackKey'),
  'updateTrackKey',
]);
const BOOLEAN_FIELDS = [
  'runningTimeStrip', 'spellcheck', 'checkForUpdates', 'shareAnalytics', 'privacyNoticeSeen', 'showProgress',
] as const;

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/u;
const codePoints = (s: string): number => [...s].length;
const has = (o: object, k: string): boolean => Object.hasOwn(o, k);
const quoted = (v: unknown): string => JSON.stringify(String(v));

export const isAccentId = (v: unknown): v is AccentId => typeof v === 'string' && (ACCENT_IDS as string[]).includes(v);
export const isUpdateTrack = (v: unknown): v is UpdateTrack =>
  typeof v === 'string' && (UPDATE_TRACKS as string[]).includes(v);
export const isUpdateTrackKey = (v: unknown): v is string => typeof v === 'string' && /^[A-Za-z0-9_-]{43}$/.test(v);
export const isFormatId = (v: unknown): v is string => typeof v === 'string' && /^[a-z0-9][a-z0-9-]{0,63}$/.test(v);
export const isStatus = (v: unknown): v is string =>
  typeof v === 'string' && v !== '' && v === v.trim() && codePoints(v) <= MAX_STATUS_CHARS && !CONTROL.test(v);
export const isPlayRef = (v: unknown): v is string =>
  typeof v === 'string' && v.trim() !== '' && codePoints(v) <= MAX_PLAY_REF_CHARS && !CONTROL.test(v);
export const isCommentName = (v: unknown): v is string =>
  typeof v === 'string' &&
  v === v.trim() &&
  codePoints(v) <= MAX_COMMENT_NAME_CHARS &&
  !CONTROL.test(v) &&
  !/[:[\]]/.test(v);

function asObject(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function readStatuses(value: unknown): readonly string[] {
  const kept: string[] = [];
  for (const s of value as unknown[]) {
    if (isStatus(s) && !kept.some((k) => k.toLowerCase() === s.toLowerCase())) kept.push(s);
  }
  return kept.slice(0, MAX_STATUSES);
}

function readFormatOrder(value: unknown): readonly string[] {
  if (!Array.isArray(value)) return EMPTY;
  const kept: string[] = [];
  for (const id of value) {
    if (kept.length >= MAX_FORMAT_ORDER) break;
    if (isFormatId(id) && !kept.includes(id)) kept.push(id);
  }
  return kept;
}

/** The host's reading of every key, on any value; each key falls back to its default alone. */
export function readSettings(value: unknown): Settings {
  const o = asObject(value);
  const bool = (k: (typeof BOOLEAN_FIELDS)[number]): boolean =>
    typeof o[k] === 'boolean' ? (o[k] as boolean) : DEFAULT_SETTINGS[k];
  const size = o.interfaceTextSize;
  return {
    accent: isAccentId(o.accent) ? o.accent : DEFAULT_SETTINGS.accent,
    appearance: o.appearance === 'light' || o.appearance === 'dark' ? o.appearance : 'system',
    formatOrder: readFormatOrder(o.formatOrder),
    interfaceTextSize:
      typeof size === 'number' && Number.isInteger(size) && size >= 100 && size <= 200 ? size : 100,
    runningTimeStrip: bool('runningTimeStrip'),
    spellcheck: bool('spellcheck'),
    learnedWords: Array.isArray(o.learnedWords)
      ? o.learnedWords.filter((w): w is string => typeof w === 'string')
      : EMPTY,
    playStatuses: Array.isArray(o.playStatuses) ? readStatuses(o.playStatuses) : DEFAULT_PLAY_STATUSES,
    showProgress: bool('showProgress'),
    openAtLaunch: o.openAtLaunch === 'plays' || o.openAtLaunch === 'lastPlay' ? o.openAtLaunch : 'lastPlay',
    lastPlay: isPlayRef(o.lastPlay) ? o.lastPlay : null,
    checkForUpdates: bool('checkForUpdates'),
    updateTrack: isUpdateTrack(o.updateTrack) ? o.updateTrack : 'stable',
    // A page copy holds the flag, never the key.
    hasUpdateTrackKey: isUpdateTrackKey(o.updateTrackKey) || o.hasUpdateTrackKey === true,
    defaultFormat: isFormatId(o.defaultFormat) ? o.defaultFormat : null,
    shareAnalytics: bool('shareAnalytics'),
    privacyNoticeSeen: bool('privacyNoticeSeen'),
    commentName: isCommentName(o.commentName) ? o.commentName : '',
  };
}

/** Why a status list would be refused, or null. */
export function statusListProblem(value: unknown): string | null {
  if (!Array.isArray(value)) return 'playStatuses is not a list';
  if (value.length > MAX_STATUSES) return 'at most 24 statuses';
  const seen = new Set<string>();
  for (const s of value) {
    if (!isStatus(s)) return `${quoted(s)} is not a status`;
    if (seen.has(s.toLowerCase())) return `${quoted(s)} is in the list twice`;
    seen.add(s.toLowerCase());
  }
  return null;
}

function wordsProblem(value: unknown): string | null {
  const lists =
    typeof value === 'object' &&
    value !== null &&
    !Array.isArray(value) &&
    Object.keys(value).every((k) => k === 'add' || k === 'remove');
  if (!lists) return 'learnedWords takes lists to add and remove';
  const w = value as Record<string, unknown>;
  if ((has(w, 'add') && !Array.isArray(w.add)) || (has(w, 'remove') && !Array.isArray(w.remove))) {
    return 'learnedWords takes lists to add and remove';
  }
  for (const word of [...((w.add as unknown[]) ?? []), ...((w.remove as unknown[]) ?? [])]) {
    if (typeof word !== 'string' || word.trim() === '' || codePoints(word.trim()) > MAX_WORD_CHARS) {
      return `${quoted(word)} is not a word the dictionary can hold`;
    }
  }
  return null;
}

/** Why the host would refuse the patch, or null; the first failure in a fixed order answers. */
export function validatePatch(patch: unknown): string | null {
  const p = asObject(patch);
  for (const k of Object.keys(p)) if (!PATCH_FIELDS.has(k)) return `${quoted(k)} is not a setting`;
  if (has(p, 'appearance') && !['system', 'light', 'dark'].includes(p.appearance as string)) return 'Unknown appearance';
  if (has(p, 'formatOrder')) {
    const f = p.formatOrder;
    if (!Array.isArray(f) || f.length > MAX_FORMAT_ORDER || !f.every(isFormatId) || new Set(f).size !== f.length) {
      return 'Invalid format order';
    }
  }
  if (has(p, 'interfaceTextSize')) {
    const s = p.interfaceTextSize;
    if (typeof s !== 'number' || !Number.isInteger(s) || s < 100 || s > 200) {
      return 'interfaceTextSize must be a whole percentage from 100 to 200';
    }
  }
  if (has(p, 'accent') && !isAccentId(p.accent)) return `${quoted(p.accent)} is not an accent`;
  for (const k of BOOLEAN_FIELDS) if (has(p, k) && typeof p[k] !== 'boolean') return `${k} is not true or false`;
  if (has(p, 'openAtLaunch') && p.openAtLaunch !== 'plays' && p.openAtLaunch !== 'lastPlay') {
    return `${quoted(p.openAtLaunch)} is not a launch choice`;
  }
  if (has(p, 'updateTrack') && !isUpdateTrack(p.updateTrack)) return `${quoted(p.updateTrack)} is not an update track`;
  if (has(p, 'updateTrackKey') && p.updateTrackKey !== null && !isUpdateTrackKey(p.updateTrackKey)) {
    return 'That is not a key';
  }
  if (has(p, 'commentName') && !isCommentName(p.commentName)) return 'That is not a name comments can be signed with';
  if (has(p, 'lastPlay') && p.lastPlay !== null && !isPlayRef(p.lastPlay)) return `${quoted(p.lastPlay)} is not a play`;
  if (has(p, 'playStatuses')) {
    const problem = statusListProblem(p.playStatuses);
    if (problem) return problem;
  }
  if (has(p, 'defaultFormat') && p.defaultFormat !== null && !isFormatId(p.defaultFormat)) {
    return `${quoted(p.defaultFormat)} is not a format id`;
  }
  if (has(p, 'learnedWords')) return wordsProblem(p.learnedWords);
  return null;
}

/** The host's word algorithm: trim, add when absent ignoring case, remove ignoring case, sort. */
function applyWords(current: unknown, patch: WordsPatch): string[] {
  const words = Array.isArray(current) ? current.filter((w): w is string => typeof w === 'string') : [];
  for (const raw of patch.add ?? []) {
    const word = raw.trim();
    if (!words.some((w) => w.toLowerCase() === word.toLowerCase())) words.push(word);
  }
  const removed = new Set((patch.remove ?? []).map((w) => w.trim().toLowerCase()));
  const kept = words.filter((w) => !removed.has(w.toLowerCase()));
  const key = (w: string) => w.toLowerCase();
  return kept.sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
}

/** A new object with a valid patch applied; keys the patch does not name stay. */
export function applyPatchToObject(object: unknown, patch: SettingsPatch): Record<string, unknown> {
  const next: Record<string, unknown> = { ...asObject(object) };
  for (const [k, v] of Object.entries(patch)) {
    if (k === 'learnedWords') {
      const words = applyWords(next.learnedWords, v as WordsPatch);
      if (words.length) next.learnedWords = words;
      else delete next.learnedWords;
    } else if ((k === 'defaultFormat' || k === 'lastPlay') && v === null) {
      delete next[k];
    } else {
      // defineProperty: a key such as "__proto__" stays a plain key.
      Object.defineProperty(next, k, { value: v, enumerable: true, writable: true, configurable: true });
    }
  }
  return next;
}

/** The record the host would answer for a valid patch. */
export function applyPatch(settings: Settings, patch: SettingsPatch): Settings {
  const next = readSettings(applyPatchToObject(settings, patch));
  // The record carries only the flag, so a cleared key must clear it too.
  if (has(patch, 'updateTrackKey')) next.hasUpdateTrackKey = isUpdateTrackKey(patch.updateTrackKey);
  return next;
}
