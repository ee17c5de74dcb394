// Help & Tutorials: the course as a sheet the writer opens, chooses from and leaves. It holds no
// logic of its own beyond what it shows; every action is the controller's.
import { useEffect, useRef, useState } from 'react';
import { Button } from '../ui/controls/Button';
import { anyLayerOpen } from '../ui/layers/layer-stack';
import { openFeedback, openSettings } from '../ui/focus/openers';
import { useSystemWords } from '../ui/kit-context';
import { Sheet } from '../ui/sheet/Sheet';
import { lessonStatus, type ResumePoint, type SavedPractice } from './course';
import { LESSONS, type Lesson } from './lessons';
import { latest, type Attempt, type Outcome, type TutorialState } from './model';

export type CataloguePage = 'lessons' | 'saved' | 'keep' | 'reset';

/** What the catalogue reads of the tutorial controller and the actions it calls. */
export interface CatalogueGuide {
  open: boolean;
  page: CataloguePage;
  state: TutorialState;
  ready: boolean;
  busy: boolean;
  error: string | null;
  progressError: string | null;
  resumePoint(): ResumePoint | null;
  savedPractice: SavedPractice[];
  isOpenPractice(session: string): boolean;
  canKeepPractice: boolean;
  keptCopy: { dir: string; base: string } | null;
  setOpen(open: boolean, page?: CataloguePage): void;
  setPage(page: CataloguePage): void;
  start(lesson: Lesson, index?: number, attempt?: Attempt | null): Promise<boolean>;
  startOver(): Promise<boolean>;
  reloadProgress(): Promise<boolean>;
  openSavedPractice(row: SavedPractice): Promise<boolean>;
  trashPractice(session: string): Promise<boolean>;
  browsePractice(): Promise<boolean>;
  keepPractice(title: string): Promise<boolean>;
  openCopy(): Promise<boolean>;
  reset(): Promise<boolean>;
  stop(): Promise<boolean>;
}

const OUTCOME_HINT: Record<Outcome, string> = { tried: 'done', demonstrated: 'shown', skipped: 'skipped' };

function close(guide: CatalogueGuide): void {
  guide.setOpen(false);
  requestAnimationFrame(() => document.querySelector<HTMLElement>('[data-tutorial="help"]')?.focus());
}

function ErrorLine({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="tutorial-alert">
      {text}
    </p>
  ) : null;
}

