import { describe, expect, test } from 'vitest';
import { SETTINGS_SECTIONS, sectionShown, stepSection, type SettingsSection } from './sections';

const ALL = SETTINGS_SECTIONS.map((s) => s.id);
const SOME: SettingsSection[] = ['general', 'appearance', 'privacy', 'about'];

describe('the section list’s keys', () => {
  test.each([
    ['general', { key: 'ArrowDown' }, 'appearance'],
    ['about', { key: 'ArrowDown' }, 'general'],
    ['general', { key: 'ArrowUp' }, 'about'],
    ['privacy', { key: 'Home' }, 'general'],
    ['general', { key: 'End' }, 'about'],
    ['general', { key: 'ArrowDown', shiftKey: true }, null],
    ['general', { key: 'ArrowDown', altKey: true }, null],
    ['general', { key: 'End', ctrlKey: true }, null],
    ['general', { key: 'ArrowUp', metaKey: true }, null],
    ['general', { key: 'ArrowRight' }, null],
    ['general', { key: 'ArrowLeft' }, null],
    ['general', { key: 'a' }, null],
  ] as const)('%s with %o goes to %s', (from, key, to) => {
    expect(stepSection(from, key, ALL)).toBe(to);
  });

  test('steps run through the sections this build shows, never into one it leaves out', () => {
    expect(stepSection('appearance', { key: 'ArrowDown' }, SOME)).toBe('privacy');
    expect(stepSection('general', { key: 'ArrowUp' }, SOME)).toBe('about');
  });
});

describe('where Settings opens', () => {
  test.each([
    ['privacy', 'privacy'],
    ['updates', 'about'],
    ['formats', 'general'],
  ] as const)('asked for %s with no panel of its own, it opens at %s', (wanted, at) => {
    expect(sectionShown(wanted, SOME)).toBe(at);
  });
});
