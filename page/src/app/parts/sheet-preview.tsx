// The export dialog's body: a rail of every sheet the file could hold, each
// with a tick, and a pane of only the sheets the file will hold. Both draw the
// layout engine's own pages at the engine's rows and columns: nothing about
// layout is decided here.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { formatCssVars } from '../../format/css';
import './sheet-preview.css';
import { inchesToCh, pageSizeIn } from '../../format/geometry';
import type { FormatSpec } from '../../format/types';
import type { FrontMatterLine, FrontMatterPage } from '../../layout/front-matter';
import type { HeaderText, LayoutPage } from '../../layout/paginate';
import type { StyleRun } from '../../layout/prepare';
import { fontBase, pagerText, styleSegments, type PlannedSheet } from '../../pdf/plan';
import { Checkbox } from '../../ui/controls/toggles';
import { IconButton } from '../../ui/controls/IconButton';
import { useAnnouncedStatus } from '../../ui/announce/announce';
import { cx } from '../../ui/controls/Button';

export const THUMB_PX = 116;
export const PANE_GUTTER_PX = 24;
export const RAIL_LOOKAHEAD_PX = 500;
/** CSS pixels per inch: the stylesheet's inch, whatever the screen. */
const PX_PER_INCH = 96;

export function sheetStyle(spec: FormatSpec, scale: number): CSSProperties {
  return {
    ...formatCssVars(spec),
    '--prev-scale': String(scale),
    '--prev-font': spec.type.family,
    '--prev-size': `${spec.type.size}pt`,
  } as CSSProperties;
}

function Segments({ text, runs, base }: { text: string; runs: readonly StyleRun[] | undefined; base: { bold: boolean; italic: boolean } }) {
  return (
    <>
      {styleSegments(text, runs, base).map((s) => (
        <span
          key={s.start}
          style={{
            fontWeight: s.bold ? 700 : 400,
            fontStyle: s.italic ? 'italic' : 'normal',
            textDecoration: s.underline ? 'underline' : undefined,
          }}
        >
          {s.text}
        </span>
      ))}
    </>
  );
}

function Paper({ spec, scale, children, className }: { spec: FormatSpec; scale: number; children?: React.ReactNode; className?: string }) {
  const { widthIn, heightIn } = pageSizeIn(spec);
  return (
    <div className={cx('export-sheet', className)} style={{ ...sheetStyle(spec, scale), width: widthIn * PX_PER_INCH * scale, height: heightIn * PX_PER_INCH * scale }}>
      <div className="export-paper">{children}</div>
    </div>
  );
}

function Slots({ text, className }: { text: HeaderText; className: string }) {
  return (
    <div className={className}>
      <span className="export-slot export-slot--left">{text.left ?? ''}</span>
      <span className="export-slot export-slot--center">{text.center ?? ''}</span>
      <span className="export-slot export-slot--right">{text.right ?? ''}</span>
    </div>
  );
}

function FrontLine({ line, spec }: { line: FrontMatterLine; spec: FormatSpec }) {
  if (line.text === '') return null;
  const base = fontBase(line.fontStyle);
  return (
    <div
      className="export-line"
      style={{ top: `calc(${line.row} * var(--fmt-line))`, left: `${inchesToCh(spec, line.xIn)}ch`, fontWeight: base.bold ? 700 : 400, fontStyle: base.italic ? 'italic' : 'normal' }}
    >
      <Segments text={line.text} runs={line.runs} base={base} />
    </div>
  );
}

export function PreviewPage({ page, spec, scale, className, lineClassName }: { page: LayoutPage; spec: FormatSpec; scale: number; className?: string; lineClassName?: (index: number) => string | undefined }) {
  return (
    <Paper spec={spec} scale={scale} className={className}>
      {page.header ? <Slots text={page.header} className="export-page-header" /> : null}
      {page.footer ? <Slots text={page.footer} className="export-page-footer" /> : null}
      <div className="export-block">
        {(page.intro ?? []).map((line, i) => (
          <FrontLine key={`intro-${i}`} line={line} spec={spec} />
        ))}
        {page.lines.map((line, i) => {
          if (line.text === '') return null;
          const el = spec.elements[line.type];
          const base = fontBase(el.fontStyle);
          // Tracking widens each cell: the engine's columns are in tracked cells.
          const ch = inchesToCh(spec, line.xIn);
          return (
            <div
              key={i}
              className={cx('export-line', lineClassName?.(i))}
              style={{ top: `calc(${line.row} * var(--fmt-line))`, left: `${ch}ch`, letterSpacing: el.letterSpacing ? `${el.letterSpacing}em` : undefined }}
            >
              <Segments text={line.text} runs={line.runs} base={base} />
            </div>
          );
        })}
      </div>
    </Paper>
  );
}

