// What the Changes surface decides and says, apart from drawing it: which entry is chosen, how
// a row names its document and its time, and the sentences of its questions.

import type { LedgerEntry } from '../../review/ledger';
import { dayLabel, timeLabel, wordsSaid, type HistoryDoc, type OutsideEntry, type TimelineEntry, type Who } from '../../review/timeline';

/** Entries shown before "Show Older", and how many more each press shows. */
export const PAGE_OF_ENTRIES = 40;
/** The last ledger entries read into the timeline as shown changes. */
export const SHOWN_CHANGES = 200;
/** Below this width a chosen entry opens under its row. */
export const SIDE_BY_SIDE_MIN_PX = 760;
/** A burst shorter than this is said as one moment. */
export const ONE_MOMENT_MS = 5 * 60 * 1000;
export const DAY_REFRESH_MS = 30_000;
export const HISTORY_RELOAD_MS = 400;
export const ANNOUNCE_WAIT_MS = 1500;

export const EMPTY_TITLE = 'No changes yet';
export const EMPTY_BODY =
  'Your writing sessions show up here as you write, and so does anything changed on another device or in another editor, each with a way back.';

export const REASON_LABELS: Readonly<Record<string, string>> = {
  save: 'while writing',
  'pre-reload': 'before a change arrived',
  'pre-reload-at-banner': 'before using the other version',
  'pre-keep': 'before keeping this one',
  'pre-restore': 'before a restore',
  collision: 'couldn\u2019t be saved \u2014 kept here',
  'pre-apply': 'before words were put back',
  recovery: 'from before Vorlandine closed',
};

export const reasonLabel = (reason: string) => REASON_LABELS[reason] ?? reason;

export function emptyHint(who: Who): string {
  if (who === 'mine') return 'No versions of your own here yet.';
  if (who === 'outside') return 'Nothing here has changed somewhere else.';
  return 'Nothing here yet.';
}

const EXTENSIONS = /\.(fountain|md|markdown|txt)$/i;

/** The document's title by its path, else the file name without folder and its extension. */
export function titleOf(path: string, docs: readonly HistoryDoc[]): string {
  const doc = docs.find((d) => d.path === path);
  if (doc) return doc.title;
  const name = path.split('/').pop() ?? path;
  return name.replace(EXTENSIONS, '');
}

const instant = (ts: string) => {
  const t = Date.parse(ts);
  return Number.isNaN(t) ? 0 : t;
};

/** A burst's time: its newest change's, or a span when it took five minutes or more. */
export function burstTime(entry: OutsideEntry): string {
  const last = timeLabel(entry.ts);
  const first = timeLabel(entry.start);
  if (first !== last && instant(entry.ts) - instant(entry.start) >= ONE_MOMENT_MS) return `${first}\u2013${last}`;
  return last;
}

/** Each change's time label; with seconds where another change of the burst shares its minute. */
export function changeTimes(entries: readonly LedgerEntry[]): string[] {
  const plain = entries.map((e) => timeLabel(e.ts));
  return entries.map((e, i) => (plain.filter((p) => p === plain[i]).length > 1 ? timeLabel(e.ts, true) : plain[i]!));
}

/** The words after an outside row's title: how many saves, and whether all were put back. */
export function burstCounts(entry: OutsideEntry): string {
  let out = '';
  if (entry.entries.length > 1) out += ` \u00b7 ${entry.entries.length} saves`;
  if (entry.entries.every((e) => e.status === 'reverted')) out += ' \u00b7 put back';
  return out;
}

export function isNew(entry: TimelineEntry, newIds: ReadonlySet<string>): boolean {
  return entry.kind === 'outside' && entry.entries.some((e) => newIds.has(e.id));
}

/** The chosen one while it is shown; else the first shown that is New; else the first shown. */
export function chooseEntry(visible: readonly TimelineEntry[], chosenKey: string | null, newIds: ReadonlySet<string>): TimelineEntry | null {
  return visible.find((e) => e.key === chosenKey) ?? visible.find((e) => isNew(e, newIds)) ?? visible[0] ?? null;
}

/** The row a step lands on, held at the ends. */
export function stepRow(visible: readonly TimelineEntry[], key: string | null, delta: number): TimelineEntry | null {
  if (!visible.length) return null;
  const at = visible.findIndex((e) => e.key === key);
  return visible[Math.max(0, Math.min(visible.length - 1, (at < 0 ? 0 : at) + delta))]!;
}

/** The moment an entry is filed under: a sitting's end, a burst's newest change. */
export const entryTime = (e: TimelineEntry) => (e.kind === 'sitting' ? e.end : e.ts);

/** Consecutive entries of one day share one heading. */
export function dayGroups(visible: readonly TimelineEntry[], now: number): { day: string; entries: TimelineEntry[] }[] {
  const out: { day: string; entries: TimelineEntry[] }[] = [];
  for (const e of visible) {
    const day = dayLabel(entryTime(e), now);
    const last = out[out.length - 1];
    if (last && last.day === day) last.entries.push(e);
    else out.push({ day, entries: [e] });
  }
  return out;
}

export function newSinceSaid(n: number): string {
  return `${n} new since you last looked`;
}

/** The question before a revert, and its body. */
export function revertQuestion(title: string, count: number, stats: { added: number; removed: number } | null): { title: string; body: string } {
  const q = count > 1 ? `Revert these changes to ${title}?` : `Revert this change to ${title}?`;
  const lead = stats ? `${wordsSaid(stats.added, stats.removed)}: ` : '';
  return {
    title: q,
    body: `${lead}${title} goes back to how you had it. What it says now is kept in Versions, and the change stays in the list as put back.`,
  };
}

export function restoreQuestion(title: string, iso: string, now: number): string {
  return `Put ${title} back to ${dayLabel(iso, now).toLowerCase()} at ${timeLabel(iso)}?`;
}

/** What Versions… says once the history is read. */
export function versionsFoundSaid(title: string | null, sessions: number, oneDocument: boolean): string {
  const of = oneDocument ? ` of ${title ?? 'this document'}` : '';
  if (!sessions) return `No versions of your own${of} yet.`;
  return `Your versions${of}: ${sessions} ${sessions === 1 ? 'session' : 'sessions'}.`;
}

/** The steps' position words: the count before any step, else where the reader is. */
export function stepsSaid(index: number, count: number): string {
  return index < 0 ? `${count} changes` : `${index + 1} of ${count}`;
}

/** Whether the surface has nothing at all to show. */
export function nothingAtAll(input: {
  entries: readonly LedgerEntry[];
  otherVersions: readonly string[];
  savedCopies: readonly unknown[];
  savedCopiesError: string | null;
  recoveryCopies: readonly unknown[];
  recoveryError: string | null;
  docs: readonly HistoryDoc[];
}): boolean {
  return (
    !input.entries.length &&
    !input.otherVersions.length &&
    !input.savedCopies.length &&
    input.savedCopiesError === null &&
    !input.recoveryCopies.length &&
    input.recoveryError === null &&
    !input.docs.some((d) => d.versions.length)
  );
}

/** "Another version of {original}" when the copy's name tells it, else its own name. */
export function otherVersionName(path: string, originalOf: (path: string) => string | null): string {
  const original = originalOf(path);
  return original ? `Another version of ${original}` : (path.split('/').pop() ?? path);
}
