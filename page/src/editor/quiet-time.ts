// When background work runs. Where the browser has no idle callback (WebKit), a task queued at
// once lands in front of the writer's next key and holds up its frame: work that can wait waits
// for a spell with no keys instead (`whenQuiet`). Typing without a pause defers it; the first pause runs it.

export const QUIET_MS = 400;

interface Clock {
  now(): number;
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realClock: Clock = {
  now: () => performance.now(),
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

let lastInput = -Infinity;
let listening = false;

/** Marks a key or an input now; the page's own listener calls it for every key. */
export function noteInput(at: number = realClock.now()): void {
  lastInput = at;
}

function listen(): void {
  if (listening || typeof window === 'undefined') return;
  listening = true;
  const note = () => noteInput();
  window.addEventListener('keydown', note, { capture: true, passive: true });
  window.addEventListener('beforeinput', note, { capture: true, passive: true });
}

const nextTask = (fn: () => void): (() => void) => {
  const t = setTimeout(fn, 0);
  return () => clearTimeout(t);
};

/**
 * Runs `fn` once the browser is idle, within `timeout` at the latest; where it has no idle
 * callback, as `otherwise` schedules it (the next task by default). Answers the way to call it off.
 */
export function whenIdle(fn: () => void, timeout = 500, otherwise: (fn: () => void) => () => void = nextTask): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(fn, { timeout });
    return () => cancelIdleCallback(id);
  }
  return otherwise(fn);
}

/** Runs `fn` once no key has come for `QUIET_MS`; answers the way to call it off. */
export function whenQuiet(fn: () => void, clock: Clock = realClock): () => void {
  if (clock === realClock) listen();
  let handle: unknown = null;
  const check = () => {
    const since = clock.now() - lastInput;
    if (since >= QUIET_MS) {
      handle = null;
      fn();
    } else handle = clock.set(check, QUIET_MS - since);
  };
  handle = clock.set(check, Math.max(0, QUIET_MS - (clock.now() - lastInput)));
  return () => {
    if (handle !== null) clock.clear(handle);
    handle = null;
  };
}
