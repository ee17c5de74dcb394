// The cue card: one small card beside the thing to click or the line to type on, with an arrow to
// it and a ring around it. It follows its target every frame, never covers it, and never takes
// the keyboard by itself.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import type { EditorView } from 'prosemirror-view';
import { Button } from '../ui/controls/Button';
import { IconButton } from '../ui/controls/IconButton';
import { CheckIcon, ChevronDownIcon, CloseIcon } from '../ui/icons/icons';
import { useSystemWords } from '../ui/kit-context';
import { portalHost } from '../ui/layers/focus';
import { anyLayerOpen } from '../ui/layers/layer-stack';
import { Menu, useMenu } from '../ui/menu/Menu';
import type { MenuEntry } from '../ui/menu/types';
import type { Cue, Fix, Target, UiFacts } from './coach';
import type { Lesson, Step } from './lessons';
import { lineToMiddle, placeCard, RING_OUTSET, scrollFor, type Placement } from './place';
import { Say } from './Say';
import { resolveTarget, viewOf } from './targets';

/** What the card reads of the tutorial controller and the actions it calls. */
export interface CardGuide {
  attempt: { outcomes: Record<string, string> } | null;
  inPractice: boolean;
  leaving: boolean;
  open: boolean;
  ui: UiFacts;
  step: Step | null;
  lesson: Lesson | null;
  index: number;
  cue: Cue | null;
  finished: boolean;
  next: Lesson | null;
  busy: boolean;
  error: string | null;
  progressError: string | null;
  waitsForNext: boolean;
  state: { moreHelp: boolean };
  stop(): void;
  dismiss(): void;
  fix(fix: Fix): void;
  advance(chosen: boolean): void;
  goThere(): void;
  demonstrate(): void;
  skip(): void;
  setMoreHelp(on: boolean): void;
  start(lesson: Lesson): void;
  jump(index: number): void;
  setOpen(open: boolean, page?: 'lessons' | 'keep'): void;
  canKeepPractice: boolean;
  cardFocus?: { to: 'card' | 'finished'; n: number; from: Element | null } | null;
}

const HINT: Record<string, string> = { tried: 'done', demonstrated: 'shown', skipped: 'skipped' };

const NO_TARGET: Target = { kind: 'none' };
/** How long a move to a new target may glide: the stylesheet's sheet motion. */
const GLIDE_MS = 200;

function showsNow(g: CardGuide): boolean {
  if (!g.attempt || !(g.inPractice || g.leaving) || g.open) return false;
  const sheet = g.ui.sheet;
  if (sheet === null) return true;
  return (sheet === 'export' && g.step?.area === 'export') || (sheet === 'opening-pages' && g.step?.id === 'opening-notes');
}

/** Scrolls the pane a script line is in so that the line stands at its middle; the page is not asked to scroll the line itself. */
function toMiddle(el: Element, box: { top: number; height: number }): void {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if (y !== 'auto' && y !== 'scroll' && y !== 'overlay') continue;
    const r = p.getBoundingClientRect();
    p.scrollBy({ top: box.top + box.height / 2 - (r.top + p.clientHeight / 2), behavior: 'instant' });
    return;
  }
}

