// The Changes ledger: the play's record of changes that reached its files from outside the
// window, with the text the writer last saw of each file, so that a change can be shown, placed
// in the play's scenes and put back. The store itself is given (`ChangesStore`); this is the
// record's shape and the rules over it.

import { pathKey } from '../storage/path-key';
import { diffLines } from './diff';

export type LedgerStatus = 'pending' | 'kept' | 'reverted';

export interface LedgerEntry {
  id: string;
  /** ISO-8601 UTC: when the change was heard. */
  ts: string;
  kind: 'external';
  /** Play-relative. */
  path: string;
  afterHash: string;
  /** A text from before the change was kept, so it can be shown and put back. */
  revertable: boolean;
  stats: { added: number; removed: number };
  /** Written by whatever made the change; only ever shown as plain text. */
  note: string | null;
  status: LedgerStatus;
}

/** Texts kept per entry, null when none was kept or it cannot be read. */
export interface ChangeTexts {
  before(id: string): Promise<string | null>;
  after(id: string): Promise<string | null>;
}

export interface ChangesStore {
  readonly playId: string;
  /** Rejects when the read fails: "none" would let a recorder write over the one text a revert needs. */
  readBaseline(path: string): Promise<string | null>;
  writeBaseline(path: string, content: string): Promise<void>;
  readBefore(id: string): Promise<string | null>;
  readAfter(id: string): Promise<string | null>;
  /** Whether the text was kept; never rejects. */
  writeBefore(id: string, content: string): Promise<boolean>;
  writeAfter(id: string, content: string): Promise<boolean>;
  readLedger(): Promise<LedgerEntry[]>;
  appendEntry(entry: LedgerEntry): Promise<void>;
  setStatus(id: string, status: LedgerStatus): Promise<void>;
  markEntries(ids: readonly string[], status: LedgerStatus): Promise<void>;
}

/** The longest gap between two changes of one burst, shared with the timeline. */
export const SITTING_GAP_MS = 30 * 60 * 1000;
/** Entries the ledger keeps; the oldest fall off. */
export const LEDGER_LIMIT = 200;
/** The longest file name the store's file systems take, in bytes. */
export const STORE_NAME_MAX = 255;

export const LEDGER_PATH = 'changes/ledger.jsonl';

export function baselineKey(path: string): string {
  return encodeURIComponent(pathKey(path));
}

/** The baseline's name as the record has it; `baselineName` says where it is really kept. */
export function baselinePath(path: string): string {
  return `changes/baseline/${baselineKey(path)}`;
}

/** The name of an earlier release: the path encoded without the path key. */
export function legacyBaselinePath(path: string): string {
  return `changes/baseline/${encodeURIComponent(path)}`;
}

/** Whether a baseline's key fits in one file name; a longer one is kept under its hash. */
export function baselineKeyFits(key: string): boolean {
  return key.length <= STORE_NAME_MAX;
}

/**
 * A baseline kept under a hash of its key (a deep or non-English path would pass the file
 * name limit). "=" never stands in an encoded key, so the two kinds of name cannot meet.
 */
export function hashedBaselinePath(hexDigest: string): string {
  return `changes/baseline/=${hexDigest}`;
}

/** A hashed baseline holds its key on the first line, so a stray match of hashes reads as none. */
export function hashedBaselineText(path: string, content: string): string {
  return JSON.stringify(pathKey(path)) + '\n' + content;
}

export function readHashedBaseline(path: string, stored: string | null): string | null {
  if (stored === null) return null;
  const nl = stored.indexOf('\n');
  if (nl < 0) return null;
  let key: unknown;
  try {
    key = JSON.parse(stored.slice(0, nl));
  } catch {
    return null;
  }
  return key === pathKey(path) ? stored.slice(nl + 1) : null;
}

export const beforePath = (id: string) => `changes/before/${id}`;
export const afterPath = (id: string) => `changes/after/${id}`;

/** The entry with that status, or the same object when nothing moves; kept never overrides reverted. */
export function markEntry(entry: LedgerEntry, status: LedgerStatus): LedgerEntry {
  if (entry.status === status) return entry;
  if (status === 'kept' && entry.status === 'reverted') return entry;
  return { ...entry, status };
}

export function countStats(before: string, after: string): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const l of diffLines(before, after)) {
    if (l.kind === 'add') added++;
    else if (l.kind === 'del') removed++;
  }
  return { added, removed };
}

const STATUSES = new Set<string>(['pending', 'kept', 'reverted']);

