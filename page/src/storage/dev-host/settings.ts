// The settings file as the development host keeps it: the host's record, defaults and patch rules.

export interface Settings {
  accent: string;
  appearance: string;
  formatOrder: string[];
  interfaceTextSize: number;
  runningTimeStrip: boolean;
  spellcheck: boolean;
  learnedWords: string[];
  playStatuses: string[];
  showProgress: boolean;
  openAtLaunch: string;
  lastPlay: string | null;
  checkForUpdates: boolean;
  updateTrack: string;
  hasUpdateTrackKey: boolean;
  defaultFormat: string | null;
  shareAnalytics: boolean;
  privacyNoticeSeen: boolean;
  commentName: string;
}

const ACCENTS = ['gilt', 'velvet', 'inkblue', 'iris', 'system'];
const TRACKS = ['stable', 'beta', 'alpha'];
const DEFAULT_STATUSES = ['idea', 'outlining', 'drafting', 'revising', 'workshop', 'submitted', 'produced', 'shelved'];
const BOOLEANS = ['runningTimeStrip', 'spellcheck', 'checkForUpdates', 'shareAnalytics', 'privacyNoticeSeen', 'showProgress'];
const PATCH_KEYS = new Set([
  'accent', 'appearance', 'formatOrder', 'interfaceTextSize', 'runningTimeStrip', 'spellcheck', 'learnedWords',
  'playStatuses', 'showProgress', 'openAtLaunch', 'lastPlay', 'checkForUpdates', 'updateTrack', 'updateTrackKey',
  'defaultFormat', 'shareAnalytics', 'privacyNoticeSeen', 'commentName',
]);

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/u;
const chars = (s: string): number => [...s].length;
const has = (o: object, k: string): boolean => Object.prototype.hasOwnProperty.call(o, k);

export const isFormatId = (v: unknown): v is string => typeof v === 'string' && /^[a-z0-9][a-z0-9-]{0,63}$/.test(v);
export const isStatus = (v: unknown): v is string =>
  typeof v === 'string' && v !== '' && v === v.trim() && chars(v) <= 40 && !CONTROL.test(v);
const isPlayRef = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '' && chars(v) <= 512 && !CONTROL.test(v);
const isCommentName = (v: unknown): v is string =>
  typeof v === 'string' && v === v.trim() && chars(v) <= 24 && !CONTROL.test(v) && !/[:[\]]/.test(v);
export const isUpdateTrackKey = (v: unknown): boolean => typeof v === 'string' && /^[A-Za-z0-9_-]{43}$/.test(v);

function statusList(v: unknown): string[] {
  if (!Array.isArray(v)) return [...DEFAULT_STATUSES];
  const kept: string[] = [];
  for (const s of v) {
    if (isStatus(s) && !kept.some((k) => k.toLowerCase() === s.toLowerCase())) kept.push(s);
  }
  return kept.slice(0, 24);
}

/** The record from the stored object, each key judged on its own. */
export function readSettings(o: Record<string, unknown>): Settings {
  const bool = (k: string, d: boolean): boolean => (typeof o[k] === 'boolean' ? (o[k] as boolean) : d);
  const size = o.interfaceTextSize;
  const order: string[] = [];
  if (Array.isArray(o.formatOrder)) for (const id of o.formatOrder) if (isFormatId(id) && !order.includes(id) && order.length < 256) order.push(id);
  return {
    accent: ACCENTS.includes(o.accent as string) ? (o.accent as string) : 'gilt',
    appearance: o.appearance === 'light' || o.appearance === 'dark' ? o.appearance : 'system',
    formatOrder: order,
    interfaceTextSize: typeof size === 'number' && Number.isInteger(size) && size >= 100 && size <= 200 ? size : 100,
    runningTimeStrip: bool('runningTimeStrip', true),
    spellcheck: bool('spellcheck', true),
    learnedWords: Array.isArray(o.learnedWords) ? o.learnedWords.filter((w): w is string => typeof w === 'string') : [],
    playStatuses: has(o, 'playStatuses') ? statusList(o.playStatuses) : [...DEFAULT_STATUSES],
    showProgress: bool('showProgress', true),
    openAtLaunch: o.openAtLaunch === 'plays' || o.openAtLaunch === 'lastPlay' ? o.openAtLaunch : 'lastPlay',
    lastPlay: isPlayRef(o.lastPlay) ? o.lastPlay : null,
    checkForUpdates: bool('checkForUpdates', true),
    updateTrack: TRACKS.includes(o.updateTrack as string) ? (o.updateTrack as string) : 'stable',
    hasUpdateTrackKey: isUpdateTrackKey(o.updateTrackKey),
    defaultFormat: isFormatId(o.defaultFormat) ? o.defaultFormat : null,
    shareAnalytics: bool('shareAnalytics', true),
    privacyNoticeSeen: bool('privacyNoticeSeen', false),
    commentName: isCommentName(o.commentName) ? o.commentName : '',
  };
}

