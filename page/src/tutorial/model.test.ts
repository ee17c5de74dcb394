import { describe, expect, it } from 'vitest';
import {
  activate,
  decodeProgress,
  emptyState,
  encodeProgress,
  INVITATION_UNREADABLE,
  latest,
  PLACE_UNREADABLE,
  rememberOutcome,
  resetProgress,
  STEP_UNREADABLE,
  type Attempt,
} from './model';

const SESSION = '01J0ABCDEFGHIJKLMNOPQRSTUV';
const attempt = (over: Partial<Attempt> = {}): Attempt => ({
  id: 'PLAY-A',
  dir: 'Practice Play',
  session: SESSION,
  lesson: 'first-exchange',
  revision: 2,
  step: 'speaker',
  status: 'paused',
  outcomes: {},
  createdAt: '2026-12-17T04:00:00.000Z',
  ...over,
});
const doc = (over: Record<string, unknown> = {}) => JSON.stringify({ version: 1, moreHelp: false, attempts: [], ...over });

describe('decodeProgress', () => {
  it('reads no file as the empty state and fills in what older progress lacks', () => {
    expect(decodeProgress(null)).toEqual(emptyState());
    expect(decodeProgress(doc())).toEqual(emptyState());
    expect(() => decodeProgress('{')).toThrow(SyntaxError);
  });

  it.each([
    ['an empty object', '{}', PLACE_UNREADABLE],
    ['an array', '[]', PLACE_UNREADABLE],
    ['another version', doc({ version: 2 }), PLACE_UNREADABLE],
    ['moreHelp of another type', doc({ moreHelp: 'no' }), PLACE_UNREADABLE],
    ['an unknown invitation', doc({ invitation: 'later' }), INVITATION_UNREADABLE],
    ['an unknown outcome', doc({ attempts: [attempt({ outcomes: { speaker: 'done' as never } })] }), STEP_UNREADABLE],
    ['an outcome under a path', doc({ attempts: [attempt({ outcomes: { 'a/b': 'tried' } })] }), STEP_UNREADABLE],
    ['a folder with a separator', doc({ attempts: [attempt({ dir: 'a/b', session: undefined })] }), PLACE_UNREADABLE],
    ['a play id of 241 units', doc({ attempts: [attempt({ id: 'x'.repeat(241) })] }), PLACE_UNREADABLE],
    ['a session outside Practice Play', doc({ attempts: [attempt({ dir: 'My Practice' })] }), PLACE_UNREADABLE],
    ['a session in lower case', doc({ attempts: [attempt({ session: SESSION.toLowerCase() })] }), PLACE_UNREADABLE],
    ['a fractional revision', doc({ attempts: [attempt({ revision: 2.5 })] }), PLACE_UNREADABLE],
    ['an unknown status', doc({ attempts: [attempt({ status: 'done' as never })] }), PLACE_UNREADABLE],
    ['a course of "."', doc({ course: { id: '.', dir: 'x' } }), PLACE_UNREADABLE],
  ])('refuses %s', (_name, text, sentence) => {
    expect(() => decodeProgress(text)).toThrow(sentence);
  });

  it('reads a running attempt as paused and keeps unknown keys inside attempts only', () => {
    const text = doc({ attempts: [attempt({ status: 'active', later: { n: 1 } })], extra: true });
    const state = decodeProgress(text);
    expect(state.attempts[0]!.status).toBe('paused');
    const again = JSON.parse(encodeProgress(state));
    expect(again.attempts[0].later).toEqual({ n: 1 });
    expect(again.extra).toBeUndefined();
    expect(Object.keys(again)).toEqual(['version', 'invitation', 'moreHelp', 'attempts', 'course']);
  });

  it('takes the course from the newest attempt Reset left, when none is stored', () => {
    const a = attempt({ id: 'PLAY-A', status: 'finished' });
    const b = attempt({ id: 'PLAY-B', status: 'archived' });
    expect(decodeProgress(doc({ attempts: [a, b] })).course).toEqual({ id: 'PLAY-A', dir: 'Practice Play', session: SESSION });
    expect(decodeProgress(doc({ attempts: [b] })).course).toBeNull();
    expect(decodeProgress(doc({ course: { id: 'P', dir: 'Old', x: 1 } })).course).toEqual({ id: 'P', dir: 'Old' });
  });
});

describe('edits of the progress', () => {
  it('remembers outcomes with "tried" standing over what comes later', () => {
    const cases: [string | undefined, 'tried' | 'demonstrated' | 'skipped', string][] = [
      ['tried', 'skipped', 'tried'],
      ['skipped', 'tried', 'tried'],
      ['demonstrated', 'skipped', 'skipped'],
      [undefined, 'demonstrated', 'demonstrated'],
    ];
    for (const [before, next, after] of cases) {
      const a = attempt({ outcomes: before ? { speaker: before as 'tried' } : {} });
      expect(rememberOutcome(a, 'speaker', next).outcomes.speaker).toBe(after);
      expect(a.outcomes.speaker).toBe(before);
    }
  });

  it('resets every mark but keeps the attempts and the course', () => {
    const state = {
      ...emptyState(),
      moreHelp: true,
      invitation: 'seen' as const,
      attempts: [attempt({ status: 'finished', outcomes: { speaker: 'tried' } })],
      course: { id: 'PLAY-A', dir: 'Practice Play', session: SESSION },
    };
    const reset = resetProgress(state);
    expect(reset).toEqual({
      version: 1,
      invitation: 'dismissed',
      moreHelp: false,
      attempts: [attempt({ status: 'archived', outcomes: {} })],
      course: state.course,
    });
    expect(latest(reset, 'first-exchange')).toBeNull();
  });

  it('activates an attempt as the newest, pausing the one that ran', () => {
    const running = attempt({ lesson: 'format', status: 'active' });
    const again = attempt({ lesson: 'first-exchange', step: 'line', status: 'active' });
    const state = { ...emptyState(), attempts: [attempt({ lesson: 'first-exchange' }), running] };
    const next = activate(state, again);
    expect(next.attempts.map((a) => [a.lesson, a.status])).toEqual([
      ['format', 'paused'],
      ['first-exchange', 'active'],
    ]);
    expect(next.course).toEqual({ id: 'PLAY-A', dir: 'Practice Play', session: SESSION });
    expect(latest(next, 'first-exchange')!.step).toBe('line');
    expect(state.attempts[1]!.status).toBe('active');
  });
});