export function BlankSheet({ spec, scale }: { spec: FormatSpec; scale: number }) {
  return <Paper spec={spec} scale={scale} className="export-sheet--blank" />;
}

export function SheetPreview({ sheet, spec, scale }: { sheet: PlannedSheet; spec: FormatSpec; scale: number }) {
  if (sheet.kind === 'page') return <PreviewPage page={sheet.page} spec={spec} scale={scale} />;
  return <FrontSheetPreview front={sheet.front} spec={spec} scale={scale} />;
}

function FrontSheetPreview({ front, spec, scale }: { front: FrontMatterPage; spec: FormatSpec; scale: number }) {
  return (
    <Paper spec={spec} scale={scale}>
      <div className="export-block">
        {front.lines.map((line, i) => (
          <FrontLine key={i} line={line} spec={spec} />
        ))}
      </div>
    </Paper>
  );
}

/** Where each child of a scroller starts, in the scroller's own scroll coordinates. */
function childTops(scroller: HTMLElement): number[] {
  const box = scroller.getBoundingClientRect();
  const origin = box.top + scroller.clientTop - scroller.scrollTop;
  return Array.from(scroller.children, (c) => c.getBoundingClientRect().top - origin);
}

/** The high-water mark of a lazily built scroller: children up to it are built and stay built. */
function useHighWater(initial: number): [number, (scroller: HTMLElement | null) => void] {
  const [mark, setMark] = useState(initial);
  const raise = useCallback((scroller: HTMLElement | null) => {
    if (!scroller) return;
    const bottom = scroller.scrollTop + scroller.clientHeight + RAIL_LOOKAHEAD_PX;
    const tops = childTops(scroller);
    let count = 0;
    for (const top of tops) if (top <= bottom) count++;
    setMark((m) => Math.max(m, count - 1));
  }, []);
  return [mark, raise];
}

export function PageThumb(props: {
  sheet: PlannedSheet;
  spec: FormatSpec;
  built: boolean;
  included: boolean;
  focused: boolean;
  onFocus: () => void;
  onToggle: () => void;
}) {
  const { sheet, spec, built, included, focused, onFocus, onToggle } = props;
  const scale = THUMB_PX / (pageSizeIn(spec).widthIn * PX_PER_INCH);
  const name = sheet.label.charAt(0).toLowerCase() + sheet.label.slice(1);
  return (
    <li className={cx('export-thumb', focused && 'is-focused', !included && 'is-excluded')} data-key={sheet.key}>
      <button type="button" className="export-thumb__sheet" aria-label={sheet.label} aria-current={focused ? 'true' : undefined} onClick={onFocus}>
        {built ? <SheetPreview sheet={sheet} spec={spec} scale={scale} /> : <BlankSheet spec={spec} scale={scale} />}
      </button>
      <div className="export-thumb__tick">
        <Checkbox on={included} onChange={onToggle} label={<span className="visually-hidden">{`Include ${name}`}</span>} />
        <span className="export-thumb__short" aria-hidden="true">
          {sheet.short}
        </span>
      </div>
    </li>
  );
}

