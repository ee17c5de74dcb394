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
// Keys whose frame is not on screen yet, and when the last of them came. On a loaded machine a
// key's frame alone outlasted the quiet time, and the work that waited for quiet landed in front
// of the next key: the quiet is counted from the frame that shows a key.
let framesDue = 0;
let frameAskedAt = -Infinity;
/** How long a key's frame is waited for: a hidden window draws none. */
const FRAME_WAIT_MS = 1000;

/** Marks a key or an input now; the page's own listener calls it for every key. */
export function noteInput(at: number = realClock.now()): void {
  lastInput = at;
}

function listen(): void {
  if (listening || typeof window === 'undefined') return;
  listening = true;
  const note = () => {
    noteInput();
    if (typeof requestAnimationFrame !== 'function') return;
    framesDue++;
    frameAskedAt = realClock.now();
    requestAnimationFrame(() =>
      setTimeout(() => {
        framesDue = Math.max(0, framesDue - 1);
        noteInput();
      }, 0),
    );
  };
  window.addEventListener('keydown', note, { capture: true, passive: true });
  window.addEventListener('beforeinput', note, { capture: true, passive: true });
}

const nextTask = (fn: () => void): (() => void) => {
  const t = setTimeout(fn, 0);
  return () => clearTimeout(t);
};

// A hidden window draws no frames: the work runs after this long all the same. A shown one
// is waited for longer: a long load's first frame, on a loaded machine, came after the short
// wait, and the work meant for after it ran first and held that frame and the next back.
const HIDDEN_FRAME_LIMIT_MS = 100;
const SHOWN_FRAME_LIMIT_MS = 1000;

const frameLimit = () => (typeof document !== 'undefined' && document.visibilityState === 'visible' ? SHOWN_FRAME_LIMIT_MS : HIDDEN_FRAME_LIMIT_MS);

/**
 * Runs `fn` in a task after the next frame is drawn: work queued from the frame runs after its
 * drawing, where a task queued at once could land in front of it. Answers the way to call it off.
 */
export function afterNextFrame(fn: () => void): () => void {
  if (typeof requestAnimationFrame !== 'function') return nextTask(fn);
  let done = false;
  const run = () => {
    if (done) return;
    cancel();
    fn();
  };
  let after: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => (after = setTimeout(run, 0)));
  const limit = setTimeout(run, frameLimit());
  const cancel = () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(after);
    clearTimeout(limit);
  };
  return cancel;
}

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
    if (framesDue > 0 && realClock.now() - frameAskedAt < FRAME_WAIT_MS) handle = clock.set(check, QUIET_MS);
    else if (since >= QUIET_MS) {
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
