// Cast names as completion knows them: the name part of a cue, in capitals, once each, sorted.

import { cueNamePart } from '../fountain';

/** The name part of a cue, trimmed, case kept. */
export function cuePrefix(cue: string): string {
  return cueNamePart(cue);
}

const collator = new Intl.Collator('en');

export function normalizeCast(names: readonly string[]): string[] {
  const pool = new Set<string>();
  for (const name of names) {
    const key = cuePrefix(name).toUpperCase();
    if (key) pool.add(key);
  }
  return [...pool].sort(collator.compare);
}

/** The pool names that begin with the query and are not already exactly it, in pool order. */
export function matchCast(query: string, pool: readonly string[]): string[] {
  const q = query.trim().toUpperCase();
  if (!q) return [];
  return pool.filter((name) => name.startsWith(q) && name !== q);
}

/**
 * The empty cue's offer: the speaker two cues back first (dialogue alternates), then the rest by
 * how recently they spoke, then the rest of the pool.
 */
export function rankSuggestions(pool: readonly string[], cuesAbove: readonly string[]): string[] {
  const recency: string[] = [];
  for (const name of cuesAbove) {
    if (!name) continue;
    const i = recency.indexOf(name);
    if (i >= 0) recency.splice(i, 1);
    recency.push(name);
  }
  recency.reverse();
  const order = recency.length >= 2 ? [recency[1]!, ...recency] : recency;
  return [...new Set([...order, ...pool])];
}

/** What of a binder item the cast reads. */
export interface CastBinderItem {
  type: string;
  title?: unknown;
  children?: readonly CastBinderItem[];
}

/** The titles of the binder's character items, depth first in binder order, in pool form. */
export function castFromBinder(items: readonly CastBinderItem[]): string[] {
  const names: string[] = [];
  const walk = (list: readonly CastBinderItem[]) => {
    for (const item of list) {
      if (item.type === 'character' && typeof item.title === 'string' && item.title.trim()) names.push(item.title);
      if (item.children) walk(item.children);
    }
  };
  walk(items);
  return normalizeCast(names);
}
