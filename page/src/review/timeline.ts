// One timeline of a play: the writer's own sittings, read from the versions of every document,
// and the changes that arrived from outside, read from the ledger, newest first. It stores
// nothing: a sitting is a run of versions with no long gap and no outside change inside it; a
// burst is a run of outside changes to one file with nothing of the writer's between them.

import type { VersionEntry } from '../storage/records';
import { SITTING_GAP_MS, touchedSceneNames, type LedgerEntry } from './ledger';
import { wordStats } from './redline';


export interface HistoryDoc {
  /** The id its versions are kept under. */
  id: string;
  title: string;
  /** Play-relative; joins it to ledger entries. */
  path: string | null;
  kind: 'script' | 'sheet' | 'outline';
  versions: VersionEntry[];
}

export interface SittingDoc {
  docId: string;
  /** What the sitting started from. */
  before: VersionEntry | null;
  /** Kept during the sitting, oldest first. */
  versions: VersionEntry[];
  /** No later version exists: the words as they stand follow this sitting. */
  newest: boolean;
  /** A change from outside came since `before` and no save over it was kept. */
  mixed: boolean;
}

export interface SittingEntry {
  kind: 'sitting';
  key: string;
  start: string;
  end: string;
  endAt: number;
  wrote: boolean;
  docs: SittingDoc[];
}

export interface OutsideEntry {
  kind: 'outside';
  key: string;
  ts: string;
  start: string;
  path: string;
  entries: LedgerEntry[];
  /** The writer's text kept because the first change arrived. */
  kept: { docId: string; version: VersionEntry } | null;
}

export type TimelineEntry = SittingEntry | OutsideEntry;
export type Who = 'all' | 'mine' | 'outside';
export type Joins = ReadonlyMap<string, boolean>;

/** How long after a change was heard a version kept because of it may be stamped. */
export const ARRIVAL_WINDOW_MS = 60_000;
export const ARRIVAL_REASONS: ReadonlySet<string> = new Set(['pre-reload', 'pre-reload-at-banner']);

export const joinKey = (prev: string, next: string) => `${prev}>${next}`;

const instant = (ts: string) => {
  const t = Date.parse(ts);
  return Number.isNaN(t) ? 0 : t;
};

interface Point {
  doc: HistoryDoc;
  v: VersionEntry;
  t: number;
  cause: LedgerEntry | null;
}

