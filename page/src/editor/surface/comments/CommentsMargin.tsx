// The margin: a card per conversation on the desk beside the sheet, level with the words it is
// about. Measured from the rendered page once per frame after anything that could move it (a
// scroll too, since lines far from the window are placed by their blocks alone); the
// cards stand outside the sheet, so nothing here can move a wrap or a page break.

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { EditorView } from 'prosemirror-view';
import type { CommentThread, PmCommentEntry } from '../../../comments';
import { commentsKey, focusComment, hoverComment, setCommentMarginRoom } from '../../comments';
import { justLoaded } from '../../history';
import { whenIdle } from '../../quiet-time';
import { useEditorValue } from '../../use-editor';
import { subscribeView } from '../../view-updates';
import { useKeys } from '../../../ui/kit-context';
import './comments.css';
import { CARD_GAP_PX, cardsInSpan, marginGeometry, sameSpots, spanAround, spanMoved, stackCards, type ColumnSpan, type MarginGeometry, type MarginState } from '../../../comments/margin';
import { useCommentFocus } from './comment-focus';
import { ThreadView } from './ThreadView';
import { livePos, threadIsBusy, useThreadEditing, type ThreadSteps } from './thread-editing';

export interface CommentsMarginProps {
  editor: EditorView;
  onReport: (state: MarginState) => void;
  /** A comment is being made or answered and there is no room for a card. */
  onWantFeed: () => void;
  /** The sheet the script is typed on; the editing element's parent by default. */
  sheet?: () => HTMLElement | null;
}

type Spots = Record<string, number>;

/** What the margin shows of the reading state, by conversation rather than by position. */
interface Reading {
  focusId: string | null;
  doomedId: string | null;
  composing: boolean;
  replying: boolean;
}

const NO_READING: Reading = { focusId: null, doomedId: null, composing: false, replying: false };

const sameEntry = (a: PmCommentEntry, b: PmCommentEntry) => a.id === b.id && a.text === b.text;

