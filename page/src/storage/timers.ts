// The timers and clock of the page's sessions, injected so their decisions can be tested on a scripted clock.

export type TimerHandle = unknown;

export interface TimerHost {
  set(callback: () => void, ms: number): TimerHandle;
  clear(handle: TimerHandle): void;
  /** Epoch milliseconds. */
  now(): number;
  /**
   * As `set`, for work that can wait a frame (a save, a recovery copy): once due, it runs just
   * after the frame in flight is on screen, so a key typed a moment before is drawn first rather
   * than behind a whole play being written. Cleared with `clear`. A host without frames has none.
   */
  setAfterFrame?(callback: () => void, ms: number): TimerHandle;
}

/** `host.setAfterFrame` where the host has it, else `host.set`. */
export function setBackground(host: TimerHost, callback: () => void, ms: number): TimerHandle {
  return host.setAfterFrame ? host.setAfterFrame(callback, ms) : host.set(callback, ms);
}

// A hidden window draws no frames: the work runs after this long all the same.
export const FRAME_WAIT_LIMIT_MS = 100;

interface FrameWait {
  due: number | null;
  frame: number | null;
  after: number | null;
  limit: number | null;
}

type FrameWindow = Pick<Window, 'setTimeout' | 'clearTimeout' | 'requestAnimationFrame' | 'cancelAnimationFrame'>;

function cancelWait(w: FrameWait, win: FrameWindow): void {
  if (w.due !== null) win.clearTimeout(w.due);
  if (w.frame !== null) win.cancelAnimationFrame(w.frame);
  if (w.after !== null) win.clearTimeout(w.after);
  if (w.limit !== null) win.clearTimeout(w.limit);
  w.due = w.frame = w.after = w.limit = null;
}

/** Runs `callback` after `ms`, then once the next frame is on screen (a task queued from the frame runs after its drawing). */
export function afterFrameIn(win: FrameWindow, callback: () => void, ms: number, limitMs = FRAME_WAIT_LIMIT_MS): FrameWait {
  const w: FrameWait = { due: null, frame: null, after: null, limit: null };
  const run = () => {
    cancelWait(w, win);
    callback();
  };
  w.due = win.setTimeout(() => {
    w.due = null;
    w.frame = win.requestAnimationFrame(() => {
      w.frame = null;
      w.after = win.setTimeout(run, 0);
    });
    w.limit = win.setTimeout(run, limitMs);
  }, ms);
  return w;
}

function isFrameWait(handle: TimerHandle): handle is FrameWait {
  return typeof handle === 'object' && handle !== null && 'frame' in handle && 'limit' in handle;
}

/** The timers of `win` and the wall clock, with background work waiting for the frame in flight. */
export function windowTimers(win: FrameWindow): TimerHost {
  return {
    set: (callback, ms) => win.setTimeout(callback, ms),
    clear: (handle) => {
      if (isFrameWait(handle)) cancelWait(handle, win);
      else win.clearTimeout(handle as number);
    },
    now: () => Date.now(),
    setAfterFrame: (callback, ms) => afterFrameIn(win, callback, ms),
  };
}

const hasFrames = typeof window !== 'undefined' && typeof window.requestAnimationFrame === 'function';

/** The window's timers and the wall clock. */
export const WINDOW_TIMERS: TimerHost = hasFrames
  ? windowTimers(window)
  : {
      set: (callback, ms) => setTimeout(callback, ms),
      clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      now: () => Date.now(),
    };