function LessonsPage({ guide, practicing, expanded, setExpanded }: { guide: CatalogueGuide; practicing: boolean; expanded: string | null; setExpanded: (id: string | null) => void }) {
  const free = !guide.busy && guide.ready;
  const resume = guide.resumePoint();
  const course = guide.state.course;
  return (
    <Sheet
      title="Help & Tutorials"
      subtitle="Six short lessons, building one practice play as you go."
      width={560}
      onClose={() => close(guide)}
      footer={
        <>
          <Button size="small" onClick={() => openSettings('shortcuts')}>
            Keyboard Shortcuts
          </Button>
          <Button size="small" onClick={() => openFeedback()}>
            Send Feedback…
          </Button>
          <span className="sheet__spacer" />
          <Button onClick={() => close(guide)}>Close</Button>
        </>
      }
    >
      {guide.progressError ? (
        <>
          <ErrorLine text={guide.progressError} />
          <Button size="small" disabled={guide.busy} onClick={() => void guide.reloadProgress()}>
            Reload Saved Tutorial Progress
          </Button>
        </>
      ) : null}
      {!guide.ready ? <p role="status">Loading your tutorial place…</p> : null}
      {resume ? (
        <div className="tutorial-resume">
          <Button treatment="primary" disabled={!free} onClick={() => void guide.start(resume.lesson, resume.index, resume.attempt)}>
            {resume.attempt ? `Continue: ${resume.lesson.title} · Step ${resume.index + 1} of ${resume.lesson.steps.length}` : `Start: ${resume.lesson.title}`}
          </Button>
          <p>{resume.attempt ? 'In your practice play, at the step where you stopped.' : 'In your practice play, right where the last lesson left it.'}</p>
        </div>
      ) : null}
      <ol className="tutorial-lessons">
        {LESSONS.map((lesson, n) => {
          const prior = latest(guide.state, lesson.id);
          const at = prior ? Math.max(0, lesson.steps.findIndex((s) => s.id === prior.step)) : 0;
          const open = expanded === lesson.id;
          const unfinished = prior && prior.status !== 'finished' ? prior : null;
          const here = unfinished && (!course || unfinished.id === course.id) ? unfinished : null;
          return (
            <li key={lesson.id}>
              <button type="button" className="tutorial-lesson" aria-expanded={open} aria-label={lesson.title} onClick={() => setExpanded(open ? null : lesson.id)}>
                <span className="tutorial-lesson__n">{n + 1}</span>
                <span className="tutorial-lesson__title">{lesson.title}</span>
                <span className="tutorial-lesson__status">{lessonStatus(lesson, prior)}</span>
              </button>
              {open ? (
                <div className="tutorial-lesson__more">
                  <p>{lesson.outcome}</p>
                  {unfinished ? (
                    <Button disabled={!free} onClick={() => void guide.start(lesson, at, unfinished)}>
                      Continue
                    </Button>
                  ) : null}
                  <Button treatment="primary" disabled={!free} onClick={() => void guide.start(lesson)}>
                    {prior ? 'Start Again' : 'Start Tutorial'}
                  </Button>
                  <ol>
                    {lesson.steps.map((step, i) => {
                      const outcome = prior?.outcomes[step.id];
                      return (
                        <li key={step.id}>
                          <Button size="small" treatment="borderless" disabled={!free} onClick={() => void guide.start(lesson, i, here)}>
                            {step.title}
                          </Button>
                          {outcome ? <span className="tutorial-step__hint">{OUTCOME_HINT[outcome]}</span> : null}
                        </li>
                      );
                    })}
                  </ol>
                </div>
              ) : null}
            </li>
          );
        })}
      </ol>
      <ErrorLine text={guide.error} />
      <div className="tutorial-actions">
        <Button size="small" onClick={() => guide.setPage('saved')}>
          Saved Practice ({guide.savedPractice.length})
        </Button>
        <Button size="small" disabled={!free} onClick={() => void guide.startOver()}>
          Start Over in a New Play
        </Button>
        {practicing ? (
          <Button size="small" disabled={guide.busy || !guide.canKeepPractice} onClick={() => guide.setPage('keep')}>
            Keep as a Play…
          </Button>
        ) : null}
        <Button size="small" disabled={!free} onClick={() => guide.setPage('reset')}>
          Reset Progress…
        </Button>
        {practicing ? (
          <Button size="small" disabled={guide.busy} onClick={() => void guide.stop()}>
            Return to My Play
          </Button>
        ) : null}
      </div>
      {practicing && !guide.canKeepPractice ? <p>Choose a Plays folder before keeping a copy. Your practice is kept here.</p> : null}
    </Sheet>
  );
}

function SavedPage({ guide }: { guide: CatalogueGuide }) {
  const { words, moveToTrash } = useSystemWords();
  return (
    <Sheet
      title="Saved Practice"
      subtitle={`Every practice play is kept on this ${words.machine}, apart from your Plays folder.`}
      width={520}
      onClose={() => close(guide)}
      footer={
        <>
          <Button onClick={() => guide.setPage('lessons')}>All Tutorials</Button>
          <span className="sheet__spacer" />
          <Button onClick={() => close(guide)}>Close</Button>
        </>
      }
    >
      <ul className="tutorial-saved">
        {guide.savedPractice.map((row) => (
          <li key={row.id}>
            <strong>{row.title}</strong>
            <p>
              {row.lessons.length ? row.lessons.join(' · ') : 'Earlier practice'}
              {row.createdAt ? ` · ${new Date(row.createdAt).toLocaleDateString()}` : ''}
            </p>
            <Button size="small" disabled={guide.busy} onClick={() => void guide.openSavedPractice(row)}>
              Open Practice
            </Button>
            {row.session ? (
              <Button size="small" disabled={guide.busy || guide.isOpenPractice(row.session)} onClick={() => void guide.trashPractice(row.session!)}>
                {moveToTrash}
              </Button>
            ) : null}
          </li>
        ))}
      </ul>
      <Button size="small" disabled={guide.busy} onClick={() => void guide.browsePractice()}>
        Browse Earlier Practice
      </Button>
      <ErrorLine text={guide.error} />
    </Sheet>
  );
}

