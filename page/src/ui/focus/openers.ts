// Settings and the feedback sheet, opened from anywhere.
import { useEffect, useState } from 'react';

export type SettingsSection =
  | 'general' | 'appearance' | 'writing' | 'formats' | 'shortcuts' | 'help' | 'privacy' | 'updates' | 'about';

export const FEEDBACK_EVENT = 'vorlandine:feedback';

let last: SettingsSection = 'general';
let waiting: SettingsSection | null = null;
let holder: ((section: SettingsSection) => void) | null = null;

/** Opens Settings at `section`, or where the writer last was; waits for a shell that is not there yet. */
export function openSettings(section?: SettingsSection): void {
  const at = section ?? last;
  if (holder) holder(at);
  else waiting = at;
}

/** The shell's side of Settings; one holder at a time. */
export function useSettingsSheet() {
  const [section, setOpen] = useState<SettingsSection | null>(null);
  useEffect(() => {
    const hold = (at: SettingsSection) => {
      last = at;
      setOpen(at);
    };
    holder = hold;
    if (waiting) {
      const at = waiting;
      waiting = null;
      hold(at);
    }
    return () => {
      if (holder === hold) holder = null;
    };
  }, []);
  return {
    section,
    setSection(next: SettingsSection) {
      last = next;
      setOpen(next);
    },
    close: () => setOpen(null),
  };
}

/** Fires the feedback sheet's window event with the format files the message is about. */
export function openFeedback(formats: string[] = [], target: EventTarget = window): void {
  target.dispatchEvent(new CustomEvent(FEEDBACK_EVENT, { detail: [...formats] }));
}
