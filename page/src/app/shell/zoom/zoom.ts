// The zoom's arithmetic: levels, the two fits, the label, and the kept mode. Pure.

export type ZoomMode = { kind: 'manual'; level: number } | { kind: 'fit-width' } | { kind: 'fit-page' };

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 4;
export const ZOOM_STEP = 0.1;
export const ZOOM_PRESETS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;
export const FIT_GUTTER = 28;
export const ZOOM_KEY = 'vorlandine:zoomMode';
export const LEGACY_ZOOM_KEY = 'vorlandine:zoom';

export function clampZoom(z: number): number {
  const r = Math.round(z * 100) / 100;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, r));
}

export interface FitRoom {
  width: number;
  height: number;
  above: number;
  below: number;
}

export function fitLevel(kind: 'fit-width' | 'fit-page', room: FitRoom, page: { width: number; height: number }): number {
  const byWidth = (room.width - 2 * FIT_GUTTER) / page.width;
  if (kind === 'fit-width') return clampZoom(byWidth);
  const tall = room.height - Math.max(room.above, FIT_GUTTER) - room.below - FIT_GUTTER;
  return clampZoom(Math.min(byWidth, tall / page.height));
}

/**
 * The highest level at which a sheet `page` pixels wide still fits a pane `room` pixels wide with
 * `side` pixels of desk beside it: a kept level above it would cut the page off at the pane's edge.
 * Rounded down, so the sheet never ends a pixel past the pane.
 */
export function widestLevel(room: number, side: number, page: number): number {
  if (!(page > 0) || !(room > 0)) return ZOOM_MAX;
  const z = Math.floor(((room - side) / page) * 100 + 1e-9) / 100;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
}

export const percent = (z: number): string => `${Math.round(z * 100)}%`;

/**
 * Why a step in leaves the page as it is, when it does: the largest zoom, or a pane the page
 * already fills, whose kept level a wider pane would show. Null when the step shows a larger page.
 */
export function zoomInRefusal(shown: number, next: number, widest: number | null): string | null {
  if (next > shown + 1e-9 && (widest === null || Math.min(next, widest) > shown + 1e-9)) return null;
  if (shown >= ZOOM_MAX - 1e-9) return `${percent(ZOOM_MAX)} is the largest zoom.`;
  return 'The page already fills the pane. Close the binder or the inspector, or widen the window, to zoom in further.';
}

export function zoomLabel(mode: ZoomMode, zoom: number): string {
  if (mode.kind === 'fit-width') return `Fit width · ${percent(zoom)}`;
  if (mode.kind === 'fit-page') return `Fit page · ${percent(zoom)}`;
  return percent(zoom);
}

/** A step always leaves a fit, continuing from the level the fit produced. */
export function stepped(mode: ZoomMode, fit: number, delta: number): ZoomMode {
  const from = mode.kind === 'manual' ? mode.level : fit;
  return { kind: 'manual', level: clampZoom(from + delta) };
}

/**
 * A step from the level shown. Where a narrow pane shows a kept level lower than it is, a step up
 * keeps the writer's own level, which comes back once the pane widens; a step down goes on from
 * the level shown.
 */
export function steppedFromShown(mode: ZoomMode, fit: number, shown: number, delta: number): ZoomMode {
  if (mode.kind !== 'manual') return stepped(mode, fit, delta);
  if (delta > 0 && shown < mode.level) return mode;
  return stepped({ kind: 'manual', level: shown }, fit, delta);
}

export function loadZoomMode(storage: Pick<Storage, 'getItem'> | null, coarsePointer: boolean): ZoomMode {
  const fallback: ZoomMode = coarsePointer ? { kind: 'fit-width' } : { kind: 'manual', level: 1 };
  if (!storage) return fallback;
  try {
    const raw = storage.getItem(ZOOM_KEY);
    if (raw !== null) {
      const v: unknown = JSON.parse(raw);
      if (v && typeof v === 'object') {
        const m = v as { kind?: unknown; level?: unknown };
        if (m.kind === 'fit-width' || m.kind === 'fit-page') return { kind: m.kind };
        if (m.kind === 'manual' && typeof m.level === 'number' && Number.isFinite(m.level)) return { kind: 'manual', level: clampZoom(m.level) };
      }
    }
    const older = storage.getItem(LEGACY_ZOOM_KEY);
    if (older !== null) {
      const n = Number(older);
      if (older.trim() !== '' && Number.isFinite(n) && n > 0) return { kind: 'manual', level: clampZoom(n) };
    }
  } catch {
    // Unreadable: the default.
  }
  return fallback;
}

export function saveZoomMode(storage: Pick<Storage, 'setItem'> | null, mode: ZoomMode): void {
  try {
    storage?.setItem(ZOOM_KEY, JSON.stringify(mode));
  } catch {
    // A chrome preference.
  }
}
