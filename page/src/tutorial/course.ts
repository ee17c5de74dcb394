// What the catalogue and the card read off the progress: where the course resumes, each lesson's
// standing, and the practice plays kept so far.
import { LESSONS, lessonById, type Lesson } from './lessons';
import { latest, type Attempt, type TutorialState } from './model';

export interface ResumePoint {
  lesson: Lesson;
  index: number;
  attempt: Attempt | null;
}

const stepIndex = (lesson: Lesson, step: string) => Math.max(0, lesson.steps.findIndex((s) => s.id === step));

/** The newest paused attempt at its step, else the first lesson not finished, from its start. */
export function resumePoint(state: TutorialState): ResumePoint | null {
  for (let i = state.attempts.length - 1; i >= 0; i--) {
    const a = state.attempts[i]!;
    const lesson = a.status === 'paused' ? lessonById(a.lesson) : null;
    if (lesson) return { lesson, index: stepIndex(lesson, a.step), attempt: a };
  }
  const next = LESSONS.find((l) => latest(state, l.id)?.status !== 'finished');
  return next ? { lesson: next, index: 0, attempt: null } : null;
}

/** A lesson's row in the catalogue: how long it takes, where it stands, or how it ended. */
export function lessonStatus(lesson: Lesson, prior: Attempt | null): string {
  if (!prior) return `About ${lesson.minutes} minutes`;
  if (prior.status === 'finished') {
    const skipped = Object.values(prior.outcomes).filter((o) => o === 'skipped').length;
    if (skipped === 0) return 'Done';
    return `Finished · ${skipped} ${skipped === 1 ? 'Step' : 'Steps'} Skipped`;
  }
  return `Step ${stepIndex(lesson, prior.step) + 1} of ${lesson.steps.length}`;
}

export interface SavedPractice {
  id: string;
  dir: string;
  session?: string;
  title: string;
  createdAt: string;
  lessons: string[];
}

/** One row per practice play, newest first, then each listed session no attempt mentions. */
export function savedPractice(state: TutorialState, sessions: readonly string[]): SavedPractice[] {
  const rows: SavedPractice[] = [];
  const byId = new Map<string, SavedPractice>();
  for (let i = state.attempts.length - 1; i >= 0; i--) {
    const a = state.attempts[i]!;
    const title = lessonById(a.lesson)?.title ?? a.lesson;
    const row = byId.get(a.id);
    if (!row) {
      const made: SavedPractice = { id: a.id, dir: a.dir, ...(a.session ? { session: a.session } : {}), title: 'Practice Play', createdAt: a.createdAt, lessons: [title] };
      byId.set(a.id, made);
      rows.push(made);
      continue;
    }
    if (!row.lessons.includes(title)) row.lessons.push(title);
    if (a.createdAt < row.createdAt) row.createdAt = a.createdAt;
  }
  // Newest play first by the date each row shows, its lessons in course order; a tie keeps the latest used first.
  const rank = (title: string) => {
    const i = LESSONS.findIndex((l) => l.title === title);
    return i < 0 ? LESSONS.length : i;
  };
  for (const r of rows) r.lessons.sort((a, b) => rank(a) - rank(b));
  rows.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  const carried = new Set(rows.map((r) => r.session).filter(Boolean));
  for (const id of sessions)
    if (!carried.has(id)) rows.push({ id, session: id, dir: 'Practice Play', title: 'Saved Practice', createdAt: '', lessons: [] });
  return rows;
}
