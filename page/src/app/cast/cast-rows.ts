// The Cast view's working copy of the cast list: what is typed stays the writer's until it is
// left, and a list changed elsewhere replaces a clean copy but only adds names to a dirty one.
import type { CharacterEntry } from '../../fountain';

export interface CastRow {
  /** Stable for the row's life, so a field keeps its caret while rows move. */
  key: number;
  name: string;
  description: string;
}

export interface CastRows {
  rows: CastRow[];
  dirty: boolean;
}

let nextKey = 1;
const row = (name: string, description = ''): CastRow => ({ key: nextKey++, name, description });
const norm = (name: string): string => name.trim().toUpperCase();

export function seedRows(characters: readonly CharacterEntry[]): CastRows {
  return { rows: characters.map((c) => row(c.name, c.description ?? '')), dirty: false };
}

/** The script's cast list as it now stands, taken into the working copy. */
export function followCharacters(now: CastRows, characters: readonly CharacterEntry[]): CastRows {
  if (!now.dirty) {
    const same = now.rows.length === characters.length && characters.every((c, i) => now.rows[i]!.name === c.name && now.rows[i]!.description === (c.description ?? ''));
    if (same) return now;
    // Rows keep their keys by place, so a field being looked at keeps its focus.
    return { rows: characters.map((c, i) => ({ key: now.rows[i]?.key ?? nextKey++, name: c.name, description: c.description ?? '' })), dirty: false };
  }
  const have = new Set(now.rows.map((r) => norm(r.name)));
  const fresh = characters.filter((c) => !have.has(norm(c.name)));
  return fresh.length ? { ...now, rows: [...now.rows, ...fresh.map((c) => row(c.name, c.description ?? ''))] } : now;
}

/** What is saved: trimmed, with rows that have no name left out. */
export function entriesOf(rows: readonly CastRow[]): CharacterEntry[] {
  return rows.flatMap((r) => {
    const name = r.name.trim();
    if (name === '') return [];
    const description = r.description.trim();
    return [description === '' ? { name } : { name, description }];
  });
}

export function editRow(now: CastRows, key: number, patch: Partial<Pick<CastRow, 'name' | 'description'>>): CastRows {
  return { rows: now.rows.map((r) => (r.key === key ? { ...r, ...patch } : r)), dirty: true };
}

export function addRow(now: CastRows): { next: CastRows; key: number } {
  const fresh = row('');
  return { next: { rows: [...now.rows, fresh], dirty: true }, key: fresh.key };
}

export function removeRow(now: CastRows, key: number): CastRows {
  return { rows: now.rows.filter((r) => r.key !== key), dirty: true };
}

/** Null beyond the ends: the first row does not go up, nor the last down. */
export function moveRow(now: CastRows, index: number, by: -1 | 1): CastRows | null {
  const to = index + by;
  if (index < 0 || index >= now.rows.length || to < 0 || to >= now.rows.length) return null;
  const rows = [...now.rows];
  const [moved] = rows.splice(index, 1);
  rows.splice(to, 0, moved!);
  return { rows, dirty: true };
}

export type FocusTarget = { kind: 'page'; paragraph: number } | { kind: 'row'; index: number } | null;

/** Where a double-click on the printed characters page asks the view to start editing. */
export function focusTarget(paragraphId: string | null, ownPage: boolean, rowCount: number): FocusTarget {
  if (ownPage) {
    const m = /^characters-prose-(\d+)$/.exec(paragraphId ?? '');
    return { kind: 'page', paragraph: m ? Number(m[1]) : 0 };
  }
  if (rowCount === 0) return null;
  const m = /^cast-(\d+)$/.exec(paragraphId ?? '');
  return { kind: 'row', index: Math.min(m ? Number(m[1]) : 0, rowCount - 1) };
}
