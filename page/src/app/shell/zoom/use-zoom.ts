// The shared zoom level of the script's page and every sheet: a kept manual level, or a fit
// that solves for the pane the page sits in and solves again whenever that pane changes size.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { pageSizeIn } from '../../../format/geometry';
import type { FormatSpec } from '../../../format/types';
import { FIT_GUTTER, fitLevel, loadZoomMode, saveZoomMode, steppedFromShown, widestLevel, zoomInRefusal, zoomLabel, type ZoomMode } from './zoom';

export interface FitTarget {
  pane: HTMLElement;
  above: number;
  below: number;
  /** The desk beside the sheet, both sides together: what a kept level must leave. */
  side?: number;
}

function storage(): Storage | null {
  try {
    return localStorage;
  } catch {
    return null;
  }
}

const coarse = () => typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches;

/** Page pixels per inch, measured on an invisible element one inch wide; 96 when that gives nothing. */
export function measurePxPerInch(doc: Document = document): number {
  const probe = doc.createElement('div');
  probe.style.cssText = 'position:absolute;visibility:hidden;width:1in;height:0;';
  doc.body.append(probe);
  const w = probe.getBoundingClientRect().width;
  probe.remove();
  return w > 0 ? w : 96;
}

/** The pane that holds the page, and what sits above and below the sheet in it. */
export function findFitTarget(scriptScroller: HTMLElement | null, paneRoot: HTMLElement | null): FitTarget | null {
  const within = (el: HTMLElement, pane: HTMLElement) => {
    const r = el.getBoundingClientRect();
    const p = pane.getBoundingClientRect();
    return r.top - p.top - pane.clientTop + pane.scrollTop;
  };
  if (scriptScroller) {
    const surface = scriptScroller.querySelector<HTMLElement>('.editor-surface');
    if (!surface) return null;
    const bar = scriptScroller.querySelector<HTMLElement>('.elementbar');
    const strip = scriptScroller.querySelector<HTMLElement>('.rts');
    const desk = scriptScroller.querySelector<HTMLElement>('.editor-surface__desk');
    const gap = parseFloat(getComputedStyle(surface).rowGap) || 0;
    return {
      pane: scriptScroller,
      above: within(surface, scriptScroller) + (bar ? bar.getBoundingClientRect().height + gap : 0),
      below: strip?.getBoundingClientRect().height ?? 0,
      side: desk ? sidePadding(desk) : undefined,
    };
  }
  const DESK = '.material-editor__sheet';
  const desk = paneRoot?.querySelector<HTMLElement>(`.pane.is-focused ${DESK}`) ?? paneRoot?.querySelector<HTMLElement>(DESK);
  const pane = desk?.closest<HTMLElement>('.pane__body');
  if (!desk || !pane) return null;
  return { pane, above: within(desk, pane) + (parseFloat(getComputedStyle(desk).paddingTop) || 0), below: 0, side: sidePadding(desk) };
}

function sidePadding(el: HTMLElement): number {
  const cs = getComputedStyle(el);
  return (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.paddingRight) || 0);
}

export function useZoom(options: { temporary: boolean; target: () => FitTarget | null; format: FormatSpec; active: boolean; layout: string }) {
  const { temporary, format, active, layout } = options;
  const [own, setOwn] = useState<ZoomMode>(() => loadZoomMode(storage(), coarse()));
  const [practice, setPractice] = useState<ZoomMode>({ kind: 'fit-width' });
  const mode = temporary ? practice : own;
  const [fit, setFit] = useState(1);
  // The highest kept level the pane has room for; a rail opening lowers it, closing raises it again.
  const [cap, setCap] = useState<number | null>(null);
  const target = useRef(options.target);
  target.current = options.target;
  const ppi = useRef<number | null>(null);
  const watched = useRef<{ el: HTMLElement; ro: ResizeObserver } | null>(null);

  useEffect(() => {
    if (!temporary) setPractice({ kind: 'fit-width' });
  }, [temporary]);

  const setMode = useCallback(
    (next: ZoomMode) => {
      if (temporary) setPractice(next);
      else {
        setOwn(next);
        saveZoomMode(storage(), next);
      }
    },
    [temporary],
  );

  // The widest level the pane has room for now, measured at the moment of asking.
  const widestNow = (): number | null => {
    const t = target.current();
    if (!t) return null;
    ppi.current ??= measurePxPerInch();
    return widestLevel(t.pane.clientWidth, t.side ?? 2 * FIT_GUTTER, pageSizeIn(format).widthIn * ppi.current);
  };

  const solve = useCallback(() => {
    if (!active) return;
    const t = target.current();
    if (!t) return;
    if (watched.current?.el !== t.pane) {
      watched.current?.ro.disconnect();
      const ro = new ResizeObserver(() => solveRef.current());
      ro.observe(t.pane);
      watched.current = { el: t.pane, ro };
    }
    ppi.current ??= measurePxPerInch();
    const size = pageSizeIn(format);
    const page = { width: size.widthIn * ppi.current, height: size.heightIn * ppi.current };
    if (mode.kind === 'manual') {
      const widest = widestLevel(t.pane.clientWidth, t.side ?? 2 * FIT_GUTTER, page.width);
      setCap((c) => (c === widest ? c : widest));
      return;
    }
    const level = fitLevel(mode.kind, { width: t.pane.clientWidth, height: t.pane.clientHeight, above: t.above, below: t.below }, page);
    setFit((f) => (f === level ? f : level));
  }, [active, mode.kind, format]);
  const solveRef = useRef(solve);
  solveRef.current = solve;

  useLayoutEffect(() => {
    solve();
  }, [solve, layout]);
  // Once more after the level changes: a sheet's rows wrap differently at the new width.
  useLayoutEffect(() => {
    solveRef.current();
  }, [fit, cap]);
  useEffect(() => {
    if (!active) return;
    const on = () => solveRef.current();
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, [active, mode.kind]);
  useEffect(
    () => () => {
      watched.current?.ro.disconnect();
      watched.current = null;
    },
    [],
  );

  const zoom = mode.kind === 'manual' ? (cap === null ? mode.level : Math.min(mode.level, cap)) : fit;
  return {
    zoom,
    mode,
    setMode,
    /** Steps the level; a step in that cannot show a larger page answers why, for the writer to be told. */
    zoomBy: (delta: number): string | null => {
      const next = steppedFromShown(mode, fit, zoom, delta);
      const why = delta > 0 ? zoomInRefusal(zoom, next.kind === 'manual' ? next.level : zoom, widestNow()) : null;
      if (next !== mode) setMode(next);
      return why;
    },
    reset: () => setMode({ kind: 'manual', level: 1 }),
    label: zoomLabel(mode, zoom),
    refit: () => solveRef.current(),
  };
}

export type Zoom = ReturnType<typeof useZoom>;
