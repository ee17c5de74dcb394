// When the open script's edits are written: a debounce with a ceiling, so steady typing still lands.
import { setBackground, type TimerHandle, type TimerHost } from './timers';

export interface AutosaveOptions {
  debounceMs: number;
  maxWaitMs: number;
}

export const DEFAULT_AUTOSAVE: Readonly<AutosaveOptions> = Object.freeze({ debounceMs: 600, maxWaitMs: 2000 });

/** The play's own pair when both fields are usable, else the default. */
export function autosaveOptionsFrom(settings: unknown): AutosaveOptions {
  const pair = (settings as { autosave?: unknown } | null | undefined)?.autosave as Partial<AutosaveOptions> | undefined;
  const ok = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n >= 0;
  if (pair && ok(pair.debounceMs) && ok(pair.maxWaitMs)) return { debounceMs: pair.debounceMs, maxWaitMs: pair.maxWaitMs };
  return { ...DEFAULT_AUTOSAVE };
}

export class AutosaveScheduler {
  private first: number | null = null;
  private idle: TimerHandle | null = null;
  private ceiling: TimerHandle | null = null;

  constructor(
    private readonly options: AutosaveOptions,
    private readonly flush: () => void,
    private readonly timers: TimerHost,
  ) {}

  /** Call on every mutation of the document. */
  schedule(): void {
    const now = this.timers.now();
    if (this.first === null) this.first = now;
    if (this.idle !== null) this.timers.clear(this.idle);
    const { debounceMs, maxWaitMs } = this.options;
    // The idle wait never pushes the write past the ceiling.
    const wait = Math.max(0, Math.min(debounceMs, maxWaitMs - (now - this.first)));
    // A write comes after the frame in flight: steady typing meets the ceiling between two keys.
    this.idle = setBackground(this.timers, () => this.fire(), wait);
    if (this.ceiling === null) this.ceiling = setBackground(this.timers, () => this.fire(), maxWaitMs);
  }

  /** Write now, if anything is scheduled. */
  flushNow(): void {
    if (this.first !== null) this.fire();
  }

  /** Drop a pending write without writing. */
  cancel(): void {
    this.clearAll();
  }

  private fire(): void {
    this.clearAll();
    this.flush();
  }

  private clearAll(): void {
    if (this.idle !== null) this.timers.clear(this.idle);
    if (this.ceiling !== null) this.timers.clear(this.ceiling);
    this.idle = null;
    this.ceiling = null;
    this.first = null;
  }
}
