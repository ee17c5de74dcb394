import type { ReactNode } from 'react';

export interface MenuAction {
  kind?: 'item';
  /** Stable; drawn as `data-menu-id` so the tutorial guide can point at the row. */
  id?: string;
  label: ReactNode;
  checked?: boolean;
  /** In a Mac's notation; drawn as this system writes it. */
  shortcut?: string;
  hint?: string;
  disabled?: boolean;
  destructive?: boolean;
  submenu?: MenuEntry[];
  onSelect?: () => void;
  /** The words for type-select and the name, when the label is not plain text. */
  text?: string;
  /** One choice among siblings rather than a toggle. */
  radio?: boolean;
}

export type MenuEntry =
  | MenuAction
  | { kind: 'section'; label: string }
  | { kind: 'sep' }
  | { kind: 'hint'; label: string }
  | { kind: 'custom'; render: () => ReactNode };

export const isAction = (e: MenuEntry): e is MenuAction => e.kind === undefined || e.kind === 'item';
export const isEnabledAction = (e: MenuEntry | undefined): e is MenuAction => !!e && isAction(e) && !e.disabled;

export function actionText(a: MenuAction): string {
  if (a.text !== undefined) return a.text;
  return typeof a.label === 'string' || typeof a.label === 'number' ? String(a.label) : '';
}
