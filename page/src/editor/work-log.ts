// The page's longer pieces of work on its own clock: the last few, named, so a slow key can be
// laid beside what the page was doing when it came. Kept small and bounded; costs a clock read.

export interface WorkEntry {
  name: string;
  /** Wall-clock ms, comparable with the stamps the real-window bench takes. */
  start: number;
  end: number;
}

// A real-window bench's whole typing run.
const LIMIT = 4096;
const entries: WorkEntry[] = [];
const wall = () => performance.timeOrigin + performance.now();

/** Runs `fn`, noting its span under `name`. */
export function logged<T>(name: string, fn: () => T): T {
  const start = wall();
  try {
    return fn();
  } finally {
    entries.push({ name, start, end: wall() });
    if (entries.length > LIMIT) entries.splice(0, entries.length - LIMIT);
  }
}

/** The spans noted since `since` (wall-clock ms). */
export function workSince(since = 0): WorkEntry[] {
  return entries.filter((e) => e.end >= since);
}

if (typeof window !== 'undefined') (window as unknown as { __vorlandineWork?: typeof workSince }).__vorlandineWork = workSince;
