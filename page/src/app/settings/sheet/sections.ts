// The sections of Settings in list order, and the section list's keys. Pure.
import type { SettingsSection } from '../../../ui/focus/openers';

export type { SettingsSection };

export interface SectionEntry {
  id: SettingsSection;
  label: string;
}

export const SETTINGS_SECTIONS: readonly SectionEntry[] = Object.freeze([
  { id: 'general', label: 'General' },
  { id: 'appearance', label: 'Appearance' },
  { id: 'writing', label: 'Writing' },
  { id: 'formats', label: 'Formats' },
  { id: 'shortcuts', label: 'Keyboard Shortcuts' },
  { id: 'help', label: 'Help & Feedback' },
  { id: 'privacy', label: 'Privacy' },
  { id: 'updates', label: 'Updates' },
  { id: 'about', label: 'About' },
]);

export interface SectionKey {
  key: string;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
}

/**
 * The section a key moves to in the list `shown`, or null for a key the list leaves alone:
 * Down and Up wrap, Home and End go to the ends, and any key held with a modifier is someone
 * else's. Left and Right stay with others, as in a native sidebar.
 */
export function stepSection(current: SettingsSection, key: SectionKey, shown: readonly SettingsSection[]): SettingsSection | null {
  if (key.altKey || key.ctrlKey || key.metaKey || key.shiftKey || shown.length === 0) return null;
  const at = Math.max(0, shown.indexOf(current));
  switch (key.key) {
    case 'ArrowDown':
      return shown[(at + 1) % shown.length]!;
    case 'ArrowUp':
      return shown[(at - 1 + shown.length) % shown.length]!;
    case 'Home':
      return shown[0]!;
    case 'End':
      return shown[shown.length - 1]!;
    default:
      return null;
  }
}

/**
 * The section Settings opens at when `wanted` has no panel in this build: Check for Updates…
 * shows the version in About until Updates has its own panel; anything else opens General.
 */
export function sectionShown(wanted: SettingsSection, shown: readonly SettingsSection[]): SettingsSection {
  if (shown.includes(wanted)) return wanted;
  if (wanted === 'updates' && shown.includes('about')) return 'about';
  return shown[0] ?? 'general';
}