export function CueCard({ guide, editor }: { guide: CardGuide; editor: EditorView | null }) {
  const { forThisSystem } = useSystemWords();
  const card = useRef<HTMLElement>(null);
  const ring = useRef<HTMLDivElement>(null);
  const latest = useRef({ guide, editor });
  latest.current = { guide, editor };
  const [missing, setMissing] = useState(false);
  const steps = useMenu();
  const shows = showsNow(guide);
  const closeSteps = steps.close;
  useEffect(() => {
    if (!shows) closeSteps();
  }, [shows, closeSteps]);

  // Every frame while the card shows: find the target, bring a new one into view once, place the card.
  useEffect(() => {
    if (!shows) return;
    let frame = 0;
    let scrolledFor = '';
    let last: Placement | null = null;
    let placedFor = '';
    let glideUntil = 0;
    let wasMissing = false;
    const follow = () => {
      const { guide: g, editor: ed } = latest.current;
      const el = card.current;
      if (el) {
        const target = g.cue?.target ?? NO_TARGET;
        const found = g.finished ? null : resolveTarget(target, ed);
        const nowMissing = !g.finished && !found && target.kind !== 'none';
        if (nowMissing !== wasMissing) setMissing((wasMissing = nowMissing));
        const key = JSON.stringify(target);
        if (found && key !== scrolledFor) {
          scrolledFor = key;
          if (target.kind === 'line') {
            if (lineToMiddle(found.box, el.offsetHeight, innerHeight)) toMiddle(found.el, found.box);
          } else {
            const how = scrollFor(found.box, viewOf(found.el));
            if (how) found.el.scrollIntoView({ block: how, inline: 'nearest' });
          }
        }
        const size = { width: el.offsetWidth, height: el.offsetHeight };
        const bounds = { left: 0, top: 0, width: innerWidth, height: innerHeight };
        const stay = !found && g.cue?.tone === 'done' && last !== null && !g.finished;
        const p = stay ? last! : placeCard(found?.box ?? null, size, bounds, found?.prefer, found?.avoid);
        // A move to a new target glides; following the same one as the page scrolls or reflows
        // is immediate, so the card never trails over what it points at.
        const now = performance.now();
        if (last !== null && key !== placedFor) glideUntil = now + GLIDE_MS;
        el.style.transition = now < glideUntil ? '' : 'none';
        last = p;
        placedFor = key;
        el.style.left = `${Math.round(p.left)}px`;
        el.style.top = `${Math.round(p.top)}px`;
        el.dataset.side = p.side ?? 'none';
        if (p.arrow !== null) el.style.setProperty('--arrow', `${Math.round(p.arrow)}px`);
        const r = ring.current;
        if (r) {
          if (found?.ring) {
            r.hidden = false;
            r.style.left = `${found.box.left - RING_OUTSET}px`;
            r.style.top = `${found.box.top - RING_OUTSET}px`;
            r.style.width = `${found.box.width + 2 * RING_OUTSET}px`;
            r.style.height = `${found.box.height + 2 * RING_OUTSET}px`;
          } else r.hidden = true;
        }
      }
      frame = requestAnimationFrame(follow);
    };
    follow();
    return () => cancelAnimationFrame(frame);
  }, [shows]);

  // The keyboard only on the controller's request, taken once, and never out of a field the writer went into.
  const took = useRef(0);
  const ask = guide.cardFocus ?? null;
  useEffect(() => {
    const el = card.current;
    if (!shows || !ask || ask.n === took.current || !el) return;
    took.current = ask.n;
    const now = document.activeElement;
    const inField =
      now instanceof HTMLElement && now !== ask.from && !el.contains(now) && (now.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(now.tagName));
    if (inField) return;
    el.querySelector<HTMLElement>('p[tabindex="-1"]')?.focus({ preventScroll: true });
  });

  if (!shows || !guide.lesson) return null;
  const { lesson, step, cue, busy } = guide;
  const tone = guide.finished ? 'done' : (cue?.tone ?? 'do');
  const total = lesson.steps.length;
  const last = guide.index === total - 1;
  const skipped = guide.attempt && Object.values(guide.attempt.outcomes).includes('skipped');

  const onKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || anyLayerOpen()) return;
    e.preventDefault();
    e.stopPropagation();
    guide.stop();
  };

  return createPortal(
    <>
      <div ref={ring} className="tutorial-ring" hidden aria-hidden="true" />
      <aside ref={card} className={`tutorial-cue tutorial-cue--${tone}`} role="region" aria-label="Tutorial" onKeyDown={onKey}>
        <span className="tutorial-cue__arrow" aria-hidden="true" />
        <div className="tutorial-cue__head">
          <span className="tutorial-cue__label">Practice</span>
          <button
            type="button"
            className="tutorial-cue__step"
            aria-label={guide.finished ? `${lesson.title}, finished. Choose a step` : `${lesson.title}, step ${guide.index + 1} of ${total}. Choose a step`}
            onClick={(e) => steps.openFrom(e.currentTarget)}
          >
            {lesson.title}
            {guide.finished ? '' : ` ${guide.index + 1} of ${total}`}
            {guide.finished ? null : <ChevronDownIcon />}
          </button>
          <IconButton label="Stop Tutorial" size="small" onClick={() => guide.stop()}>
            <CloseIcon />
          </IconButton>
        </div>
        {guide.finished ? (
          <>
            <p tabIndex={-1}>
              <CheckIcon /> Lesson finished.{' '}
              {guide.next ? (
                <>
                  Next, <strong>{guide.next.title}</strong> picks up right here, in the same play.
                </>
              ) : (
                "That's the whole course. Your practice play keeps all of it."
              )}
            </p>
            {skipped ? <p>Some steps were skipped. They're in Help & Tutorials whenever you want them.</p> : null}
            <div className="tutorial-cue__buttons">
              {guide.next ? (
                <Button treatment="primary" size="small" disabled={busy} onClick={() => guide.start(guide.next!)}>
                  Next Lesson
                </Button>
              ) : null}
              <Button size="small" disabled={busy} onClick={() => guide.dismiss()}>
                Keep Writing Here
              </Button>
              <Button size="small" disabled={busy} onClick={() => guide.stop()}>
                Return to My Play
              </Button>
            </div>
          </>
        ) : (
          <>
            <p tabIndex={-1}>
              {tone === 'done' ? (
                <>
                  <CheckIcon />{' '}
                </>
              ) : tone === 'fix' ? (
                <span aria-hidden="true">⚠ </span>
              ) : null}
              {guide.leaving ? 'Returning to your play…' : busy || !cue ? 'Getting the practice ready…' : <Say parts={cue.say} />}
            </p>
            {guide.state.moreHelp && step ? <p className="tutorial-cue__help">{forThisSystem(step.help)}</p> : null}
            {guide.error ? <p role="alert">{guide.error}</p> : null}
            {guide.progressError ? <p role="alert">{guide.progressError} Help & Tutorials can reload it.</p> : null}
            <div className="tutorial-cue__buttons">
              {cue?.fix && !busy ? (
                <Button treatment="primary" size="small" onClick={() => guide.fix(cue.fix!)}>
                  {cue.fix.label}
                </Button>
              ) : null}
              {guide.waitsForNext && !busy ? (
                <Button treatment="primary" size="small" onClick={() => guide.advance(true)}>
                  {last ? (step?.id === 'export-preview' ? 'Finish at Preview' : 'Finish Lesson') : 'Next'}
                </Button>
              ) : null}
              {missing && tone !== 'done' && !busy ? (
                <Button size="small" onClick={() => guide.goThere()}>
                  Take Me There
                </Button>
              ) : null}
              <span className="sheet__spacer" />
              {tone !== 'done' && !cue?.fix ? (
                <Button size="small" treatment="borderless" disabled={busy || !cue} onClick={() => guide.demonstrate()}>
                  Show Me
                </Button>
              ) : null}
              {tone !== 'done' ? (
                <Button size="small" treatment="borderless" disabled={busy} onClick={() => guide.skip()}>
                  Skip Step
                </Button>
              ) : null}
              <Button size="small" treatment="borderless" aria-expanded={guide.state.moreHelp} onClick={() => guide.setMoreHelp(!guide.state.moreHelp)}>
                More Help
              </Button>
            </div>
          </>
        )}
      </aside>
      {steps.anchor ? <Menu anchor={steps.anchor} width={240} label="Tutorial steps" onClose={steps.close} entries={stepEntries(guide)} /> : null}
    </>,
    // Inside the lesson's own sheet, in that sheet's scope; else over the page.
    guide.ui.sheet !== null ? portalHost() : document.body,
  );
}

function stepEntries(g: CardGuide): MenuEntry[] {
  const lesson = g.lesson!;
  return [
    { kind: 'section', label: lesson.title },
    ...lesson.steps.map((s, i): MenuEntry => {
      const outcome = g.attempt?.outcomes[s.id];
      return {
        label: `${i + 1}. ${s.title}`,
        radio: true,
        checked: i === g.index,
        disabled: g.busy,
        ...(outcome && HINT[outcome] ? { hint: HINT[outcome] } : {}),
        onSelect: () => g.jump(i),
      };
    }),
    { kind: 'sep' },
    { id: 'tutorial:all', label: 'All Tutorials…', onSelect: () => g.setOpen(true, 'lessons') },
    { id: 'tutorial:keep', label: 'Keep as a Play…', disabled: !g.canKeepPractice, onSelect: () => g.setOpen(true, 'keep') },
    { kind: 'sep' },
    { id: 'tutorial:stop', label: 'Stop Tutorial', onSelect: () => g.stop() },
  ];
}
