// The note a quit leaves in a play's store about words it could only keep in Versions; the
// window is gone by then, so the play's next open says it.
import { isSaveRefusal, type SaveProblem, type SaveRefusal, type SaveSubject } from './save-refusal';

export const KEPT_AT_QUIT = 'kept-at-quit.json';

export interface KeptAtQuit {
  kind: SaveSubject['kind'];
  name: string;
  folder: string;
  /** Why it could not be saved; null behind the "changed somewhere else" choice. */
  refusal: SaveRefusal | null;
}

/** What a refusal comes to for a subject, in the words of a save still on its way. */
export type SaveProblemOf = (refusal: SaveRefusal, subject: SaveSubject) => SaveProblem;

const KINDS: readonly string[] = ['script', 'document', 'outline'];
const quoted = (name: string) => `\u201c${name}\u201d`;

export function encodeKeptAtQuit(kept: readonly KeptAtQuit[]): string {
  return `${JSON.stringify({ kept }, null, 2)}\n`;
}

export function decodeKeptAtQuit(raw: string | null | undefined): KeptAtQuit[] {
  let value: unknown;
  try {
    value = JSON.parse(raw ?? '');
  } catch {
    return [];
  }
  const list = (value as { kept?: unknown } | null)?.kept;
  if (!Array.isArray(list)) return [];
  const out: KeptAtQuit[] = [];
  for (const entry of list as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const e = entry as Record<string, unknown>;
    if (typeof e.name !== 'string' || e.name === '' || typeof e.kind !== 'string' || !KINDS.includes(e.kind)) continue;
    out.push({
      kind: e.kind as KeptAtQuit['kind'],
      name: e.name,
      folder: typeof e.folder === 'string' ? e.folder : '',
      refusal: isSaveRefusal(e.refusal) ? e.refusal : null,
    });
  }
  return out;
}

/** A sentence, or a problem with its cause, saying what the last quit kept in Versions; null for nothing. */
export function keptAtQuitMessage(kept: readonly KeptAtQuit[], problemOf: SaveProblemOf): string | SaveProblem | null {
  if (kept.length === 0) return null;
  const names = [...new Set(kept.map((k) => k.name))].map(quoted).join(', ');
  const title = `What was typed in ${names} before Vorlandine quit is kept in Versions, because it couldn't be saved.`;
  const refused = kept.find((k) => k.refusal !== null);
  if (!refused || refused.refusal === null) return title;
  const cause = problemOf(refused.refusal, { kind: refused.kind, name: refused.name, folder: refused.folder });
  return { title, detail: cause.title, code: cause.code };
}
