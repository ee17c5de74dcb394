// Where a menu goes once its size is known: next to its point or control, kept 4 px inside the
// window. Pure.

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type MenuAnchor =
  | { kind: 'point'; x: number; y: number }
  | { kind: 'rect'; rect: Rect; align?: 'start' | 'end'; side?: 'bottom' | 'top' };

export interface Placement {
  left: number;
  top: number;
  /** Where the arrow points, from the menu's left edge; only for a rect with an arrow. */
  arrowX?: number;
  /** The menu's side that faces the control. */
  arrowSide?: 'top' | 'bottom';
}

export const EDGE_MARGIN = 4;
const ARROW_INSET = 14;

export function placeMenu(
  anchor: MenuAnchor,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
  arrow = false,
): Placement {
  const { width: w, height: h } = size;
  const m = EDGE_MARGIN;
  if (anchor.kind === 'point') {
    let top = anchor.y;
    let left = anchor.x;
    if (top + h > viewport.height - m) top = Math.max(m, anchor.y - h);
    if (left + w > viewport.width - m) left = Math.max(m, anchor.x - w);
    return { top: Math.round(top), left: Math.round(left) };
  }
  const { rect } = anchor;
  const gap = arrow ? 10 : 4;
  const below = rect.bottom + gap;
  const above = anchor.side === 'top' || below + h > viewport.height - m;
  const top = above ? Math.max(m, rect.top - h - gap) : below;
  const wanted = anchor.align === 'end' ? rect.right - w : rect.left;
  const left = Math.min(Math.max(wanted, m), viewport.width - w - m);
  const placed: Placement = { top: Math.round(top), left: Math.round(Math.max(m, left)) };
  if (arrow) {
    const centre = (rect.left + rect.right) / 2 - placed.left;
    placed.arrowX = Math.round(Math.min(Math.max(centre, ARROW_INSET), w - ARROW_INSET));
    placed.arrowSide = above ? 'bottom' : 'top';
  }
  return placed;
}

export const TYPE_SELECT_MS = 1000;

export interface TypeSelect {
  prefix: string;
  at: number;
}

/** The typed prefix after one more printable key at time `now`. */
export function typeSelect(state: TypeSelect | null, key: string, now: number): TypeSelect {
  const prefix = state && now - state.at <= TYPE_SELECT_MS ? state.prefix + key : key;
  return { prefix, at: now };
}
