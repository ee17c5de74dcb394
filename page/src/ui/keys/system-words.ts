// Every word that names something of the operating system, from the capability record's words.
// Pure: the words are given, never looked up.
import { keys, own } from './chords';
import type { SystemWords } from '../../storage/capabilities';

export type { SystemWords };
export { MAC_WORDS, PC_WORDS } from '../../storage/capabilities';

const CHIPS_MAC: Readonly<Record<string, string>> = { aarch64: 'Apple silicon', x86_64: 'Intel' };
const CHIPS_PC: Readonly<Record<string, string>> = { aarch64: 'Arm64', x86_64: 'x64' };

const PC_PHRASES: ReadonlyArray<readonly [string, string]> = [
  [
    "opens the Mac's Save window and Print… its Print window",
    "opens Windows' Save window, and Print… opens the PDF in your PDF app",
  ],
  ['on your other Macs', 'on your other PCs'],
  ['this Mac', 'this PC'],
];

// A desktop that is neither: the same sentences in its own words.
const DESKTOP_PHRASES: ReadonlyArray<readonly [string, string]> = [
  ["opens the Mac's Save window and Print… its Print window", 'opens the Save window and Print… the Print window'],
  ['on your other Macs', 'on your other computers'],
  ['this Mac', 'this computer'],
];

// One or more modifier glyphs, then the word Return or a run up to white space or punctuation.
const GLYPH_CHORD = /[⌃⌥⇧⌘]+(?:Return|[^\s,.;:)·]+)/gu;

/** A sentence written for a Mac, as a PC says it (or, given its phrases, another desktop). */
export function pcSentence(text: string, phrases: ReadonlyArray<readonly [string, string]> = PC_PHRASES): string {
  let out = text;
  for (const [mac, pc] of phrases) out = out.replaceAll(mac, pc);
  out = out.replace(GLYPH_CHORD, (m) => keys(m.replace(/Return$/u, '⏎'), 'pc'));
  out = out.replaceAll('Shift–Return', 'Shift–Enter');
  return out.replace(/\bReturn\b/gu, 'Enter');
}

export interface AccentLike {
  id: string;
  name: string;
}

/** The words of one system, with the sentences built from them. */
export function systemWordsFor(words: SystemWords) {
  const mac = words.machine === 'Mac';
  const windows = words.machine === 'PC';
  const followSystem = mac ? 'Follow Mac' : windows ? 'Follow Windows' : 'Follow Desktop';
  return {
    words,
    onMacWords: mac,
    moveToTrash: mac ? 'Move to Trash' : windows ? 'Move to the Recycle Bin' : `Move to ${words.trash}`,
    theTrash: mac ? 'the Trash' : windows ? 'the Recycle Bin' : `the ${words.trash}`,
    trashPlace: mac ? "the Finder's Trash" : windows ? 'the Recycle Bin' : `the ${words.trash}`,
    followSystem,
    accentName: (accent: AccentLike) => (accent.id === 'system' ? followSystem : accent.name),
    accentSettings: mac
      ? 'your Mac’s Appearance settings'
      : windows
        ? 'Windows’ Personalization › Colors settings'
        : 'your desktop’s appearance settings',
    folderPanel: mac ? 'the Mac’s folder panel' : windows ? 'Windows’ folder picker' : 'the folder picker',
    saveAndPrintWindows: mac ? "the Mac's Save window" : windows ? "Windows' Save window" : 'the Save window',
    chipName: (arch: string): string | null => own(mac ? CHIPS_MAC : CHIPS_PC, arch) ?? null,
    storeName: mac ? 'the App Store' : windows ? 'the Microsoft Store' : 'the software store',
    forThisSystem: (text: string) => (mac ? text : pcSentence(text, windows ? PC_PHRASES : DESKTOP_PHRASES)),
  };
}

export type SystemWordsApi = ReturnType<typeof systemWordsFor>;