// Typing above a comment moves its positions, never its card: only what a card shows counts.
function sameShown(a: readonly CommentThread[], b: readonly CommentThread[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((t, i) => {
    const u = b[i]!;
    return sameEntry(t.root, u.root) && t.replies.length === u.replies.length && t.replies.every((r, j) => sameEntry(r, u.replies[j]!));
  });
}

function readingOf(threads: readonly CommentThread[], focusPos: number | null, doomedPos: number | null, composing: boolean, replying: boolean): Reading {
  const idAt = (pos: number | null) => (pos === null ? null : (threads.find((t) => t.root.pos === pos)?.root.id ?? null));
  return { focusId: idAt(focusPos), doomedId: idAt(doomedPos), composing, replying };
}

const sameReading = (a: Reading, b: Reading) => a.focusId === b.focusId && a.doomedId === b.doomedId && a.composing === b.composing && a.replying === b.replying;

const HIDDEN: MarginGeometry = { show: false, reserve: 0, room: false, left: 0, width: 0 };

/** The top of a position on screen, or null when it is not drawn (a line page view hides). */
function drawnTop(view: EditorView, pos: number): number | null {
  try {
    const dom = view.domAtPos(pos);
    const el = dom.node instanceof Element ? dom.node : dom.node.parentElement;
    if (!el || el.getClientRects().length === 0) return null;
    const r = view.coordsAtPos(pos);
    return r.bottom > r.top || r.top !== 0 ? r.top : null;
  } catch {
    return null;
  }
}

/** A hidden comment's place: the nearest earlier block that has height, else the nearest later one. */
function nearTop(view: EditorView, blockPos: number): number | null {
  const block = view.nodeDOM(blockPos);
  if (!(block instanceof HTMLElement)) return null;
  for (let el = block.previousElementSibling; el; el = el.previousElementSibling) {
    const r = el.getBoundingClientRect();
    if (r.height > 0) return r.bottom;
  }
  for (let el = block.nextElementSibling; el; el = el.nextElementSibling) {
    const r = el.getBoundingClientRect();
    if (r.height > 0) return r.top;
  }
  return null;
}

/** How far from the window a line is still measured to the pixel: a card there may come into view. */
const NEAR_SCREENS = 1;

/**
 * The tops the cards want, in column pixels. With `only`, the others keep the spots they had:
 * after a keystroke the cards away from the window have not moved for anyone to see, and a
 * scroll measures them all again.
 */
function wantedTops(view: EditorView, threads: readonly CommentThread[], surfaceTop: number, old: Spots, only: ReadonlySet<string> | null): Spots {
  const out: Spots = {};
  let last = 0;
  const screen = window.innerHeight || 800;
  threads.forEach((t, i) => {
    const r = t.root;
    if (only && !only.has(r.id) && r.id in old) {
      out[r.id] = last = old[r.id]!;
      return;
    }
    const at = r.anchorFrom ?? r.pos;
    // A block far from the window stands where its own box is: measuring a line inside it would
    // make the browser lay out words it skips there. Scrolling towards it measures it again.
    const block = view.nodeDOM(r.blockPos);
    const box = block instanceof HTMLElement ? block.getBoundingClientRect() : null;
    const far = !!box && box.height > 0 && (box.bottom < -NEAR_SCREENS * screen || box.top > (1 + NEAR_SCREENS) * screen);
    const top = far ? box!.top : (drawnTop(view, at) ?? nearTop(view, r.blockPos));
    // A comment must never be invisible: one that cannot be measured goes below the one before.
    const want = top === null ? (i === 0 ? CARD_GAP_PX : last + CARD_GAP_PX) : top - surfaceTop;
    out[r.id] = want;
    last = want;
  });
  return out;
}

export function CommentsMargin({ editor, onReport, onWantFeed, sheet }: CommentsMarginProps) {
  const keys = useKeys();
  const column = useRef<HTMLDivElement>(null);
  const [geometry, setGeometry] = useState<MarginGeometry>(HIDDEN);
  const [wanted, setWanted] = useState<Spots>({});
  const [placed, setPlaced] = useState<Spots>({});
  // The stretch of the column near the window: only its cards are drawn.
  const [span, setSpan] = useState<ColumnSpan | null>(null);
  const reported = useRef<MarginState | null>(null);
  // Whether the script had the caret when a card was pressed: a plain click on words gives it back.
  const scriptHadCaret = useRef(false);
  // The threads drawn keep the positions they were read with; anything done to one reads its place by id.
  const threads = useEditorValue(editor, (s) => commentsKey.getState(s)?.threads ?? [], sameShown) ?? [];
  const reading =
    useEditorValue(
      editor,
      (s) => {
        const c = commentsKey.getState(s);
        return c ? readingOf(c.threads, c.storage.focusPos, c.storage.doomedPos, c.storage.composing, c.storage.replying) : NO_READING;
      },
      sameReading,
    ) ?? NO_READING;
  const request = useCommentFocus(editor, column);
  const steps = useThreadEditing(editor, { takesNew: geometry.room, request });

  const drawnIds = useRef<ReadonlySet<string>>(new Set());
  const wantedNow = useRef<Spots>({});
  const measure = useCallback((full: boolean) => {
    const col = column.current;
    const surface = col?.parentElement;
    const desk = surface?.parentElement;
    if (!col || !surface || !desk || editor.isDestroyed) return;
    const cs = getComputedStyle(desk);
    const parentWidth = desk.clientWidth - (parseFloat(cs.paddingLeft) || 0) - (parseFloat(cs.paddingRight) || 0);
    const paperEl = sheet?.() ?? editor.dom.parentElement;
    const paper = paperEl ? paperEl.getBoundingClientRect().right - editor.dom.getBoundingClientRect().right : 0;
    const c = commentsKey.getState(editor.state);
    const g = marginGeometry({ parentWidth, surfaceWidth: surface.clientWidth, paper: Math.max(0, paper), hasConversations: !!c?.threads.length });
    // Only a change is sent: a command is a transaction, and measuring follows every transaction.
    if (c && c.storage.marginRoom !== g.room) setCommentMarginRoom(g.room)(editor.state, editor.dispatch);
    setGeometry((old) => (old.show === g.show && old.room === g.room && Math.abs(old.left - g.left) < 0.5 && Math.abs(old.width - g.width) < 0.5 && old.reserve === g.reserve ? old : g));
    const state: MarginState = { show: g.show, reserve: g.reserve };
    if (!reported.current || reported.current.show !== state.show || reported.current.reserve !== state.reserve) {
      reported.current = state;
      onReport(state);
    }
    if (g.show && c) {
      const surfaceTop = surface.getBoundingClientRect().top;
      const next = wantedTops(editor, c.threads, surfaceTop, wantedNow.current, full ? null : drawnIds.current);
      wantedNow.current = next;
      setWanted((old) => (sameSpots(old, next) ? old : next));
      const screen = window.innerHeight || 800;
      const around = spanAround(surfaceTop, screen);
      setSpan((old) => (spanMoved(old, around, screen) ? around : old));
    }
  }, [editor, onReport, sheet]);

  // Once per frame, after a transaction, a resize, a scroll or the fonts arriving; a transaction
  // alone measures the cards drawn.
  useEffect(() => {
    let frame = 0;
    let full = true;
    let waited: unknown = null;
    let later: (() => void) | null = null;
    const run = () => {
      frame = 0;
      // A script just put in is painted first: measuring its cards forced a layout before that.
      if (justLoaded(editor) && waited !== editor.state.doc) {
        waited = editor.state.doc;
        later = whenIdle(() => {
          later = null;
          cancelAnimationFrame(frame);
          run();
        });
        return;
      }
      const all = full;
      full = false;
      measure(all);
    };
    const soon = () => {
      full = true;
      if (!frame) frame = requestAnimationFrame(run);
    };
    const edited = () => {
      if (!frame) frame = requestAnimationFrame(run);
    };
    soon();
    const stop = subscribeView(editor, edited);
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(soon);
    const surface = column.current?.parentElement;
    if (ro && surface) ro.observe(surface);
    const paperEl = sheet?.() ?? editor.dom.parentElement;
    if (ro && paperEl) ro.observe(paperEl);
    window.addEventListener('resize', soon);
    // Lines far from the window are placed by their blocks: scrolling brings them near.
    document.addEventListener('scroll', soon, true);
    void document.fonts?.ready.then(soon);
    return () => {
      cancelAnimationFrame(frame);
      later?.();
      stop();
      ro?.disconnect();
      window.removeEventListener('resize', soon);
      document.removeEventListener('scroll', soon, true);
    };
  }, [editor, measure, sheet]);

  // The one read and one being edited keep their cards wherever they are: focus and the field live there.
  const keep = new Set<string>();
  for (const t of threads) if (t.root.id === reading.focusId || t.root.id === reading.doomedId || threadIsBusy(t, steps)) keep.add(t.root.id);
  const drawnNow = new Set(span ? cardsInSpan(wanted, threads.map((t) => t.root.id), span, keep) : keep);
  drawnIds.current = drawnNow;
  const drawn = threads.filter((t) => drawnNow.has(t.root.id));

  // The cards are drawn at their wanted tops, then stacked by their measured heights.
  useLayoutEffect(() => {
    const col = column.current;
    if (!col || !geometry.show) return;
    const cards = drawn.map((t) => {
      const el = col.querySelector<HTMLElement>(`[data-thread="${t.root.id}"]`);
      return { want: wanted[t.root.id] ?? 0, height: el?.offsetHeight ?? 0 };
    });
    const active = drawn.findIndex((t) => t.root.id === reading.focusId);
    const tops = stackCards(cards, active >= 0 ? active : null);
    const next: Spots = {};
    drawn.forEach((t, i) => (next[t.root.id] = tops[i]!));
    setPlaced((old) => (sameSpots(old, next) ? old : next));
  });

  // Making or answering a comment with no room for a card: the feed takes it.
  useEffect(() => {
    if (!geometry.room && (reading.composing || reading.replying)) onWantFeed();
  }, [reading, geometry.room, onWantFeed]);

  if (!geometry.show) return <div ref={column} className="comments-margin" aria-hidden="true" hidden />;
  const saveChord = keys.keys('\u2318\u23ce');
  return (
    <div ref={column} className="comments-margin" aria-label="Comments" role="region" style={{ left: geometry.left, width: geometry.width }}>
      {drawn.map((t) => (
        <Card
          key={t.root.id}
          editor={editor}
          thread={t}
          top={placed[t.root.id] ?? wanted[t.root.id] ?? 0}
          active={reading.focusId === t.root.id}
          doomed={reading.doomedId === t.root.id}
          busy={threadIsBusy(t, steps)}
          steps={steps}
          saveChord={saveChord}
          scriptHadCaret={scriptHadCaret}
        />
      ))}
    </div>
  );
}

interface CardProps {
  editor: EditorView;
  thread: CommentThread;
  top: number;
  active: boolean;
  doomed: boolean;
  busy: boolean;
  steps: ThreadSteps;
  saveChord: string;
  scriptHadCaret: RefObject<boolean>;
}

// A card draws again only when what it shows changed: a key elsewhere in the script leaves it be.
const Card = memo(function Card({ editor, thread: t, top, active, doomed, busy, steps, saveChord, scriptHadCaret }: CardProps) {
  const id = t.root.id;
  const at = () => livePos(editor, id);
  return (
    <article
      data-thread={id}
      tabIndex={-1}
      className={`comment-card${active ? ' is-active' : ''}${doomed ? ' is-doomed' : ''}`}
      style={{ top }}
      onMouseDown={(e) => {
        scriptHadCaret.current = editor.hasFocus();
        if (busy) return;
        const pos = at();
        if (pos !== undefined) focusComment(pos)(editor.state, editor.dispatch);
        const onWords = (e.target as Element).closest('.cthread__body');
        if (!onWords) {
          // The card takes the focus; the caret stays where it was.
          e.preventDefault();
          e.currentTarget.focus();
        }
      }}
      onMouseEnter={() => hoverComment(at() ?? null)(editor.state, editor.dispatch)}
      onMouseLeave={() => hoverComment(null)(editor.state, editor.dispatch)}
    >
      <ThreadView
        editor={editor}
        thread={t}
        steps={steps}
        saveChord={saveChord}
        onWordsClick={() => {
          if (scriptHadCaret.current && window.getSelection()?.isCollapsed !== false) editor.focus();
        }}
      />
    </article>
  );
});
