// Where the cue card stands: beside its target, never over it, inside the window. Geometry in
// viewport pixels only; the card itself measures and moves.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type Side = 'below' | 'above' | 'right' | 'left';

export interface Placement {
  left: number;
  top: number;
  side: Side | null;
  /** Where the arrow meets the card's edge, along it from the card's left or top corner. */
  arrow: number | null;
}

export interface Band {
  top: number;
  bottom: number;
}

export const MARGIN = 8;
export const ARROW_INSET = 14;
export const GAP = 12;
export const FLOAT_OFFSET = 48;
export const RING_OUTSET = 3;

const SIDES: readonly Side[] = ['below', 'above', 'right', 'left'];

// A range whose low end lies above its high end holds its low end: a card larger than the
// window sticks to the left or top margin.
const clamp = (v: number, lo: number, hi: number) => (hi < lo ? lo : Math.min(Math.max(v, lo), hi));

export function overlaps(a: Box, b: Box): boolean {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

function union(boxes: readonly Box[]): Box {
  const left = Math.min(...boxes.map((b) => b.left));
  const top = Math.min(...boxes.map((b) => b.top));
  const right = Math.max(...boxes.map((b) => b.left + b.width));
  const bottom = Math.max(...boxes.map((b) => b.top + b.height));
  return { left, top, width: right - left, height: bottom - top };
}

export function placeCard(
  target: Box | null,
  card: { width: number; height: number },
  bounds: Box,
  prefer: readonly Side[] = SIDES,
  avoid: readonly Box[] = [],
  gap = GAP,
): Placement {
  const minX = bounds.left + MARGIN;
  const maxX = bounds.left + bounds.width - MARGIN - card.width;
  const minY = bounds.top + MARGIN;
  const maxY = bounds.top + bounds.height - MARGIN - card.height;
  if (!target) {
    return {
      left: clamp(bounds.left + (bounds.width - card.width) / 2, minX, maxX),
      top: clamp(bounds.top + bounds.height - card.height - FLOAT_OFFSET, minY, maxY),
      side: null,
      arrow: null,
    };
  }
  const cx = target.left + target.width / 2;
  const cy = target.top + target.height / 2;
  const boxOn = (side: Side, clear: Box): Box => {
    const across = clamp(cx - card.width / 2, minX, maxX);
    const down = clamp(cy - card.height / 2, minY, maxY);
    switch (side) {
      case 'below':
        return { left: across, top: clear.top + clear.height + gap, ...card };
      case 'above':
        return { left: across, top: clear.top - gap - card.height, ...card };
      case 'right':
        return { left: clear.left + clear.width + gap, top: down, ...card };
      case 'left':
        return { left: clear.left - gap - card.width, top: down, ...card };
    }
  };
  const arrowFor = (side: Side, box: Box) =>
    side === 'below' || side === 'above'
      ? clamp(cx - box.left, ARROW_INSET, card.width - ARROW_INSET)
      : clamp(cy - box.top, ARROW_INSET, card.height - ARROW_INSET);
  const fits = (b: Box) => b.left >= minX - 0.5 && b.left <= maxX + 0.5 && b.top >= minY - 0.5 && b.top <= maxY + 0.5;
  const clearOf = (b: Box) => !overlaps(b, target) && !avoid.some((a) => overlaps(b, a));

  // First clear of everything at once; then, when the boxes to avoid lie apart (a caret line far
  // from the line pointed at), beside the target with each one in turn, still clear of them all.
  const all = union([target, ...avoid]);
  const clearances = [all, ...avoid.map((a) => union([target, a])), target];
  for (const clear of clearances)
    for (const side of prefer) {
      const b = boxOn(side, clear);
      if (fits(b) && clearOf(b)) return { left: b.left, top: b.top, side, arrow: arrowFor(side, b) };
    }
  const clear = all;
  // Nothing fits whole: the roomiest side, the card kept on screen.
  const room: Record<Side, number> = {
    below: bounds.top + bounds.height - (clear.top + clear.height),
    above: clear.top - bounds.top,
    right: bounds.left + bounds.width - (clear.left + clear.width),
    left: clear.left - bounds.left,
  };
  let side: Side = prefer[0] ?? 'below';
  for (const s of SIDES) if (room[s] > room[side]) side = s;
  const raw = boxOn(side, clear);
  const b = { ...raw, left: clamp(raw.left, minX, maxX), top: clamp(raw.top, minY, maxY) };
  return { left: b.left, top: b.top, side, arrow: arrowFor(side, b) };
}

/**
 * Whether a script line the guide has just begun pointing at goes to the middle of its pane: one
 * in the window's top quarter hides the speaker's name above it under the toolbar, and one closer
 * to the bottom than the card's height and 48 px would push the card up over the lines before it.
 */
export function lineToMiddle(line: Box, cardHeight: number, windowHeight: number): boolean {
  return line.top < windowHeight * 0.25 || line.top + line.height > windowHeight - (cardHeight + 48);
}

/** How a target the guide has just begun pointing at comes into view, or null to leave it. */
export function scrollFor(target: Box, view: Band): 'nearest' | 'start' | null {
  const fitsBand = target.height <= view.bottom - view.top;
  const bottom = target.top + target.height;
  if (target.top < view.top - 0.5 || target.top >= view.bottom) return fitsBand ? 'nearest' : 'start';
  return fitsBand && bottom > view.bottom + 0.5 ? 'nearest' : null;
}
