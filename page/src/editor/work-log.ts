// The page's longer pieces of work on its own clock, as user-timing measures named "work:…", so
// a slow key can be laid beside what the page was doing when it came. Bounded: past the limit
// the measures start again.

export interface WorkEntry {
  name: string;
  /** Wall-clock ms, comparable with the stamps the real-window bench takes. */
  start: number;
  end: number;
}

// A real-window bench's whole typing run.
const LIMIT = 4096;
const PREFIX = 'work:';
let count = 0;

/** Runs `fn`, noting its span under `name`. */
export function logged<T>(name: string, fn: () => T): T {
  const start = performance.now();
  try {
    return fn();
  } finally {
    try {
      if (++count > LIMIT) {
        performance.clearMeasures();
        count = 1;
      }
      performance.measure(PREFIX + name, { start, end: performance.now() });
    } catch {
      // A browser without user-timing spans: nothing is noted.
    }
  }
}

/** The spans noted since `since` (wall-clock ms). */
export function workSince(since = 0): WorkEntry[] {
  const origin = performance.timeOrigin;
  return performance
    .getEntriesByType('measure')
    .filter((e) => e.name.startsWith(PREFIX))
    .map((e) => ({ name: e.name.slice(PREFIX.length), start: origin + e.startTime, end: origin + e.startTime + e.duration }))
    .filter((e) => e.end >= since);
}