function KeepOrResetPage({ guide, title, setTitle }: { guide: CatalogueGuide; title: string; setTitle: (t: string) => void }) {
  const keep = guide.page === 'keep';
  // Kept once: the sheet offers the copy, not a second one.
  const kept = keep && guide.keptCopy !== null;
  const back = () => {
    if (!guide.busy) guide.setPage('lessons');
  };
  const act = async () => {
    if (keep) await guide.keepPractice(title);
    else if (await guide.reset()) guide.setPage('lessons');
  };
  return (
    <Sheet
      title={keep ? 'Keep as a Play' : 'Reset Tutorial Progress'}
      width={440}
      onClose={back}
      footer={
        <>
          <span className="sheet__spacer" />
          <Button disabled={guide.busy} onClick={back}>
            {kept ? 'Done' : 'Cancel'}
          </Button>
          {kept ? null : (
            <Button treatment="primary" disabled={guide.busy || (keep && title.trim() === '')} onClick={() => void act()}>
              {guide.busy ? 'Saving…' : keep ? 'Keep Copy' : 'Reset Progress'}
            </Button>
          )}
        </>
      }
    >
      {keep ? (
        <>
          <p>Keep a complete copy of the practice play in your Plays folder. The practice stays here, and no play is ever replaced.</p>
          <label>
            Play title
            <input autoFocus value={title} disabled={guide.busy || kept} onChange={(e) => setTitle(e.target.value)} />
          </label>
          {guide.keptCopy ? (
            <>
              <p role="status">“{guide.keptCopy.dir}” is saved in your Plays folder. The original practice is kept.</p>
              <Button disabled={guide.busy} onClick={() => void guide.openCopy()}>
                Open Copy
              </Button>
            </>
          ) : null}
        </>
      ) : (
        <p>Clear lesson checkmarks and saved steps. Every practice play and a copy of the previous progress are kept. The welcome invitation stays dismissed.</p>
      )}
      <ErrorLine text={guide.error} />
    </Sheet>
  );
}

export function Catalogue({ guide, practicing }: { guide: CatalogueGuide; practicing: boolean }) {
  // Kept for as long as the shell lives, so they survive closing and reopening the sheet.
  const [expanded, setExpanded] = useState<string | null>(null);
  const [title, setTitle] = useState('My Practice');
  if (!guide.open) return null;
  if (guide.page === 'saved') return <SavedPage guide={guide} />;
  if (guide.page === 'keep' || guide.page === 'reset') return <KeepOrResetPage guide={guide} title={title} setTitle={setTitle} />;
  return <LessonsPage guide={guide} practicing={practicing} expanded={expanded} setExpanded={setExpanded} />;
}

/** What the invitation reads of the controller: whether it may show, and its three answers. */
export interface InvitationGuide {
  invitation: boolean;
  invitationPainted(): void;
  acceptInvitation(all?: boolean): Promise<boolean> | void;
  dismissInvitation(): void;
}

/**
 * The one-time invitation on the Plays screen. It counts as seen only once it has really been
 * painted in a visible, focused window with no layer over it: two frames after such a moment.
 */
export function TutorialInvitation({ guide }: { guide: InvitationGuide }) {
  const section = useRef<HTMLElement>(null);
  const latest = useRef(guide);
  latest.current = guide;
  const showing = guide.invitation;
  useEffect(() => {
    if (!showing) return;
    let frame = 0;
    const check = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => {
          const box = section.current?.getBoundingClientRect();
          if (box && box.width > 0 && box.height > 0 && document.visibilityState === 'visible' && document.hasFocus() && !anyLayerOpen())
            latest.current.invitationPainted();
        });
      });
    };
    check();
    window.addEventListener('focus', check);
    document.addEventListener('visibilitychange', check);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('focus', check);
      document.removeEventListener('visibilitychange', check);
    };
  }, [showing]);
  if (!showing) return null;
  return (
    <section ref={section} className="tutorial-invitation" aria-labelledby="tutorial-invitation-title">
      <h2 id="tutorial-invitation-title">Try a short guided start</h2>
      <p>Write a few lines in a practice play. The guide shows you where, one step at a time.</p>
      <div className="tutorial-actions">
        <Button treatment="primary" onClick={() => void guide.acceptInvitation()}>
          Try the Tutorial
        </Button>
        <Button onClick={() => void guide.acceptInvitation(true)}>See All Tutorials</Button>
        <Button treatment="borderless" onClick={() => guide.dismissInvitation()}>
          Skip for Now
        </Button>
      </div>
      <p>You can return anytime from Help & Tutorials.</p>
    </section>
  );
}