/** The entries of the ledger's text; a half-written last line and a future shape are skipped. */
export function parseLedger(text: string | null): LedgerEntry[] {
  if (!text) return [];
  const out: LedgerEntry[] = [];
  for (const line of text.split('\n')) {
    if (!line.trim()) continue;
    let raw: Record<string, unknown>;
    try {
      raw = JSON.parse(line) as Record<string, unknown>;
    } catch {
      continue;
    }
    if (!raw || typeof raw !== 'object' || typeof raw.id !== 'string' || typeof raw.path !== 'string') continue;
    const stats = (raw.stats ?? {}) as Record<string, unknown>;
    const added = typeof stats.added === 'number' ? stats.added : 0;
    const removed = typeof stats.removed === 'number' ? stats.removed : 0;
    const revertable = raw.revertable === true;
    // An earlier release recorded files that were only looked at.
    if (revertable && added === 0 && removed === 0) continue;
    out.push({
      id: raw.id,
      ts: typeof raw.ts === 'string' ? raw.ts : '',
      kind: 'external',
      path: raw.path,
      afterHash: typeof raw.afterHash === 'string' ? raw.afterHash : '',
      revertable,
      stats: { added, removed },
      note: typeof raw.note === 'string' ? raw.note : null,
      status: typeof raw.status === 'string' && STATUSES.has(raw.status) ? (raw.status as LedgerStatus) : 'pending',
    });
  }
  return out;
}

/** One JSON line an entry, keys in the record's order, each line ended. */
export function ledgerText(entries: readonly LedgerEntry[]): string {
  return entries
    .map((e) =>
      JSON.stringify({
        id: e.id,
        ts: e.ts,
        kind: e.kind,
        path: e.path,
        afterHash: e.afterHash,
        revertable: e.revertable,
        stats: { added: e.stats.added, removed: e.stats.removed },
        note: e.note,
        status: e.status,
      }) + '\n',
    )
    .join('');
}

export interface OutsideChange {
  path: string;
  /** The text on disk now. */
  after: string;
  afterHash: string;
  /** The caller's clock: when the change was heard. */
  nowIso: string;
  /** The baseline read started when the change was heard. */
  before?: Promise<string | null>;
}

/**
 * Records one change from outside: the entry, or null when there was nothing to record. A
 * failed baseline read rejects and nothing is written.
 */
export async function recordExternalChange(store: ChangesStore, change: OutsideChange, newId: () => string): Promise<LedgerEntry | null> {
  const before = change.before ? await change.before : await store.readBaseline(change.path);
  if (before === change.after) return null;
  if (before === null) {
    // Never seen on this device: nothing the writer last saw to compare with.
    await store.writeBaseline(change.path, change.after);
    return null;
  }
  const id = newId();
  const kept = await store.writeBefore(id, before);
  await store.writeAfter(id, change.after);
  const entry: LedgerEntry = {
    id,
    ts: change.nowIso,
    kind: 'external',
    path: change.path,
    afterHash: change.afterHash,
    // Only a change whose earlier text was kept can be shown and put back.
    revertable: kept,
    stats: countStats(before, change.after),
    note: null,
    status: 'pending',
  };
  await store.appendEntry(entry);
  await store.writeBaseline(change.path, change.after);
  return entry;
}

const instant = (ts: string) => {
  const t = Date.parse(ts);
  return Number.isNaN(t) ? 0 : t;
};

