// How a change from outside is put in words beside the script: its age, and what the Scene tab
// says while the caret's scene is among the scenes a pending change touched.
import type { LedgerEntry } from '../../review/ledger';
import { samePath } from '../../storage/path-key';

/** The time since an instant, rounded to minutes. */
export function ago(iso: string, now: number = Date.now()): string {
  const t = Date.parse(iso);
  const minutes = Math.round((now - t) / 60_000);
  if (!Number.isFinite(t) || now - t < 60_000 || minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.round(hours / 24)}d ago`;
}

/**
 * What the Scene tab says of a change from outside: while the caret's scene is among the scenes a
 * pending change touched, how long ago the first pending change to the script was heard.
 */
export function scenePendingChange(
  changedScenes: ReadonlySet<number>,
  caretScene: number | null,
  ledger: readonly LedgerEntry[],
  scriptPath: string | null,
  now: number,
): { when: string } | null {
  if (caretScene === null || scriptPath === null || !changedScenes.has(caretScene)) return null;
  const first = ledger
    .filter((e) => e.status === 'pending' && samePath(e.path, scriptPath))
    .sort((a, b) => Date.parse(a.ts) - Date.parse(b.ts) || (a.id < b.id ? -1 : 1))[0];
  return first ? { when: ago(first.ts, now) } : null;
}
