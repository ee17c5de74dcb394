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

// A desktop that is neither (the record's machine is "computer"): its print window is its own.
const DESKTOP_PHRASES: ReadonlyArray<readonly [string, string]> = [
  ["opens the Mac's Save window and Print… its Print window", "opens the desktop's Save window and Print… its Print window"],
  ['on your other Macs', 'on your other computers'],
  ['this Mac', 'this computer'],
];

/** A sentence written for a Mac, as a PC (or, with its phrases, another desktop) says it. */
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
  // Neither a Mac nor a Windows PC: a desktop whose trash is the Trash and whose file manager is named by the record.
  const desktop = !mac && words.machine !== 'PC';
  const pick = (onMac: string, onPC: string, onDesktop: string) => (mac ? onMac : desktop ? onDesktop : onPC);
  const followSystem = pick('Follow Mac', 'Follow Windows', 'Follow Desktop');
  return {
    words,
    onMacWords: mac,
    moveToTrash: pick('Move to Trash', 'Move to the Recycle Bin', 'Move to Trash'),
    theTrash: pick('the Trash', 'the Recycle Bin', 'the Trash'),
    trashPlace: pick("the Finder's Trash", 'the Recycle Bin', 'the Trash'),
    followSystem,
    accentName: (accent: AccentLike) => (accent.id === 'system' ? followSystem : accent.name),
    accentSettings: pick('your Mac’s Appearance settings', 'Windows’ Personalization › Colors settings', 'your desktop’s Appearance settings'),
    folderPanel: pick('the Mac’s folder panel', 'Windows’ folder picker', 'the desktop’s folder picker'),
    saveAndPrintWindows: pick("the Mac's Save window", "Windows' Save window", "the desktop's Save window"),
    chipName: (arch: string): string | null => own(mac ? CHIPS_MAC : CHIPS_PC, arch) ?? null,
    storeName: pick('the App Store', 'the Microsoft Store', 'your software store'),
    forThisSystem: (text: string) => (mac ? text : pcSentence(text, desktop ? DESKTOP_PHRASES : PC_PHRASES)),
  };
}

export type SystemWordsApi = ReturnType<typeof systemWordsFor>;
