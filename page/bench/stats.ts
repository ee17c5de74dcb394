import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

/** Median wall time in ms of `fn` over `runs` runs, after `warmup` unmeasured ones. */
export function medianMs(fn: () => unknown, runs = 30, warmup = 5): number {
  for (let i = 0; i < warmup; i++) fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)]!;
}

export function fmt(ms: number): string {
  return `${ms.toFixed(2)} ms`;
}

/**
 * The median wall time of `fn`, and the time V8's collector took per run (mean): where a longer
 * input grows faster than its length, this says how much of it is the collector's.
 */
export async function medianWithCollector(fn: () => unknown, runs = 20, warmup = 5): Promise<{ median: number; collector: number }> {
  const { PerformanceObserver } = await import('node:perf_hooks');
  for (let i = 0; i < warmup; i++) fn();
  const pauses: { start: number; duration: number }[] = [];
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) pauses.push({ start: e.startTime, duration: e.duration });
  });
  observer.observe({ entryTypes: ['gc'] });
  const windows: [number, number][] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    windows.push([t0, performance.now()]);
  }
  // The observer hears of the pauses after the runs.
  await new Promise((resolve) => setTimeout(resolve, 50));
  observer.disconnect();
  let collector = 0;
  for (const p of pauses) if (windows.some(([a, b]) => p.start >= a && p.start < b)) collector += p.duration;
  const times = windows.map(([a, b]) => b - a).sort((a, b) => a - b);
  return { median: times[times.length >> 1]!, collector: collector / runs };
}

/**
 * Runs `fn` until its time settles and gives the first run's time. The compiler tiers a function up
 * over its first dozens of runs (on a busy machine its background thread waits for a processor,
 * so this takes longer), and the young generation grows from its start size: runs before that are
 * not the engine's speed.
 */
export function warm(fn: () => unknown, runs = 40, ms = 1500): number {
  const t0 = performance.now();
  fn();
  const first = performance.now() - t0;
  const until = performance.now() + ms;
  for (let i = 0; i < runs || performance.now() < until; i++) fn();
  return first;
}

setFlagsFromString('--expose-gc');
const fullCollection = runInNewContext('gc') as () => void;

/**
 * A full collection outside the timed runs: timing two lengths by turns, the garbage the long one
 * leaves in the old generation would otherwise be collected in the short one's runs.
 */
export function collect(): void {
  fullCollection();
}
