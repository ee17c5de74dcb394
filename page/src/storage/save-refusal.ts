// A refused guarded write read into one of eleven kinds and worded in the writer's vocabulary.
// The host's own text never reaches the writer; only the code goes to diagnostics.
import type { PCWords } from './capabilities';
import { errorText } from './error-text';

export const SAVE_REFUSALS = [
  'locked',
  'folder-locked',
  'no-permission',
  'not-allowed',
  'disk-full',
  'read-only',
  'folder-gone',
  'unreachable',
  'unfinished-save',
  'in-use',
  'unknown',
] as const;

export type SaveRefusal = (typeof SAVE_REFUSALS)[number];

export interface SaveSubject {
  kind: 'script' | 'document' | 'outline';
  name: string;
  folder: string;
}

export type SaveCode =
  | 'E-SAVE-LOCKED'
  | 'E-SAVE-PERMISSION'
  | 'E-SAVE-NOT-ALLOWED'
  | 'E-SAVE-DISK-FULL'
  | 'E-SAVE-READ-ONLY'
  | 'E-SAVE-FOLDER-GONE'
  | 'E-SAVE-UNREACHABLE'
  | 'E-SAVE';

export interface SaveProblem {
  title: string;
  detail: string;
  code: SaveCode;
}

export type SaveSituation = 'saving' | 'change' | 'quitting';

export function isSaveRefusal(value: unknown): value is SaveRefusal {
  return typeof value === 'string' && (SAVE_REFUSALS as readonly string[]).includes(value);
}

const PREFIXED = new Set<SaveRefusal>(['locked', 'folder-locked', 'folder-gone', 'unfinished-save', 'in-use']);

// The error numbers of the hosts that append them (the Linux and Windows hosts give words).
const BY_NUMBER: Record<number, SaveRefusal> = {
  1: 'not-allowed',
  2: 'folder-gone',
  20: 'folder-gone',
  13: 'no-permission',
  28: 'disk-full',
  69: 'disk-full',
  30: 'read-only',
};
for (const n of [5, 6, 19, 50, 51, 57, 60, 64, 65, 70]) BY_NUMBER[n] = 'unreachable';

const BY_WORDS: [RegExp, SaveRefusal][] = [
  [/operation not permitted/i, 'not-allowed'],
  [/permission denied/i, 'no-permission'],
  [/no space left|quota exceeded/i, 'disk-full'],
  [/read-only file system/i, 'read-only'],
  [/no such file or directory|not a directory/i, 'folder-gone'],
  [
    /input\/output error|timed out|not connected|network is down|network is unreachable|host is down|no route to host|stale nfs|device not configured/i,
    'unreachable',
  ],
];

export function saveRefusal(error: unknown): SaveRefusal {
  const text = errorText(error);
  const prefix = /^([a-z-]+): /.exec(text)?.[1];
  if (prefix && PREFIXED.has(prefix as SaveRefusal)) return prefix as SaveRefusal;
  const number = /\(os error (\d+)\)/.exec(text);
  if (number) return BY_NUMBER[Number(number[1])] ?? 'unknown';
  for (const [words, kind] of BY_WORDS) if (words.test(text)) return kind;
  return 'unknown';
}

const quote = (text: string) => `\u201C${text}\u201D`;

interface Wording {
  code: SaveCode;
  title: string;
  saving: string;
  change: string;
}