function statusListProblem(v: unknown): string | null {
  if (!Array.isArray(v)) return 'playStatuses is not a list';
  if (v.length > 24) return 'at most 24 statuses';
  const seen: string[] = [];
  for (const s of v) {
    if (!isStatus(s)) return `${JSON.stringify(String(s))} is not a status`;
    if (seen.includes(s.toLowerCase())) return `${JSON.stringify(s)} is in the list twice`;
    seen.push(s.toLowerCase());
  }
  return null;
}

/** Why the host would refuse the patch, or null. */
export function validatePatch(p: Record<string, unknown>): string | null {
  for (const k of Object.keys(p)) if (!PATCH_KEYS.has(k)) return `${JSON.stringify(k)} is not a setting`;
  if (has(p, 'appearance') && !['system', 'light', 'dark'].includes(p.appearance as string)) return 'Unknown appearance';
  if (has(p, 'formatOrder')) {
    const f = p.formatOrder;
    if (!Array.isArray(f) || f.length > 256 || !f.every(isFormatId) || new Set(f).size !== f.length) return 'Invalid format order';
  }
  if (has(p, 'interfaceTextSize')) {
    const s = p.interfaceTextSize;
    if (typeof s !== 'number' || !Number.isInteger(s) || s < 100 || s > 200) return 'interfaceTextSize must be a whole percentage from 100 to 200';
  }
  if (has(p, 'accent') && !ACCENTS.includes(p.accent as string)) return `${JSON.stringify(String(p.accent))} is not an accent`;
  for (const k of BOOLEANS) if (has(p, k) && typeof p[k] !== 'boolean') return `${k} is not true or false`;
  if (has(p, 'openAtLaunch') && p.openAtLaunch !== 'plays' && p.openAtLaunch !== 'lastPlay') {
    return `${JSON.stringify(String(p.openAtLaunch))} is not a launch choice`;
  }
  if (has(p, 'updateTrack') && !TRACKS.includes(p.updateTrack as string)) return `${JSON.stringify(String(p.updateTrack))} is not an update track`;
  if (has(p, 'updateTrackKey') && p.updateTrackKey !== null && !isUpdateTrackKey(p.updateTrackKey)) return 'That is not a key';
  if (has(p, 'commentName') && !isCommentName(p.commentName)) return 'That is not a name comments can be signed with';
  if (has(p, 'lastPlay') && p.lastPlay !== null && !isPlayRef(p.lastPlay)) return `${JSON.stringify(String(p.lastPlay))} is not a play`;
  if (has(p, 'playStatuses')) {
    const problem = statusListProblem(p.playStatuses);
    if (problem) return problem;
  }
  if (has(p, 'defaultFormat') && p.defaultFormat !== null && !isFormatId(p.defaultFormat)) {
    return `${JSON.stringify(String(p.defaultFormat))} is not a format id`;
  }
  if (has(p, 'learnedWords')) {
    const w = p.learnedWords as Record<string, unknown> | null;
    const lists = w !== null && typeof w === 'object' && !Array.isArray(w) && Object.keys(w).every((k) => k === 'add' || k === 'remove');
    if (!lists || (has(w, 'add') && !Array.isArray(w.add)) || (has(w, 'remove') && !Array.isArray(w.remove))) {
      return 'learnedWords takes lists to add and remove';
    }
    for (const word of [...((w.add as unknown[]) ?? []), ...((w.remove as unknown[]) ?? [])]) {
      if (typeof word !== 'string' || word.trim() === '' || chars(word.trim()) > 100) return `${JSON.stringify(String(word))} is not a word the dictionary can hold`;
    }
  }
  return null;
}

/** The stored object with a valid patch applied; keys the patch does not name are kept. */
export function applyPatchToObject(o: Record<string, unknown>, p: Record<string, unknown>): Record<string, unknown> {
  const next: Record<string, unknown> = { ...o };
  for (const k of Object.keys(p)) {
    const v = p[k];
    if (k === 'learnedWords') {
      const w = v as { add?: string[]; remove?: string[] };
      const words = Array.isArray(o.learnedWords) ? (o.learnedWords as unknown[]).filter((x): x is string => typeof x === 'string') : [];
      const removed = new Set((w.remove ?? []).map((x) => x.trim()));
      const kept = words.filter((x) => !removed.has(x));
      for (const add of w.add ?? []) if (!kept.includes(add.trim())) kept.push(add.trim());
      if (kept.length) next.learnedWords = kept;
      else delete next.learnedWords;
    } else if (v === null && (k === 'lastPlay' || k === 'defaultFormat' || k === 'updateTrackKey')) {
      delete next[k];
    } else {
      Object.defineProperty(next, k, { value: v, enumerable: true, writable: true, configurable: true });
    }
  }
  return next;
}
