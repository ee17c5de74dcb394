// The refused saves of the workspace: each refusal said once, its landing said once, retried by
// the writer's own actions and never on a timer.
import { errorText } from './error-text';
import { saveProblem, saveRefusal, subjectOf, type SaveProblem, type SaveRefusal, type SaveSubject } from './save-refusal';
import { VaultWriteError } from './vault-write-error';
import type { PCWords } from './capabilities';

export interface RefusedSavesDeps {
  /** Shows a refusal on the workspace's error line. */
  showProblem(problem: SaveProblem): void;
  /** Shows a plain sentence: a rejection that is not a refusal, or a landed save. */
  showText(text: string): void;
  showNotice(text: string): void;
  pcWords(): PCWords;
  playFolder(): string;
}

export interface RefusedSaves {
  /** Said when the key is new or its kind changed; a refusal that is not the disk's is shown as its own text. */
  saveRefused(key: string, error: unknown, subject: SaveSubject): void;
  saveLanded(key: string): void;
  forgetRefused(predicate: (key: string) => boolean): void;
  changeRefused(error: unknown, kind: SaveSubject['kind'], path: string | null): SaveProblem | string;
  /** A refusal for a document that is no longer open: said at once, not remembered. */
  sayRefusedElsewhere(error: unknown, subject: SaveSubject): void;
  refusalOf(key: string): { refusal: SaveRefusal; subject: SaveSubject } | null;
  pcWords(): PCWords;
  keys(): string[];
  readonly count: number;
}

export const scriptKey = (idOrPath: string) => `script:${idOrPath}`;
export const sheetKey = (id: string) => `sheet:${id}`;
export const OUTLINE_KEY = 'outline';

export function createRefusedSaves(deps: RefusedSavesDeps): RefusedSaves {
  const held = new Map<string, { refusal: SaveRefusal; subject: SaveSubject }>();

  return {
    saveRefused(key, error, subject) {
      if (!(error instanceof VaultWriteError)) {
        deps.showText(errorText(error));
        return;
      }
      const refusal = saveRefusal(error);
      const before = held.get(key);
      held.set(key, { refusal, subject });
      if (before?.refusal === refusal) return;
      deps.showProblem(saveProblem(refusal, subject, 'saving', deps.pcWords()));
    },
    saveLanded(key) {
      const entry = held.get(key);
      if (!entry) return;
      held.delete(key);
      deps.showNotice(`\u201C${entry.subject.name}\u201D is saved.`);
    },
    forgetRefused(predicate) {
      for (const key of [...held.keys()]) if (predicate(key)) held.delete(key);
    },
    changeRefused(error, kind, path) {
      if (error instanceof VaultWriteError && path !== null) {
        return saveProblem(saveRefusal(error), subjectOf(kind, path, deps.playFolder()), 'change', deps.pcWords());
      }
      return errorText(error);
    },
    sayRefusedElsewhere(error, subject) {
      if (error instanceof VaultWriteError) deps.showProblem(saveProblem(saveRefusal(error), subject, 'saving', deps.pcWords()));
      else deps.showText(errorText(error));
    },
    refusalOf: (key) => held.get(key) ?? null,
    pcWords: () => deps.pcWords(),
    keys: () => [...held.keys()],
    get count() {
      return held.size;
    },
  };
}

export interface RetryTargets {
  script(): void;
  outline(): void;
  sheet(id: string): void;
}

/** When the window gains focus: the writer was most likely off unlocking the file or making room. */
export function retryRefused(keys: readonly string[], targets: RetryTargets): void {
  let script = false;
  for (const key of keys) {
    if (key.startsWith('script:')) script = true;
    else if (key === OUTLINE_KEY) targets.outline();
    else if (key.startsWith('sheet:')) targets.sheet(key.slice('sheet:'.length));
  }
  if (script) targets.script();
}
