// The words a refused save is known by, and what is said about it.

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

/** Whose words a save was carrying: the name as the binder shows it, and its folder. */
export interface SaveSubject {
  kind: 'script' | 'document' | 'outline';
  name: string;
  folder: string;
}

export interface SaveProblem {
  title: string;
  detail: string;
  code: string;
}

export function isSaveRefusal(value: unknown): value is SaveRefusal {
  return typeof value === 'string' && (SAVE_REFUSALS as readonly string[]).includes(value);
}
