// The tutorial progress document: its types, the reading of the stored text, and the few edits
// the controller makes. Progress that cannot be understood is refused with a sentence, never
// quietly replaced; the practice plays live apart from it, so a lost place loses no practice.

export type Invitation = 'new' | 'seen' | 'dismissed';
export type Outcome = 'tried' | 'demonstrated' | 'skipped';
export type AttemptStatus = 'active' | 'paused' | 'finished' | 'archived';

export interface Course {
  id: string;
  dir: string;
  session?: string;
}

export interface Attempt {
  id: string;
  dir: string;
  session?: string;
  lesson: string;
  revision: number;
  step: string;
  status: AttemptStatus;
  outcomes: Record<string, Outcome>;
  createdAt: string;
  /** Keys a later version wrote survive a read and a write. */
  [other: string]: unknown;
}

export interface TutorialState {
  version: 1;
  invitation: Invitation;
  moreHelp: boolean;
  attempts: Attempt[];
  course: Course | null;
}

export const PLACE_UNREADABLE = 'Your saved tutorial place could not be read. Practice files have been kept.';
export const INVITATION_UNREADABLE = 'Your tutorial invitation could not be read. Practice files have been kept.';
export const STEP_UNREADABLE = 'A saved tutorial step could not be read. Practice files have been kept.';

const INVITATIONS: readonly string[] = ['new', 'seen', 'dismissed'];
const OUTCOMES: readonly string[] = ['tried', 'demonstrated', 'skipped'];
const STATUSES: readonly string[] = ['active', 'paused', 'finished', 'archived'];
const SESSION_ID = /^[A-Z0-9]{26}$/;

export function emptyState(): TutorialState {
  return { version: 1, invitation: 'new', moreHelp: false, attempts: [], course: null };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** 1 to 240 code units, not "." or "..", no control character, "/" or "\". */
export function isWord(v: unknown): v is string {
  return typeof v === 'string' && v.length >= 1 && v.length <= 240 && v !== '.' && v !== '..' && !/[\u0000-\u001f/\\]/.test(v);
}

function sessionRuleHolds(r: Record<string, unknown>): boolean {
  if (!('session' in r)) return true;
  return r.dir === 'Practice Play' && typeof r.session === 'string' && SESSION_ID.test(r.session);
}

function readAttempt(v: unknown): Attempt {
  if (!isObject(v)) throw new Error(PLACE_UNREADABLE);
  const fieldsOk =
    isWord(v.id) &&
    isWord(v.dir) &&
    isWord(v.lesson) &&
    isWord(v.step) &&
    Number.isInteger(v.revision) &&
    sessionRuleHolds(v) &&
    typeof v.status === 'string' &&
    STATUSES.includes(v.status) &&
    isObject(v.outcomes) &&
    typeof v.createdAt === 'string';
  if (!fieldsOk) throw new Error(PLACE_UNREADABLE);
  for (const [k, o] of Object.entries(v.outcomes as Record<string, unknown>))
    if (!isWord(k) || typeof o !== 'string' || !OUTCOMES.includes(o)) throw new Error(STEP_UNREADABLE);
  // No lesson runs when the page starts.
  return { ...(v as Attempt), status: v.status === 'active' ? 'paused' : (v.status as AttemptStatus) };
}

function courseOf(r: { id: string; dir: string; session?: unknown }): Course {
  return typeof r.session === 'string' && r.session !== '' ? { id: r.id, dir: r.dir, session: r.session } : { id: r.id, dir: r.dir };
}

/** The stored text, or null for no file; throws a sentence for the writer when it cannot be read. */
export function decodeProgress(text: string | null): TutorialState {
  if (text === null) return emptyState();
  const v: unknown = JSON.parse(text);
  if (!isObject(v) || v.version !== 1 || !Array.isArray(v.attempts) || typeof v.moreHelp !== 'boolean')
    throw new Error(PLACE_UNREADABLE);
  if ('invitation' in v && (typeof v.invitation !== 'string' || !INVITATIONS.includes(v.invitation)))
    throw new Error(INVITATION_UNREADABLE);
  const attempts = v.attempts.map(readAttempt);
  let course: Course | null;
  if (v.course !== undefined && v.course !== null) {
    const c = v.course;
    if (!isObject(c) || !isWord(c.id) || !isWord(c.dir) || !sessionRuleHolds(c)) throw new Error(PLACE_UNREADABLE);
    course = courseOf(c as { id: string; dir: string; session?: unknown });
  } else {
    // Progress from before the course: the lessons go on in the play last practised in.
    const last = [...attempts].reverse().find((a) => a.status !== 'archived');
    course = last ? courseOf(last) : null;
  }
  return { version: 1, invitation: (v.invitation as Invitation | undefined) ?? 'new', moreHelp: v.moreHelp, attempts, course };
}

/** The whole state as stored: compact, keys in the order the records were built. */
export function encodeProgress(state: TutorialState): string {
  return JSON.stringify(state);
}

/** "tried" stands whatever comes after; anything else gives way. */
export function rememberOutcome(attempt: Attempt, step: string, outcome: Outcome): Attempt {
  if (attempt.outcomes[step] === 'tried') return attempt;
  return { ...attempt, outcomes: { ...attempt.outcomes, [step]: outcome } };
}

/** Every mark cleared; no attempt, practice play or dismissal is forgotten. */
export function resetProgress(state: TutorialState): TutorialState {
  return {
    ...emptyState(),
    invitation: 'dismissed',
    attempts: state.attempts.map((a) => ({ ...a, status: 'archived', outcomes: {} })),
    course: state.course,
  };
}

export function sameAttempt(a: { id: string; lesson: string }, b: { id: string; lesson: string }): boolean {
  return a.id === b.id && a.lesson === b.lesson;
}

export function latest(state: TutorialState, lesson: string): Attempt | null {
  for (let i = state.attempts.length - 1; i >= 0; i--) {
    const a = state.attempts[i]!;
    if (a.lesson === lesson && a.status !== 'archived') return a;
  }
  return null;
}

/** The attempt becomes the newest and its play the course; any other running one pauses. */
export function activate(state: TutorialState, attempt: Attempt): TutorialState {
  const others = state.attempts
    .filter((a) => !sameAttempt(a, attempt))
    .map((a) => (a.status === 'active' ? { ...a, status: 'paused' as const } : a));
  return { ...state, course: courseOf(attempt), attempts: [...others, attempt] };
}