export function Rail(props: {
  sheets: PlannedSheet[];
  chosenKeys: ReadonlySet<string>;
  focusedKey: string | null;
  spec: FormatSpec;
  onLook: (sheet: PlannedSheet) => void;
  onToggle: (sheet: PlannedSheet) => void;
}) {
  const { sheets, chosenKeys, focusedKey, spec, onLook, onToggle } = props;
  const list = useRef<HTMLOListElement>(null);
  const [mark, raise] = useHighWater(7);
  useEffect(() => raise(list.current), [raise]);
  const focusedIndex = sheets.findIndex((s) => s.key === focusedKey);
  // Follow the focus only as far as brings its thumbnail into view.
  useEffect(() => {
    const el = list.current;
    const item = el?.children[focusedIndex] as HTMLElement | undefined;
    if (!el || !item) return;
    const tops = childTops(el);
    const top = tops[focusedIndex]!;
    const bottom = top + item.getBoundingClientRect().height;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
  }, [focusedIndex]);
  return (
    <ol className="export-rail" aria-label="Pages" ref={list} onScroll={() => raise(list.current)}>
      {sheets.map((s, i) => (
        <PageThumb
          key={s.key}
          sheet={s}
          spec={spec}
          built={i <= mark}
          included={chosenKeys.has(s.key)}
          focused={s.key === focusedKey}
          onFocus={() => onLook(s)}
          onToggle={() => onToggle(s)}
        />
      ))}
    </ol>
  );
}

/** The scale at which whole pages fit the pane, or null when nothing would show. */
export function fitScale(spec: FormatSpec, paneWidth: number, paneHeight: number): number | null {
  const { widthIn, heightIn } = pageSizeIn(spec);
  const fit = Math.min((paneWidth - 2 * PANE_GUTTER_PX) / (widthIn * PX_PER_INCH), (paneHeight - 2 * PANE_GUTTER_PX) / (heightIn * PX_PER_INCH));
  const rounded = Math.round(fit * 100) / 100;
  return rounded > 0 ? rounded : null;
}

export function PreviewScroller(props: {
  sheets: PlannedSheet[];
  spec: FormatSpec;
  focused: number;
  jump: number;
  note: string | null;
  empty: string;
  label: string;
  onScrolledTo: (index: number) => void;
  onGoTo: (index: number) => void;
}) {
  const { sheets, spec, focused, jump, note, empty, label, onScrolledTo, onGoTo } = props;
  const pane = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(0.5);
  const [mark, raise] = useHighWater(2);
  const focusedRef = useRef(focused);
  focusedRef.current = focused;

  useLayoutEffect(() => {
    const el = pane.current;
    if (!el) return;
    const solve = () => {
      const s = fitScale(spec, el.clientWidth, el.clientHeight);
      if (s !== null) setScale(s);
    };
    solve();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(solve) : null;
    observer?.observe(el);
    window.addEventListener('resize', solve);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', solve);
    };
  }, [spec]);

  const show = useCallback((i: number) => {
    const el = pane.current;
    if (!el || i < 0 || i >= el.children.length) return;
    el.scrollTop = Math.max(0, childTops(el)[i]! - 12);
  }, []);

  const readPosition = useCallback(() => {
    const el = pane.current;
    if (!el) return;
    raise(el);
    const middle = el.scrollTop + el.clientHeight / 2;
    const tops = childTops(el);
    let at = -1;
    tops.forEach((t, i) => {
      if (t <= middle) at = i;
    });
    if (at >= 0 && at !== focusedRef.current) onScrolledTo(at);
  }, [onScrolledTo, raise]);

  const keys = sheets.map((s) => s.key).join(' ');
  useLayoutEffect(() => {
    show(focusedRef.current);
    readPosition();
  }, [keys, scale, show, readPosition]);
  useLayoutEffect(() => show(focusedRef.current), [jump, show]);

  const pager = note ?? pagerText(sheets, focused);
  useAnnouncedStatus(pager);

  return (
    <div className="export-preview">
      <div className="export-pane" ref={pane} tabIndex={0} role="region" aria-label={label} onScroll={readPosition}>
        {sheets.length === 0 ? <p className="export-pane__empty">{empty}</p> : null}
        {sheets.map((s, i) => (
          <div key={s.key} className="export-pane__sheet" data-key={s.key}>
            {i <= mark ? <SheetPreview sheet={s} spec={spec} scale={scale} /> : <BlankSheet spec={spec} scale={scale} />}
          </div>
        ))}
      </div>
      <div className="export-pager">
        <IconButton label="Previous page" disabled={focused <= 0} onClick={() => onGoTo(focused - 1)}>
          {'\u25c0'}
        </IconButton>
        <span className="export-pager__text" aria-live="polite">
          {pager}
        </span>
        <IconButton label="Next page" disabled={focused < 0 || focused >= sheets.length - 1} onClick={() => onGoTo(focused + 1)}>
          {'\u25b6'}
        </IconButton>
      </div>
    </div>
  );
}
