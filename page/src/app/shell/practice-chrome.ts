// Practice borrows the window: while the guide runs, focus mode is off; when practice ends the
// binder and focus mode come back as the writer had them. The binder's stored intent is never
// rewritten by practice.

export interface PracticeChrome {
  binderOpen: boolean;
  focusMode: boolean;
}

export interface PracticeStep {
  /** What to put back when practice ends; none while not practising. */
  held: PracticeChrome | null;
  /** The chrome to set now, or none. */
  apply: Partial<PracticeChrome> | null;
}

export function practiceStep(was: boolean, now: boolean, held: PracticeChrome | null, current: PracticeChrome): PracticeStep {
  if (!was && now) return { held: { ...current }, apply: current.focusMode ? { focusMode: false } : null };
  if (was && !now && held) return { held: null, apply: { ...held } };
  return { held, apply: null };
}
