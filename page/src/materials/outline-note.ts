// The play's one outline note: found by its kind, made only once the writer types something.
import type { BinderItem } from './binder-item';

export const OUTLINE_NOTE_TITLE = 'Outline';
export const OUTLINE_NOTE_HOME = 'Notes/Outline.md';

/** The first outline item with a path, depth first in binder order; any later one is inert. */
export function findOutlineNote(binder: readonly BinderItem[]): BinderItem | null {
  for (const item of binder) {
    if (item.type === 'outline' && item.path) return item;
    if (item.children) {
      const inside = findOutlineNote(item.children);
      if (inside) return inside;
    }
  }
  return null;
}

export function hasContent(body: string): boolean {
  return body.trim() !== '';
}
