import { describe, expect, it } from 'vitest';
import { lessonStatus, resumePoint, savedPractice } from './course';
import { LESSONS } from './lessons';
import { emptyState, type Attempt } from './model';

const S1 = '01J0ABCDEFGHIJKLMNOPQRSTUV';
const S2 = '01J0ABCDEFGHIJKLMNOPQRSTUW';
const attempt = (over: Partial<Attempt>): Attempt => ({
  id: 'A',
  dir: 'Practice Play',
  session: S1,
  lesson: 'first-exchange',
  revision: 2,
  step: 'speaker',
  status: 'paused',
  outcomes: {},
  createdAt: '2026-12-01T00:00:00.000Z',
  ...over,
});
const state = (attempts: Attempt[]) => ({ ...emptyState(), attempts });
const [first, format] = [LESSONS[0]!, LESSONS[1]!];

describe('the course from its progress', () => {
  it('resumes the newest paused attempt at its step, else the first lesson not finished', () => {
    expect(resumePoint(emptyState())).toMatchObject({ lesson: first, index: 0, attempt: null });
    const paused = attempt({ lesson: 'format', step: 'page-break' });
    expect(resumePoint(state([attempt({ status: 'finished' }), paused]))).toMatchObject({ lesson: format, index: 2, attempt: paused });
    expect(resumePoint(state([attempt({ status: 'finished' })]))).toMatchObject({ lesson: format, index: 0, attempt: null });
    expect(resumePoint(state([attempt({ lesson: 'gone', status: 'paused' })]))).toMatchObject({ lesson: first, attempt: null });
    expect(resumePoint(state(LESSONS.map((l) => attempt({ lesson: l.id, status: 'finished' }))))).toBeNull();
  });

  it.each([
    ['no attempt', null, 'About 3 minutes'],
    ['finished, nothing skipped', attempt({ status: 'finished', outcomes: { speaker: 'tried' } }), 'Done'],
    ['finished, one skipped', attempt({ status: 'finished', outcomes: { speaker: 'skipped' } }), 'Finished · 1 Step Skipped'],
    ['finished, two skipped', attempt({ status: 'finished', outcomes: { speaker: 'skipped', line: 'skipped', reply: 'demonstrated' } }), 'Finished · 2 Steps Skipped'],
    ['at its third step', attempt({ step: 'speaker-two' }), 'Step 3 of 5'],
  ])('reads a lesson with %s', (_name, prior, want) => {
    expect(lessonStatus(first, prior)).toBe(want);
  });

  it('lists each practice play once, newest first by the date it shows, its lessons in course order, then the sessions no attempt mentions', () => {
    const rows = savedPractice(
      state([
        attempt({ id: 'A', lesson: 'first-exchange', createdAt: '2026-12-01T00:00:00.000Z' }),
        attempt({ id: 'B', session: S2, lesson: 'files', createdAt: '2026-12-03T00:00:00.000Z' }),
        attempt({ id: 'A', lesson: 'format', createdAt: '2026-12-02T00:00:00.000Z' }),
        attempt({ id: 'OLD', session: undefined, dir: 'My Old Practice', lesson: 'nope' }),
      ]),
      [S2, S1, '01J0ABCDEFGHIJKLMNOPQRSTUX'],
    );
    expect(rows).toEqual([
      { id: 'B', dir: 'Practice Play', session: S2, title: 'Practice Play', createdAt: '2026-12-03T00:00:00.000Z', lessons: ['Organize Files and Tags'] },
      { id: 'OLD', dir: 'My Old Practice', title: 'Practice Play', createdAt: '2026-12-01T00:00:00.000Z', lessons: ['nope'] },
      { id: 'A', dir: 'Practice Play', session: S1, title: 'Practice Play', createdAt: '2026-12-01T00:00:00.000Z', lessons: ['Write Your First Exchange', 'Format the Script'] },
      { id: '01J0ABCDEFGHIJKLMNOPQRSTUX', session: '01J0ABCDEFGHIJKLMNOPQRSTUX', dir: 'Practice Play', title: 'Saved Practice', createdAt: '', lessons: [] },
    ]);
  });
});
