// The writer's order of formats, the one new plays start in, and what a removal tells.
import { DEFAULT_FORMAT_ID } from '../../format/builtins';
import type { FormatRegistry } from '../../format/registry';
import type { FormatSpec } from '../../format/types';
import { listInWords } from './designer/draft';

/** Every registered format, those in `order` first in its order, the rest in registration order. */
export function orderedFormats(registry: FormatRegistry, order: readonly string[]): FormatSpec[] {
  const rank = new Map<string, number>();
  order.forEach((id, i) => {
    if (!rank.has(id)) rank.set(id, i);
  });
  const all = registry.list();
  // A stable sort: the unlisted keep their registration order after every listed one.
  return all
    .map((spec, i) => ({ spec, key: rank.get(spec.id) ?? order.length + i }))
    .sort((a, b) => a.key - b.key)
    .map((x) => x.spec);
}

/** The whole order with one format moved, or null when the move means nothing. */
export function moveFormat(ids: readonly string[], from: number, to: number): string[] | null {
  if (from < 0 || to < 0 || from >= ids.length || to >= ids.length || from === to) return null;
  const next = [...ids];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

/** The format new plays start in: the chosen one while it is registered, else the default. */
export function newPlaysFormat(registry: FormatRegistry, chosen: string | null): string {
  return chosen && registry.has(chosen) ? chosen : DEFAULT_FORMAT_ID;
}

/** What the settings store keeps for a choice: null stands for the default. */
export const storedDefault = (id: string): string | null => (id === DEFAULT_FORMAT_ID ? null : id);

/**
 * The folder's plays as a removal should count them: the open play by the format it names now
 * (chosen since the list was read, or not listed yet).
 */
export function playsWithOpen<P extends { id: string; title: string; format?: string | null }>(
  plays: readonly P[],
  open: { id: string; title: string; format: string | null } | null,
): readonly (P | { id: string; title: string; format: string | null })[] {
  if (open === null) return plays;
  const listed = plays.some((p) => p.id === open.id);
  return listed ? plays.map((p) => (p.id === open.id ? { ...p, format: open.format } : p)) : [...plays, open];
}

/** The trash toast's detail: who used the format, and what they use now. */
export function trashDetail(plays: readonly { title: string; format?: string | null }[], formatId: string, registry: FormatRegistry): string {
  const users = plays.filter((p) => (p.format || DEFAULT_FORMAT_ID) === formatId).map((p) => `“${p.title}”`);
  if (users.length === 0) return 'No play in this folder was using it.';
  const fallback = registry.get(DEFAULT_FORMAT_ID)?.name ?? DEFAULT_FORMAT_ID;
  return `${listInWords(users)} ${users.length === 1 ? 'uses' : 'use'} ${fallback} until you choose another format.`;
}
