import { describe, expect, it } from 'vitest';
import { COURSE_SEED, LESSONS, lessonById, nextLesson, type Task } from './lessons';

const TASKS: Task[] = [
  'speaker', 'line', 'speaker-two', 'reply', 'saved', 'emphasis', 'line-break', 'page-break', 'format', 'board', 'scene',
  'summary', 'move-scene', 'outline', 'cast', 'characters-page', 'add-character', 'opening-notes', 'document', 'note',
  'tags', 'rename', 'export', 'export-range', 'export-opening', 'export-preview',
];

describe('lessons', () => {
  const steps = LESSONS.flatMap((l) => l.steps);

  it('holds every step once, in six lessons of one revision and length', () => {
    expect(LESSONS.map((l) => l.id)).toEqual(['first-exchange', 'format', 'scene-cards', 'characters', 'files', 'export']);
    expect(steps.map((s) => s.id).sort()).toEqual([...TASKS].sort());
    expect(LESSONS.every((l) => l.revision === 2 && l.minutes === 3)).toBe(true);
  });

  it('marks only the steps that wait, settle, grow or carry', () => {
    const ids = (f: (s: (typeof steps)[number]) => unknown) => steps.filter(f).map((s) => s.id);
    expect(ids((s) => s.settle !== undefined)).toEqual(['reply']);
    expect(steps.find((s) => s.id === 'reply')!.settle).toBe(1600);
    expect(ids((s) => s.idle)).toEqual(['reply']);
    expect(ids((s) => s.look)).toEqual(['saved', 'export-preview']);
    expect(ids((s) => s.carries)).toEqual(['speaker', 'line', 'speaker-two', 'scene', 'document']);
    expect(LESSONS.filter((l) => l.needsExchange).map((l) => l.id)).toEqual(['format', 'characters', 'export']);
  });

  it('finds lessons by id and the one after', () => {
    expect(nextLesson('first-exchange')?.id).toBe('format');
    expect(nextLesson('export')).toBeNull();
    expect(lessonById('x')).toBeNull();
    expect(lessonById(undefined)).toBeNull();
    expect(lessonById('files')?.title).toBe('Organize Files and Tags');
    expect(COURSE_SEED).toBe('Title: Practice Play\n\n## SCENE 1\n\n');
  });
});