function wording(kind: SaveRefusal, name: string, folder: string, pc: PCWords): Wording {
  switch (kind) {
    case 'locked':
      if (pc === 'desktop')
        return {
          code: 'E-SAVE-LOCKED',
          title: `${name} is marked read-only.`,
          saving: 'It will save once you allow changes to it in its Properties › Permissions in Files.',
          change: 'Allow changes to it in its Properties › Permissions in Files, then try again.',
        };
      return pc
        ? {
            code: 'E-SAVE-LOCKED',
            title: `${name} is marked Read-only.`,
            saving: 'It will save once you clear Read-only in its Properties in File Explorer.',
            change: 'Clear Read-only in its Properties in File Explorer, then try again.',
          }
        : {
            code: 'E-SAVE-LOCKED',
            title: `${name} is locked in Finder.`,
            saving: "It will save once you unlock it in Finder's Get Info window.",
            change: "Unlock it in Finder's Get Info window, then try again.",
          };
    case 'folder-locked':
      return {
        code: 'E-SAVE-LOCKED',
        title: `The folder ${folder} is locked in Finder.`,
        saving: `${name} will save once you unlock the folder in Finder's Get Info window.`,
        change: "Unlock the folder in Finder's Get Info window, then try again.",
      };
    case 'no-permission':
      if (pc === 'desktop')
        return {
          code: 'E-SAVE-PERMISSION',
          title: `You don't have permission to change the folder ${folder}.`,
          saving: `${name} will save once you can make changes in that folder (its Properties › Permissions in Files).`,
          change: 'Once you can make changes in that folder (its Properties › Permissions in Files), try again.',
        };
      return pc
        ? {
            code: 'E-SAVE-PERMISSION',
            title: `Windows isn't letting Vorlandine change the folder ${folder}.`,
            saving: `${name} will save once Vorlandine may make changes there (the folder's Properties › Security, or Windows Security › Controlled folder access).`,
            change:
              "Once Vorlandine may make changes there (the folder's Properties › Security, or Windows Security › Controlled folder access), try again.",
          }
        : {
            code: 'E-SAVE-PERMISSION',
            title: `You don't have permission to change the folder ${folder}.`,
            saving: `${name} will save once you can make changes in that folder (Get Info › Sharing & Permissions).`,
            change: 'Once you can make changes in that folder (Get Info › Sharing & Permissions), try again.',
          };
    case 'not-allowed': {
      const saving =
        'If its folder was shared with you, it may be view-only; if not, choose your Plays folder again in Settings › General.';
      return {
        code: 'E-SAVE-NOT-ALLOWED',
        title:
          pc === 'desktop'
            ? `This computer isn't letting Vorlandine save ${name}.`
            : pc
              ? `Windows isn't letting Vorlandine save ${name}.`
              : `macOS isn't letting Vorlandine save ${name}.`,
        saving,
        change: saving,
      };
    }
    case 'disk-full':
      return {
        code: 'E-SAVE-DISK-FULL',
        title: 'The disk is full.',
        saving: `${name} will save once there is room on the disk.`,
        change: 'Make some room on the disk, then try again.',
      };
    case 'read-only':
      return {
        code: 'E-SAVE-READ-ONLY',
        title: `${name} is on a read-only disk.`,
        saving: 'To keep writing, copy the play to a disk you can change and open it from there.',
        change: 'To change it, copy the play to a disk you can change and open it from there.',
      };
    case 'folder-gone':
      return {
        code: 'E-SAVE-FOLDER-GONE',
        title: `The folder holding ${name} isn't there any more.`,
        saving: "If the play is on a drive, it will save once the drive is connected again.",
        change: 'If the play is on a drive, connect the drive and try again.',
      };
    case 'unreachable':
      return {
        code: 'E-SAVE-UNREACHABLE',
        title: `${name} is on a disk that isn't responding.`,
        saving: "It will save once the drive or network it's on is connected again.",
        change: "Once the drive or network it's on is connected again, try again.",
      };
    case 'unfinished-save':
      return {
        code: 'E-SAVE',
        title: `An earlier save of ${name} needs to finish.`,
        saving: 'Reopen the play to finish that save before writing more.',
        change: 'Reopen the play to finish that save, then try again.',
      };
    case 'in-use':
      return {
        code: 'E-SAVE',
        title: `${name} is open in another program.`,
        saving: 'It will save once that program lets go of it.',
        change: 'Close it in the other program, then try again.',
      };
    case 'unknown':
      return {
        code: 'E-SAVE',
        title: `${name} couldn't be saved.`,
        saving: 'Vorlandine keeps trying as you write.',
        change: 'Try again in a moment.',
      };
  }
}

/** `pc` is the capability record's ask for PC words. */
export function saveProblem(refusal: SaveRefusal, subject: SaveSubject, what: SaveSituation = 'saving', pc: PCWords = false): SaveProblem {
  const name = quote(subject.name);
  const words = wording(refusal, name, quote(subject.folder), pc);
  let first: string;
  if (what === 'change') first = `Nothing in ${name} was changed.`;
  else if (what === 'quitting') first = 'If Vorlandine quits now, what was typed is lost.';
  // A full disk is usually the one app data is on too, so no recovery copy is promised.
  else if (refusal === 'disk-full') first = 'Your words are still here, in this window.';
  else first = 'Your words are still here, and a copy is being kept.';
  return { title: words.title, detail: `${first} ${what === 'change' ? words.change : words.saving}`, code: words.code };
}

/** Name and folder of the file at a play-relative path: the folder it is in, else the play's own. */
export function subjectOf(kind: SaveSubject['kind'], path: string, playFolder: string): SaveSubject {
  const parts = path.split('/').filter((p) => p !== '');
  const file = parts.pop() ?? '';
  const dot = file.lastIndexOf('.');
  return { kind, name: dot > 0 ? file.slice(0, dot) : file, folder: parts.pop() ?? playFolder };
}