function byTsThenId(a: LedgerEntry, b: LedgerEntry): number {
  return instant(a.ts) - instant(b.ts) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

/** Every sitting and every burst of `outside`, newest first; every change in `boundaries` ends a sitting. */
export function buildTimeline(
  docs: readonly HistoryDoc[],
  outside: readonly LedgerEntry[],
  gapMs = SITTING_GAP_MS,
  boundaries: readonly LedgerEntry[] = outside,
  joins?: Joins,
): TimelineEntry[] {
  const arrivals = boundaries.map((e) => ({ t: instant(e.ts), path: e.path, entry: e }));
  const points: Point[] = [];
  for (const doc of docs)
    for (const v of doc.versions) {
      const own = instant(v.ts);
      let t = own;
      let cause: LedgerEntry | null = null;
      if (ARRIVAL_REASONS.has(v.reason) && doc.path !== null) {
        let best: (typeof arrivals)[number] | null = null;
        for (const a of arrivals)
          if (a.path === doc.path && a.t <= own && own - a.t <= ARRIVAL_WINDOW_MS && (!best || a.t > best.t)) best = a;
        if (best) {
          cause = best.entry;
          t = best.t - 1;
        }
      }
      points.push({ doc, v, t, cause });
    }
  points.sort((a, b) => a.t - b.t || a.v.name.localeCompare(b.v.name));

  const runs: Point[][] = [];
  for (const p of points) {
    const run = runs[runs.length - 1];
    const last = run?.[run.length - 1];
    const crossed = last ? arrivals.some((a) => a.t > last.t && a.t <= p.t) : true;
    if (run && last && !crossed && p.t - last.t <= gapMs) run.push(p);
    else runs.push([p]);
  }

  const shownIds = new Set(outside.map((e) => e.id));
  const sittings: SittingEntry[] = [];
  for (const run of runs) {
    const inRun = new Set(run.map((p) => p.v));
    const firstT = run[0]!.t;
    const order: HistoryDoc[] = [];
    for (const p of run) if (!order.includes(p.doc)) order.push(p.doc);
    const parts = order.map((doc): SittingDoc => {
      const mine = run.filter((p) => p.doc === doc);
      let before: Point | null = null;
      for (const p of points) if (p.doc === doc && !inRun.has(p.v) && p.t <= firstT && (!before || p.t >= before.t)) before = p;
      let versions = mine.map((p) => p.v);
      let mixed = false;
      const firstOwn = mine[0]!.t;
      const arrived = doc.path !== null && arrivals.some((a) => a.path === doc.path && (before ? a.t > before.t : true) && a.t <= firstOwn);
      const save = versions.findIndex((v) => v.reason === 'save');
      let startFrom: VersionEntry | null = before?.v ?? null;
      if (arrived && save >= 0 && save < versions.length - 1) {
        // The sitting starts from the text that change left, which the save over it kept.
        startFrom = versions[save]!;
        versions = versions.filter((_, i) => i !== save);
      } else if (arrived && startFrom) mixed = true;
      else if (!startFrom && versions.length > 1) {
        // A session's first save keeps the text it was made over.
        startFrom = versions[0]!;
        versions = versions.slice(1);
      }
      const lastT = mine[mine.length - 1]!.t;
      const newest = !points.some((p) => p.doc === doc && p.t > lastT);
      return { docId: doc.id, before: startFrom, versions, newest, mixed };
    });
    const first = run[0]!;
    const last = run[run.length - 1]!;
    const wrote = run.some((p) => p.v.reason === 'save');
    // A copy kept only because listed changes arrived says what they say: it is their way back.
    if (!wrote && run.every((p) => p.cause && shownIds.has(p.cause.id))) continue;
    sittings.push({
      kind: 'sitting',
      key: `sitting:${first.v.ts}:${first.doc.id}:${first.v.name}`,
      start: first.v.ts,
      end: last.v.ts,
      endAt: last.t,
      wrote,
      docs: parts,
    });
  }

  const bursts: LedgerEntry[][] = [];
  for (const c of [...outside].sort(byTsThenId)) {
    let burst: LedgerEntry[] | undefined;
    for (let i = bursts.length - 1; i >= 0; i--)
      if (bursts[i]![0]!.path === c.path) {
        burst = bursts[i];
        break;
      }
    const last = burst?.[burst.length - 1];
    let join = false;
    if (burst && last && instant(c.ts) - instant(last.ts) <= gapMs && c.status !== 'reverted' && last.status !== 'reverted') {
      const known = joins?.get(joinKey(last.id, c.id));
      if (known !== undefined) join = known;
      else {
        const from = instant(last.ts);
        const to = instant(c.ts);
        join = !points.some((p) => p.doc.path === c.path && !p.cause && p.t > from && p.t < to);
      }
    }
    if (join) burst!.push(c);
    else bursts.push([c]);
  }
  const outsideEntries = bursts.map((b): OutsideEntry => {
    const first = b[0]!;
    const keptBy = points.find((p) => p.cause?.id === first.id);
    return {
      kind: 'outside',
      key: `outside:${first.id}`,
      ts: b[b.length - 1]!.ts,
      start: first.ts,
      path: first.path,
      entries: b,
      kept: keptBy ? { docId: keptBy.doc.id, version: keptBy.v } : null,
    };
  });

  const timeOf = (e: TimelineEntry) => (e.kind === 'sitting' ? e.endAt : instant(e.ts));
  return [...sittings, ...outsideEntries].sort((a, b) => timeOf(b) - timeOf(a) || (a.kind === b.kind ? 0 : a.kind === 'sitting' ? -1 : 1));
}

/** The entries a filter keeps; a sitting narrowed to one document takes a key of its own. */
export function filterTimeline(entries: readonly TimelineEntry[], who: Who, docId: string | null, docs: readonly HistoryDoc[]): TimelineEntry[] {
  const path = docId ? (docs.find((d) => d.id === docId)?.path ?? null) : null;
  const out: TimelineEntry[] = [];
  for (const e of entries) {
    if (e.kind === 'sitting') {
      if (who === 'outside') continue;
      if (!docId) {
        out.push(e);
        continue;
      }
      const part = e.docs.filter((d) => d.docId === docId);
      if (part.length) out.push({ ...e, key: `${e.key}:${docId}`, docs: part });
    } else {
      if (who === 'mine') continue;
      if (docId && e.path !== path) continue;
      out.push(e);
    }
  }
  return out;
}

// ---- Reading an entry ----

/** The two versions a pick of a sitting's part is compared between: the whole sitting, or one version. */
export function sittingSides(part: SittingDoc, pick: 'all' | string): { before: VersionEntry | null; after: VersionEntry | null } {
  if (pick === 'all') return { before: part.before, after: part.versions[part.versions.length - 1] ?? null };
  const at = part.versions.findIndex((v) => v.name === pick);
  if (at < 0) return { before: null, after: null };
  return { before: at === 0 ? part.before : part.versions[at - 1]!, after: part.versions[at]! };
}

/** Whether a sitting may still be going on for one document: then it is read up to the words as they stand. */
export function endsNow(sitting: SittingEntry, part: SittingDoc, path: string | null, ledger: readonly LedgerEntry[], now: number): boolean {
  if (!part.newest) return false;
  if (now - instant(sitting.end) >= SITTING_GAP_MS) return false;
  return !ledger.some((e) => path !== null && e.path === path && instant(e.ts) > sitting.endAt);
}

export interface VersionReader {
  read(docId: string, name: string): Promise<string>;
}

/** Reads each version once for all who ask; a failed read is forgotten, so it can be tried again. */
export function versionReader(read: (docId: string, name: string) => Promise<string>): VersionReader {
  const cache = new Map<string, Promise<string>>();
  return {
    read(docId, name) {
      const key = `${docId}\u0000${name}`;
      let p = cache.get(key);
      if (!p) {
        p = read(docId, name);
        cache.set(key, p);
        p.catch(() => {
          if (cache.get(key) === p) cache.delete(key);
        });
      }
      return p;
    },
  };
}

export interface Summary {
  before: string;
  after: string;
  added: number;
  removed: number;
  /** Scene names, for a script. */
  scenes: string[];
}

export function summarize(before: string, after: string, script: boolean): Summary {
  const { added, removed } = wordStats(before, after);
  return { before, after, added, removed, scenes: script ? touchedSceneNames(before, after) : [] };
}

/** Two sides of a sitting's part read as texts; a missing `before` compares with the empty text. */
export async function compareSides(
  reader: VersionReader,
  docId: string,
  sides: { before: VersionEntry | null; after: VersionEntry | null },
  script: boolean,
  current?: string | null,
): Promise<Summary | null> {
  const after = current ?? (sides.after ? await reader.read(docId, sides.after.name) : null);
  if (after === null) return null;
  const before = sides.before ? await reader.read(docId, sides.before.name) : '';
  return summarize(before, after, script);
}

/** A sitting's line in the list: words summed over the parts that have something before, scene names joined. */
export async function sittingSummary(
  sitting: SittingEntry,
  docs: readonly HistoryDoc[],
  reader: VersionReader,
  currentOf: (part: SittingDoc, doc: HistoryDoc) => string | null,
): Promise<{ added: number; removed: number; scenes: string[] } | null> {
  let added = 0;
  let removed = 0;
  const scenes: string[] = [];
  let any = false;
  for (const part of sitting.docs) {
    const doc = docs.find((d) => d.id === part.docId);
    if (!doc || !part.before) continue;
    const s = await compareSides(reader, doc.id, sittingSides(part, 'all'), doc.kind === 'script', currentOf(part, doc));
    if (!s) continue;
    any = true;
    added += s.added;
    removed += s.removed;
    for (const n of s.scenes) if (!scenes.includes(n)) scenes.push(n);
  }
  return any ? { added, removed, scenes } : null;
}

// ---- Words ----

/** The locale's time: hour and two-digit minutes. */
export function timeLabel(iso: string, seconds = false): string {
  const opts: Intl.DateTimeFormatOptions = { hour: 'numeric', minute: '2-digit' };
  if (seconds) opts.second = '2-digit';
  return new Date(instant(iso)).toLocaleTimeString(undefined, opts);
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Today", "Yesterday", or the locale's short date with its weekday. */
export function dayLabel(iso: string, now: number): string {
  const d = new Date(instant(iso));
  const today = new Date(now);
  if (sameDay(d, today)) return 'Today';
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameDay(d, yesterday)) return 'Yesterday';
  return d.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
}

/** A sitting's times: one, or two joined by an en dash. */
export function span(sitting: { start: string; end: string }): string {
  const a = timeLabel(sitting.start);
  const b = timeLabel(sitting.end);
  return a === b ? a : `${a}\u2013${b}`;
}

/** Scene names grouped by act: ACT ONE: SCENE 1, SCENE 2 · ACT TWO: SCENE 1. */
export function scenesSaid(names: readonly string[]): string {
  const groups: { act: string | null; scenes: string[] }[] = [];
  for (const name of names) {
    const at = name.indexOf(' \u00b7 ');
    const act = at >= 0 ? name.slice(0, at) : null;
    const scene = at >= 0 ? name.slice(at + 3) : name;
    const last = groups[groups.length - 1];
    if (act !== null && last && last.act === act) last.scenes.push(scene);
    else groups.push({ act, scenes: [scene] });
  }
  return groups.map((g) => (g.act !== null ? `${g.act}: ${g.scenes.join(', ')}` : g.scenes[0]!)).join(' \u00b7 ');
}

const W = (n: number) => `${n} ${n === 1 ? 'word' : 'words'}`;

export function wordsSaid(added: number, removed: number): string {
  if (!added && !removed) return 'no words changed';
  if (!removed) return `${W(added)} added`;
  if (!added) return `${W(removed)} cut`;
  return `${W(added)} added and ${removed} cut`;
}
