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

// One or more modifier glyphs, then the word Return or a run up to white space or punctuation.
const GLYPH_CHORD = /[⌃⌥⇧⌘]+(?:Return|[^\s,.;:)·]+)/gu;

/** A sentence written for a Mac, as a PC says it. */
export function pcSentence(text: string): string {
  let out = text;
  for (const [mac, pc] of PC_PHRASES) out = out.replaceAll(mac, pc);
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
  const followSystem = mac ? 'Follow Mac' : 'Follow Windows';
  return {
    words,
    onMacWords: mac,
    moveToTrash: mac ? 'Move to Trash' : 'Move to the Recycle Bin',
    theTrash: mac ? 'the Trash' : 'the Recycle Bin',
    trashPlace: mac ? "the Finder's Trash" : 'the Recycle Bin',
    followSystem,
    accentName: (accent: AccentLike) => (accent.id === 'system' ? followSystem : accent.name),
    accentSettings: mac ? 'your Mac’s Appearance settings' : 'Windows’ Personalization › Colors settings',
    folderPanel: mac ? 'the Mac’s folder panel' : 'Windows’ folder picker',
    saveAndPrintWindows: mac ? "the Mac's Save window" : "Windows' Save window",
    chipName: (arch: string): string | null => own(mac ? CHIPS_MAC : CHIPS_PC, arch) ?? null,
    storeName: mac ? 'the App Store' : 'the Microsoft Store',
    forThisSystem: (text: string) => (mac ? text : pcSentence(text)),
  };
}

export type SystemWordsApi = ReturnType<typeof systemWordsFor>;
