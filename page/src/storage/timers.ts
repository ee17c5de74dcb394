// The timers and clock of the page's sessions, injected so their decisions can be tested on a scripted clock.

export type TimerHandle = unknown;

export interface TimerHost {
  set(callback: () => void, ms: number): TimerHandle;
  clear(handle: TimerHandle): void;
  /** Epoch milliseconds. */
  now(): number;
}

/** The window's timers and the wall clock. */
export const WINDOW_TIMERS: TimerHost = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => Date.now(),
};