/** By time, then by id. */
export function ledgerOrder(a: LedgerEntry, b: LedgerEntry): number {
  return instant(a.ts) - instant(b.ts) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

/** The changes still standing to a file, oldest first. */
export function changesTo(entries: readonly LedgerEntry[], path: string, same: (a: string, b: string) => boolean): LedgerEntry[] {
  return entries.filter((e) => e.revertable && e.status !== 'reverted' && same(e.path, path)).sort(ledgerOrder);
}

/** The newest burst among one file's changes, oldest first; a save of the writer's between two changes ends it. */
export async function newestBurst(list: readonly LedgerEntry[], texts: ChangeTexts, gapMs = SITTING_GAP_MS): Promise<LedgerEntry[]> {
  if (!list.length) return [];
  const burst = [list[list.length - 1]!];
  for (let i = list.length - 2; i >= 0; i--) {
    const c = list[i]!;
    const earliest = burst[0]!;
    if (instant(earliest.ts) - instant(c.ts) > gapMs) break;
    const left = await texts.after(c.id);
    const began = await texts.before(earliest.id);
    if (left !== null && began !== null && left !== began) break;
    burst.unshift(c);
  }
  return burst;
}

/** The two texts a burst is read between, or null when either cannot be had. */
export async function burstTexts(
  burst: readonly LedgerEntry[],
  texts: ChangeTexts,
  next: LedgerEntry | null,
  current: () => Promise<string | null>,
): Promise<{ before: string; after: string } | null> {
  const first = burst[0];
  const last = burst[burst.length - 1];
  if (!first || !last) return null;
  const before = await texts.before(first.id);
  if (before === null) return null;
  let after = await texts.after(last.id);
  if (after === null && next) after = await texts.before(next.id);
  if (after === null) after = await current();
  return after === null ? null : { before, after };
}

const SECTION = /^##\s/;
const FORCED = /^\.[^.\s]/;

export function isActHeading(line: string): boolean {
  return /^#\s/.test(line);
}

/** For each line of a text, the ordinal of its scene; lines before the first scene are scene 0. */
function sceneOrdinals(lines: readonly string[]): number[] {
  const sections = lines.some((l) => SECTION.test(l));
  const starts = sections ? SECTION : FORCED;
  let scene = 0;
  return lines.map((l) => (starts.test(l) ? ++scene : scene));
}

/** The after-text's line index of every line the change touched; a cut counts for the line after it. */
function touchedLines(before: string, after: string): number[] {
  const count = after.split('\n').length;
  const out: number[] = [];
  let pos = 0;
  for (const l of diffLines(before, after)) {
    if (l.kind === 'same') pos++;
    else if (l.kind === 'add') out.push(pos++);
    else out.push(Math.min(pos, count - 1));
  }
  return out;
}

/** The scene ordinals a change touched, counted on the text the writer is looking at. */
export function touchedScenes(before: string, after: string): Set<number> {
  const scenes = sceneOrdinals(after.split('\n'));
  return new Set(touchedLines(before, after).map((i) => scenes[i]!));
}

export const BEFORE_FIRST_SCENE = 'before the first scene';

/** The names of the scenes a change touched, in script order. */
export function touchedSceneNames(before: string, after: string): string[] {
  const lines = after.split('\n');
  const sections = lines.some((l) => SECTION.test(l));
  // Each line's name, and the line where that name's heading first stands.
  const names: (string | null)[] = [];
  const firstAt = new Map<string, number>();
  let act: string | null = null;
  let current: string | null = null;
  lines.forEach((line, i) => {
    if (sections) {
      if (isActHeading(line)) {
        act = line.replace(/^#\s+/, '').trim() || null;
        current = act;
      } else if (SECTION.test(line)) {
        const scene = line.replace(/^##\s+/, '').trim();
        current = act ? `${act} \u00b7 ${scene}` : scene;
      }
    } else if (FORCED.test(line)) current = line.slice(1).trim();
    names.push(current);
    if (current !== null && !firstAt.has(current)) firstAt.set(current, i);
  });
  const seen = new Set<string>();
  const out: string[] = [];
  for (const i of touchedLines(before, after)) {
    const name = names[i] ?? BEFORE_FIRST_SCENE;
    if (seen.has(name)) continue;
    seen.add(name);
    out.push(name);
  }
  const at = (n: string) => (n === BEFORE_FIRST_SCENE ? -1 : (firstAt.get(n) ?? -1));
  return out.sort((x, y) => at(x) - at(y));
}

export type RevertOutcome = 'saved' | 'changed' | 'unpreserved' | 'refused';

export interface RevertSteps {
  afterHash: string;
  /** The text from before the change. */
  before: string;
  read(): Promise<{ text: string; hash: string }>;
  /** Keeps the current text as a pinned version; false or a rejection when it could not. */
  pin(text: string): Promise<boolean>;
  stillReviewed(): boolean | Promise<boolean>;
  /** A guarded write expecting `expected`; whether it landed. */
  write(content: string, expected: string): Promise<boolean>;
}

/** Puts a reviewed file back: never over a file that moved on, never without a pinned version of what it replaces. */
export async function revertReviewedFile(steps: RevertSteps): Promise<RevertOutcome> {
  const now = await steps.read();
  if (now.hash !== steps.afterHash || !(await steps.stillReviewed())) return 'changed';
  const pinned = await steps.pin(now.text).catch(() => false);
  if (!pinned) return 'unpreserved';
  if (!(await steps.stillReviewed())) return 'changed';
  return (await steps.write(steps.before, now.hash)) ? 'saved' : 'refused';
}
