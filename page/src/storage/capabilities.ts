// What the host can do and which words its system uses. The page branches on this record,
// never on the system's name.

export interface SystemWords {
  machine: string;
  system: string;
  fileManager: string;
  trash: string;
}

export interface Capabilities {
  canPickFolder: boolean;
  pickerShowsMessage: boolean;
  canReveal: boolean;
  canExportAnywhere: boolean;
  canWatchFiles: boolean;
  keys: 'mac' | 'pc';
  words: SystemWords;
  suggestedFolder: 'icloud' | 'documents' | null;
  print: 'panel' | 'pdf-app';
}

export type KeyStyle = Capabilities['keys'];

/** The words the page uses until (or unless) the record arrives. */
export const MAC_WORDS: SystemWords = Object.freeze({
  machine: 'Mac',
  system: 'macOS',
  fileManager: 'Finder',
  trash: 'Trash',
});

export const PC_WORDS: SystemWords = Object.freeze({
  machine: 'PC',
  system: 'Windows',
  fileManager: 'File Explorer',
  trash: 'Recycle Bin',
});

/** The Linux host's words: a PC's keys, this desktop's names. */
export const DESKTOP_WORDS: SystemWords = Object.freeze({
  machine: 'computer',
  system: 'Linux',
  fileManager: 'Files',
  trash: 'Trash',
});

/** The record the development host answers. */
export const DEV_CAPABILITIES: Capabilities = Object.freeze({
  canPickFolder: true,
  pickerShowsMessage: true,
  canReveal: false,
  canExportAnywhere: false,
  canWatchFiles: true,
  keys: 'mac',
  words: MAC_WORDS,
  suggestedFolder: 'icloud',
  print: 'panel',
});

/** The development host's record when a test page asks for a PC (`__VORLANDINE_FIXTURE_PC__`). */
export const DEV_PC_CAPABILITIES: Capabilities = Object.freeze({
  ...DEV_CAPABILITIES,
  keys: 'pc',
  words: PC_WORDS,
  suggestedFolder: 'documents',
  print: 'pdf-app',
});

export function devCapabilities(pc: boolean): Capabilities {
  return pc ? DEV_PC_CAPABILITIES : DEV_CAPABILITIES;
}

/** A PC's wording; "desktop" for a PC's keys on a desktop that is not Windows, which names its own places. */
export type PCWords = boolean | 'desktop';

/** PC wording of storage messages is on exactly when the record's key style is "pc". */
export function usesPCWords(record: unknown): PCWords {
  if (typeof record !== 'object' || record === null || (record as { keys?: unknown }).keys !== 'pc') return false;
  const words = (record as { words?: { machine?: unknown } }).words;
  return words && typeof words === 'object' && words.machine !== 'PC' ? 'desktop' : true;
}

/** The record as this page knows it: nothing until the host answers, then the answer. */
export interface CapabilityRecord {
  current(): Capabilities | null;
  /** Whether storage messages use a PC's wording: false until a record with "pc" keys arrives. */
  pcWords(): PCWords;
  adopt(record: Capabilities): void;
}

export function createCapabilityRecord(): CapabilityRecord {
  let record: Capabilities | null = null;
  let pc: PCWords = false;
  return {
    current: () => record,
    pcWords: () => pc,
    adopt(next) {
      record = next;
      pc = usesPCWords(next);
    },
  };
}
