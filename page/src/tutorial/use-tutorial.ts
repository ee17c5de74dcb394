// The lesson runner: one practice play for the whole course, one step at a time, each step read
// from the play itself. It decides the cue, lights the line to type on, notices a result and
// moves on after a short pause without taking the keyboard, and keeps the progress file in step.
// Outside practice it watches nothing, so the writer's own plays pay nothing for it.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import type { EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { fromEditorDoc } from '../editor-model/bridge';
import { scrollPosIntoView } from '../editor/scenes';
import { useSurfaceValue } from '../editor/surface/editor-state';
import type { Doc } from '../fountain';
import { parseTags, split } from '../materials';
import { announce } from '../ui/announce/announce';
import { anyLayerOpen } from '../ui/layers/layer-stack';
import type { KeyStyle } from '../ui/keys/chords';
import { flatten, titleOf, type BinderItem } from '../workspace/binder-tree';
import type { SceneCard } from '../workspace/scene-cards';
import type { CataloguePage } from './Catalogue';
import { coach, measure, readScript, spoken, type Baseline, type Cue, type Facts, type Fix, type UiFacts, type View } from './coach';
import { resumePoint as resumeOf, savedPractice as savedRows, type ResumePoint, type SavedPractice } from './course';
import { HELP_EVENT } from './events';
import { useExportFacts, type ExportFacts } from './export-facts';
import type { Lit } from './ghost';
import { COURSE_SEED, lessonById, nextLesson, type Lesson, type Step, type Task } from './lessons';
import { activate, rememberOutcome, sameAttempt, type Attempt, type Course, type Outcome, type TutorialState } from './model';
import { ProgressStore, type ProgressHost } from './progress-store';
import * as steps from './steps';
import { useUiFacts } from './ui-facts';

export const ENTERED_DONE = "You've done this step. Choose Next — or do it again.";
export const GATED = 'Your practice needs attention before this step can go on. The message in the window says what to do.';
export const NEEDS_ATTENTION = 'The current writing needs attention before practice can open.';
export const NEEDS_ATTENTION_NEW = 'The current writing needs attention before a new practice play can open.';
export const NEEDS_ATTENTION_SAVED = 'The current writing needs attention before saved practice can open.';
export const STOP_WHILE_OPENING = 'Practice is still opening. Stop again when it is ready.';
export const STOP_REFUSED = 'Resolve the save warning before returning to your play. Practice is still open.';
export const COPY_NOT_OPENED = 'The copy could not be opened. It remains in your Plays folder.';
export const FINISHED_NEXT = 'Lesson finished. The next lesson picks up in this same play.';
export const FINISHED_LAST = 'Lesson finished. Your practice play keeps everything.';
export const SHOWN = "That's how it's done. Choose Next when you're ready.";
export const RESET_SAID = 'Tutorial progress reset. All earlier practice has been kept.';
export const KEPT_SAID = 'A copy is saved in your Plays folder. The original practice is kept.';
export const PRACTICE_TITLE = 'Practice Play';
const WAIT_MS = 15_000;
const SETTLE_MS = 500;
const OFFER_MS = 500;

// The ghost draws on the editor, whose code comes after the first screens: it is fetched by the
// first practice with an editor, and nothing is lit before it is here.
let ghostCode: typeof import('./ghost') | null = null;
const NO_LIT: Lit = Object.freeze({ line: null, ghost: null });

const TYPING: ReadonlySet<string> = new Set(['speaker', 'line', 'speaker-two', 'reply']);
const VIEW_STEPS: ReadonlySet<string> = new Set(['board', 'outline', 'cast']);

/** What the controller reads and asks of the workspace; the shell's record has all of it. */
/** The workspace's practice mode, as the workspace offers it; absent where practice is not offered. */
export interface PracticeControls {
  /** In the guided tutorials' practice folder. */
  readonly practicing?: boolean;
  /** Practising, a practice play's source known, and a Plays folder to return to. */
  readonly canKeepPractice?: boolean;
  isPractice?(playId: string | null): boolean;
  /** Opens the practice root and its play, new or resumed; none when the writing in front would not let go. */
  startPractice?(title: string, script: string, resumeDir?: string, session?: string): Promise<{ id: string; dir: string; session?: string } | null>;
  stopPractice?(): Promise<boolean>;
  keepPractice?(title: string): Promise<{ dir: string; base: string }>;
  openPracticeCopy?(copy: { dir: string; base: string }): Promise<boolean>;
  browsePractice?(): Promise<boolean>;
}

export interface TutorialWorkspace extends steps.StepWorkspace, PracticeControls {
  mode: 'picker' | 'workspace';
  booted: boolean;
  vaultRoot: string | null;
  playId: string | null;
  playSettled: boolean;
  status: string;
  gate: boolean;
  editable: boolean;
  readOnly: boolean;
  recoveryOffer: unknown;
  binder: BinderItem[];
  cards: SceneCard[];
  lookingBelow: boolean;
  playsFolderHint: unknown;
  openMaterials: ReadonlyMap<string, { content: string }>;
  sheets: steps.StepWorkspace['sheets'] & { hasGate(id: string): boolean };
  outlineNotes: { readonly outlineGate: unknown };
  selectItem(item: BinderItem): Promise<void>;
}

/** What the shell gives: the panes, the sheets, and where the keyboard belongs. */
export interface TutorialControls {
  show(s: steps.Shown): void;
  view: View;
  revealBinder(): void;
  openExport(): void;
  closeDialogs(): void;
  writing(): HTMLElement | null;
  welcomeReady: boolean;
  material: { item: BinderItem; content: string } | null;
  formats(): readonly { id: string }[];
  settingsLoaded: boolean;
  /** Words kept from before a stop are on offer. */
  keptWords?: boolean;
}

export interface TutorialServices {
  progress: ProgressHost;
  sessions(): Promise<string[]>;
  trash(session: string): Promise<void>;
  keyStyle: KeyStyle;
  onMacWords: boolean;
  /** What a move to the trash says after "moved to": "Trash", or "the Recycle Bin" on Windows. */
  trashName?: string;
}

export interface Tutorial {
  attempt: Attempt | null;
  lesson: Lesson | null;
  step: Step | null;
  index: number;
  cue: Cue | null;
  finished: boolean;
  inPractice: boolean;
  enteredDone: boolean;
  waitsForNext: boolean;
  stepKey: string | null;
  live: boolean;
  gated: boolean;
  ui: UiFacts;
  leaving: boolean;
  busy: boolean;
  error: string | null;
  cardFocus: { to: 'card' | 'finished'; n: number; from: Element | null } | null;
  next: Lesson | null;
  start(lesson: Lesson, index?: number, resume?: Attempt | null): Promise<boolean>;
  startOver(): Promise<boolean>;
  resumePoint(): ResumePoint | null;
  advance(chosen: boolean): void;
  jump(index: number): void;
  skip(): void;
  demonstrate(): void;
  fix(fix: Fix): void;
  goThere(): void;
  stop(): Promise<boolean>;
  cancelDemo(): void;
  dismiss(): void;
  open: boolean;
  setOpen(open: boolean, page?: CataloguePage): void;
  page: CataloguePage;
  setPage(page: CataloguePage): void;
  state: TutorialState;
  ready: boolean;
  progressError: string | null;
  invitation: boolean;
  invitationPainted(): void;
  dismissInvitation(): void;
  acceptInvitation(all?: boolean): Promise<boolean>;
  setMoreHelp(on: boolean): void;
  reloadProgress(): Promise<boolean>;
  reset(): Promise<boolean>;
  savedPractice: SavedPractice[];
  openSavedPractice(row: SavedPractice): Promise<boolean>;
  trashPractice(session: string): Promise<boolean>;
  browsePractice(): Promise<boolean>;
  keepPractice(title: string): Promise<boolean>;
  keptCopy: { dir: string; base: string } | null;
  openCopy(): Promise<boolean>;
  canKeepPractice: boolean;
  isOpenPractice(session: string): boolean;
}

interface Cell {
  key: string;
  value: Baseline;
  enteredDone: boolean;
  next: Baseline | null;
}

type FocusAfter = 'script' | 'card' | 'finished' | null;

const textOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const EMPTY_DOC: Doc = { type: 'doc', content: [] };

/** The attempt in `state` replaced by `next`, or appended when it has none. */
function withAttempt(state: TutorialState, next: Attempt): TutorialState {
  const at = state.attempts.findIndex((a) => sameAttempt(a, next));
  if (at < 0) return { ...state, attempts: [...state.attempts, next] };
  const attempts = [...state.attempts];
  attempts[at] = next;
  return { ...state, attempts };
}

const pauseAll = (s: TutorialState): TutorialState => ({ ...s, attempts: s.attempts.map((a) => (a.status === 'active' ? { ...a, status: 'paused' } : a)) });

function sceneCount(doc: Doc): number {
  const scenes = doc.content.filter((b) => b.type === 'scene').length;
  return scenes > 0 ? scenes : doc.content.filter((b) => b.type === 'sceneHeading').length;
}

/** The script's facts as the coach reads them, from the editor's state. */
export function scriptFactsOf(state: EditorState | null): { facts: ReturnType<typeof readScript>; doc: Doc } {
  if (!state) return { facts: readScript(EMPTY_DOC), doc: EMPTY_DOC };
  const doc = fromEditorDoc(state.doc);
  const sel = state.selection;
  const caret = sel.$head.depth >= 1 ? sel.$head.index(0) : null;
  const selected = sel.empty ? null : sel.$from.depth >= 1 ? sel.$from.node(1).type.name : null;
  return { facts: readScript(doc, caret, selected, (state.storedMarks?.length ?? 0) > 0), doc };
}

function readFacts(ws: TutorialWorkspace, controls: TutorialControls, script: ReturnType<typeof readScript>, exp: ExportFacts, ui: UiFacts): Facts {
  const cards = [...ws.cards]
    .sort((a, b) => a.anchor.ordinal - b.anchor.ordinal)
    .map((c) => ({ id: c.id, heading: c.heading, synopsis: c.synopsis ?? '' }));
  const front = ws.frontMatter;
  const m = controls.material;
  let material: Facts['material'] = null;
  if (m && m.item.type === 'document') {
    const parts = split(m.content);
    material = { id: m.item.id, name: titleOf(m.item), text: parts.body, tags: parseTags(parts.fields.tags) };
  }
  return {
    script,
    view: controls.view,
    saved: ws.status === 'saved' || ws.status === 'idle',
    unsaved: ws.status === 'unsaved' || ws.status === 'conflict',
    format: ws.format.id,
    cards,
    front: {
      charactersPage: front?.charactersPage ?? '',
      characters: (front?.characters ?? []).map((c) => c.name),
      openingNotes: front?.openingNotes ?? '',
    },
    documents: documentsOf(ws.binder),
    material,
    export: exp,
    ui,
  };
}

const documentsOf = (binder: readonly BinderItem[]) => flatten(binder as BinderItem[]).filter((i) => i.type === 'document').map((i) => i.id);

const areaSurface = (step: Step): steps.Shown =>
  step.area === 'corkboard' ? { kind: 'corkboard' } : step.area === 'outliner' ? { kind: 'outliner' } : step.area === 'cast' ? { kind: 'cast' } : { kind: 'script' };

export function useTutorial(ws: TutorialWorkspace, controls: TutorialControls, editor: EditorView | null, services: TutorialServices): Tutorial {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const store = useMemo(() => new ProgressStore(services.progress, () => rerender()), [services.progress]);
  const state = store.state;
  const [active, setActive] = useState<{ id: string; lesson: string } | null>(null);
  const [busy, setBusyState] = useState(false);
  const busyRef = useRef(false);
  const [leaving, setLeaving] = useState(false);
  const [entry, setEntry] = useState(0);
  const [shown, setShown] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [focusAfter, setFocusAfter] = useState<FocusAfter>(null);
  const [cardFocus, setCardFocus] = useState<Tutorial['cardFocus']>(null);
  const [sessions, setSessions] = useState<string[]>([]);
  const [invitationShown, setInvitationShown] = useState(false);
  const [keptCopy, setKeptCopy] = useState<{ dir: string; base: string } | null>(null);
  const [open, setOpenState] = useState(false);
  const [page, setPage] = useState<CataloguePage>('lessons');
  const cell = useRef<Cell | null>(null);
  const carry = useRef<Baseline | null>(null);
  const cancel = useRef(0);

  // Cells the timers and callbacks read, so none reads a value from an older render.
  const wsRef = useRef(ws);
  wsRef.current = ws;
  const controlsRef = useRef(controls);
  controlsRef.current = controls;
  const editorRef = useRef(editor);
  editorRef.current = editor;
  const activeRef = useRef(active);
  activeRef.current = active;
  const openRef = useRef(open);
  openRef.current = open;

  // Watched only in practice: every transaction renders again, so facts and cue are read afresh.
  const practicing = ws.practicing === true;
  const editorState = useSurfaceValue<EditorState | null>(practicing ? editor : null, (s) => s, null);

  const attempt = active ? (state.attempts.find((a) => sameAttempt(a, active)) ?? null) : null;
  const lesson = attempt ? lessonById(attempt.lesson) : null;
  const index = lesson && attempt ? Math.max(0, lesson.steps.findIndex((s) => s.id === attempt.step)) : 0;
  const step = lesson ? (lesson.steps[index] ?? null) : null;
  const inPractice = !!attempt && !!ws.isPractice?.(attempt.id);
  const finished = attempt?.status === 'finished';
  const ui = useUiFacts(inPractice && !finished);
  const exp = useExportFacts();
  const lessonOn = inPractice && !finished && !!step;
  const materialGates = [...ws.openMaterials.keys()].filter((id) => ws.sheets.hasGate(id));
  const gated = ws.gate || materialGates.length > 0 || ws.readOnly || !!ws.recoveryOffer || !!ws.outlineNotes.outlineGate;
  const { facts: script, doc: scriptDoc } = useMemo(() => scriptFactsOf(lessonOn ? editorState : null), [lessonOn, editorState]);
  const settled = lessonOn && !!editor && ws.editable && ws.cards.length === sceneCount(scriptDoc);
  const live = lessonOn && !busy && !!editor && ws.editable;
  const stepKey = live ? [attempt!.id, lesson!.id, step!.id, entry].join('|') : null;
  const stepKeyRef = useRef(stepKey);
  stepKeyRef.current = stepKey;

  let cue: Cue | null = null;
  let enteredDone = false;
  if (lessonOn && stepKey !== null) {
    const facts = readFacts(ws, controls, script, exp, ui);
    if (cell.current?.key !== stepKey && (settled || carry.current)) {
      const from = carry.current;
      const value = from ?? measure(facts);
      const outcome = attempt!.outcomes[step!.id];
      const already = coach(step!.id, facts, value).tone === 'done';
      cell.current = { key: stepKey, value, enteredDone: (!from && (outcome === 'tried' || outcome === 'demonstrated')) || already, next: null };
      carry.current = null;
    }
    const c = cell.current;
    if (c && c.key === stepKey) {
      let said = coach(step!.id, facts, c.value);
      if (said.tone === 'done') c.next ??= measure(facts);
      else c.next = null;
      if (c.enteredDone && said.tone !== 'done') said = { tone: 'done', say: [ENTERED_DONE], target: said.target, ...(said.ghost ? { ghost: said.ghost } : {}) };
      cue = said;
      enteredDone = c.enteredDone;
    }
  }
  if (lessonOn && !busy && gated) cue = { tone: 'fix', say: [GATED], target: { kind: 'none' } };
  const waitsForNext = cue?.tone === 'done' && !gated && (!!step?.look || enteredDone || (stepKey !== null && shown === stepKey));
  const latestCue = useRef(cue);
  latestCue.current = cue;

  // ---- progress

  useEffect(() => {
    let gone = false;
    void store.load().then(() => {
      if (gone) return;
    });
    void services
      .sessions()
      .then((s) => !gone && setSessions(s))
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, [store, services]);

  const checkpoint = useCallback((edit: (s: TutorialState) => TutorialState) => store.checkpoint(edit), [store]);
  const refreshSessions = useCallback(() => {
    services
      .sessions()
      .then(setSessions)
      .catch((e) => setError(textOf(e)));
  }, [services]);

  // ---- one action at a time

  const setBusy = (on: boolean) => {
    busyRef.current = on;
    setBusyState(on);
  };
  const run = useCallback(async (action: () => Promise<void> | void): Promise<boolean> => {
    if (busyRef.current) return false;
    setBusy(true);
    setError(null);
    try {
      await action();
      return true;
    } catch (e) {
      setError(textOf(e));
      return false;
    } finally {
      setBusy(false);
    }
  }, []);

  const until = useCallback(
    (test: () => boolean, ms = WAIT_MS) =>
      new Promise<void>((resolve, reject) => {
        const end = Date.now() + ms;
        const tick = () => {
          let ok: boolean;
          try {
            ok = test();
          } catch {
            ok = false;
          }
          if (ok) return resolve();
          if (Date.now() > end) return reject(steps.STILL_OPENING);
          // By the clock, not by frames: a busy machine draws fewer of them.
          let went = false;
          const go = () => {
            if (went) return;
            went = true;
            cancelAnimationFrame(frame);
            clearTimeout(timer);
            tick();
          };
          const frame = requestAnimationFrame(go);
          const timer = setTimeout(go, 50);
        };
        tick();
      }),
    [],
  );

  const attemptNow = (): Attempt | null => {
    const a = activeRef.current;
    return a ? (store.state.attempts.find((x) => sameAttempt(x, a)) ?? null) : null;
  };
  const practiceOpen = (id: string | null | undefined) => !!id && !!wsRef.current.isPractice?.(id);

  // ---- the step port

  const openDocument = useCallback(async () => {
    const docs = () => flatten(wsRef.current.binder).filter((i) => i.type === 'document');
    let item = docs().at(-1);
    if (!item) {
      const had = docs().length;
      await wsRef.current.createMaterial(null, 'document', 'Untitled');
      await until(() => docs().length > had);
      if (!practiceOpen(activeRef.current?.id)) throw steps.NOT_OPEN;
      item = docs().at(-1)!;
    }
    const id = item.id;
    controlsRef.current.revealBinder();
    await wsRef.current.selectItem(item);
    controlsRef.current.show({ kind: 'material', id });
    await until(() => controlsRef.current.material?.item.id === id);
  }, [until]);

  const port: steps.StepPort = useMemo(
    () => ({
      ws: () => wsRef.current,
      view: () => editorRef.current,
      inPractice: () => practiceOpen(activeRef.current?.id),
      show: (s) => controlsRef.current.show(s),
      revealBinder: () => controlsRef.current.revealBinder(),
      openExport: () => controlsRef.current.openExport(),
      closeDialogs: () => controlsRef.current.closeDialogs(),
      material: () => {
        const m = controlsRef.current.material;
        return m && m.item.type === 'document' ? { id: m.item.id, content: m.content } : null;
      },
      documents: () => documentsOf(wsRef.current.binder),
      openDocument,
      formats: () => controlsRef.current.formats(),
      until: (test) => until(test),
    }),
    [openDocument, until],
  );

  // ---- entering, starting and moving

  const enter = useCallback(
    async (l: Lesson, position: number, resuming: boolean) => {
      const s = l.steps[position]!;
      setShown(null);
      carry.current = null;
      setEntry((n) => n + 1);
      if (resuming) {
        if (VIEW_STEPS.has(s.id)) {
          // Its action is choosing the view: it stays where it is.
        } else if (s.area === 'export') await steps.setup(port, l, s);
        else if (s.area === 'document') await openDocument();
        else controlsRef.current.show(areaSurface(s));
      } else await steps.setup(port, l, s);
      setFocusAfter(TYPING.has(s.id) ? 'script' : 'card');
    },
    [port, openDocument],
  );

  const ensurePlay = useCallback(
    async (wanted: Course | null): Promise<Course> => {
      const target = wanted ?? store.state.course;
      if (target && practiceOpen(target.id)) return target;
      const w = wsRef.current;
      controlsRef.current.closeDialogs();
      const opened = target
        ? await w.startPractice?.(PRACTICE_TITLE, '', target.dir, target.session)
        : await w.startPractice?.(PRACTICE_TITLE, COURSE_SEED);
      if (!opened) throw NEEDS_ATTENTION;
      // Open, not necessarily editable: a practice another version wrote waits behind its gate.
      await until(() => wsRef.current.playId === opened.id && (wsRef.current.openScriptKey ?? '').startsWith(`${opened.id}:`) && editorRef.current !== null);
      setKeptCopy(null);
      refreshSessions();
      return { id: opened.id, dir: opened.dir, ...(opened.session ? { session: opened.session } : {}) };
    },
    [store, until, refreshSessions],
  );

  const start = useCallback(
    (l: Lesson, position = 0, resume: Attempt | null = null) =>
      run(async () => {
        setInvitationShown(false);
        const course = await ensurePlay(resume ? { id: resume.id, dir: resume.dir, ...(resume.session ? { session: resume.session } : {}) } : null);
        if (!practiceOpen(course.id)) throw steps.NOT_OPEN;
        setOpenState(false);
        const s = l.steps[position] ?? l.steps[0]!;
        const same = resume !== null && resume.id === course.id;
        const attempt: Attempt = same
          ? { ...resume!, status: 'active', step: s.id }
          : {
              id: course.id,
              dir: course.dir,
              ...(course.session ? { session: course.session } : {}),
              lesson: l.id,
              revision: l.revision,
              step: s.id,
              status: 'active',
              outcomes: {},
              createdAt: new Date().toISOString(),
            };
        checkpoint((st) => activate(st, attempt));
        setActive({ id: attempt.id, lesson: attempt.lesson });
        activeRef.current = { id: attempt.id, lesson: attempt.lesson };
        await enter(l, position, same && resume!.step === s.id);
      }),
    [run, ensurePlay, checkpoint, enter],
  );

  const finish = useCallback(
    (a: Attempt) => {
      checkpoint((st) => withAttempt(st, { ...a, status: 'finished' }));
      announce(nextLesson(a.lesson) ? FINISHED_NEXT : FINISHED_LAST);
    },
    [checkpoint],
  );

  const advance = useCallback(
    (chosen: boolean) => {
      const a = attemptNow();
      const l = a ? lessonById(a.lesson) : null;
      if (!a || !l || busyRef.current) return;
      const at = Math.max(0, l.steps.findIndex((s) => s.id === a.step));
      const s = l.steps[at];
      if (!s) return;
      const key = stepKeyRef.current;
      const outcome: Outcome = key !== null && shownRef.current === key ? 'demonstrated' : 'tried';
      const updated = rememberOutcome(a, s.id, outcome);
      if (at === l.steps.length - 1) {
        if (s.area === 'export') controlsRef.current.closeDialogs();
        finish(updated);
        if (chosen) setFocusAfter('finished');
        return;
      }
      carry.current = cell.current?.key === key ? (cell.current?.next ?? null) : null;
      setShown(null);
      const next = l.steps[at + 1]!;
      checkpoint((st) => withAttempt(st, { ...updated, step: next.id }));
      if (chosen) setFocusAfter(TYPING.has(next.id) ? 'script' : 'card');
    },
    [checkpoint, finish],
  );
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const jump = useCallback(
    (position: number) =>
      void run(async () => {
        const a = attemptNow();
        const l = a ? lessonById(a.lesson) : null;
        const s = l?.steps[position];
        if (!a || !l || !s) return;
        checkpoint((st) => withAttempt(st, { ...a, step: s.id, status: 'active' }));
        await enter(l, position, false);
      }),
    [run, checkpoint, enter],
  );

  const skip = useCallback(
    () =>
      void run(async () => {
        const a = attemptNow();
        const l = a ? lessonById(a.lesson) : null;
        if (!a || !l) return;
        const at = Math.max(0, l.steps.findIndex((s) => s.id === a.step));
        const s = l.steps[at]!;
        const updated = rememberOutcome(a, s.id, 'skipped');
        if (s.carries) await steps.perform(port, s.id as Task);
        if (at === l.steps.length - 1) {
          finish(updated);
          setFocusAfter('finished');
          return;
        }
        checkpoint((st) => withAttempt(st, { ...updated, step: l.steps[at + 1]!.id }));
        await enter(l, at + 1, false);
      }),
    [run, port, finish, checkpoint, enter],
  );

  const demonstrate = useCallback(
    () =>
      void run(async () => {
        const a = attemptNow();
        const l = a ? lessonById(a.lesson) : null;
        const s = l?.steps.find((x) => x.id === a?.step);
        if (!a || !l || !s) return;
        const token = ++cancel.current;
        const keyBefore = stepKeyRef.current;
        await steps.perform(port, s.id);
        if (cancel.current !== token) return;
        // The key the step will carry once this action ends; the entry has not moved.
        setShown(keyBefore ?? [a.id, l.id, s.id, entryRef.current].join('|'));
        setFocusAfter('card');
        announce(SHOWN);
      }),
    [run, port],
  );
  const entryRef = useRef(entry);
  entryRef.current = entry;

  const fix = useCallback(
    (f: Fix) =>
      void run(() => {
        steps.fix(port, f);
        setFocusAfter('script');
      }),
    [run, port],
  );

  const goThere = useCallback(() => {
    const a = attemptNow();
    const l = a ? lessonById(a.lesson) : null;
    const s = l?.steps.find((x) => x.id === a?.step);
    if (!s) return;
    if (s.area === 'export') {
      controlsRef.current.show({ kind: 'script' });
      if (!steps.exportOpen()) controlsRef.current.openExport();
    } else if (s.area === 'document') void run(openDocument);
    else controlsRef.current.show(areaSurface(s));
  }, [run, openDocument]);

  // Keep as a Play opens fresh each time: a copy kept before is not offered as this one.
  const choosePage = useCallback((p: CataloguePage) => {
    if (p === 'keep') setKeptCopy(null);
    setPage(p);
  }, []);

  const setOpen = useCallback((on: boolean, p: CataloguePage = 'lessons') => {
    choosePage(p);
    setOpenState(on);
    setError(null);
    if (on) refreshSessions();
  }, [refreshSessions, choosePage]);

  const stop = useCallback(async (): Promise<boolean> => {
    const from = document.activeElement;
    cancel.current++;
    controlsRef.current.closeDialogs();
    if (busyRef.current) {
      try {
        await until(() => !busyRef.current);
      } catch {
        setError(STOP_WHILE_OPENING);
        return false;
      }
    }
    setLeaving(true);
    let stopped: boolean;
    try {
      stopped = await run(async () => {
        checkpoint(pauseAll);
        const view = editorRef.current;
        if (view && ghostCode && ghostCode.ghostKey.getState(view.state) !== undefined) ghostCode.showGhost(view, NO_LIT);
        if (!(await wsRef.current.stopPractice?.())) throw STOP_REFUSED;
        setActive(null);
        activeRef.current = null;
        setOpenState(false);
      });
    } finally {
      setLeaving(false);
    }
    if (!stopped) return false;
    try {
      await until(() => {
        const w = wsRef.current;
        return !busyRef.current && !w.practicing && (w.mode !== 'workspace' || w.playSettled) && controlsRef.current.writing() !== null;
      });
    } catch {
      return true;
    }
    const to = controlsRef.current.writing();
    const now = document.activeElement;
    const inField =
      now instanceof HTMLElement && now.isConnected && now !== from && (now.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(now.tagName));
    if (!to || inField) return true;
    const view = editorRef.current;
    if (view && to === view.dom) view.focus();
    else to.focus({ preventScroll: true });
    return true;
  }, [run, until, checkpoint]);

  const dismiss = useCallback(() => {
    setActive(null);
    activeRef.current = null;
    controlsRef.current.writing()?.focus();
  }, []);

  const resumePoint = useCallback(() => resumeOf(store.state), [store]);

  const startOver = useCallback(
    () =>
      run(async () => {
        checkpoint(pauseAll);
        controlsRef.current.closeDialogs();
        const opened = await wsRef.current.startPractice?.(PRACTICE_TITLE, COURSE_SEED);
        if (!opened) throw NEEDS_ATTENTION_NEW;
        await until(() => wsRef.current.playId === opened.id && editorRef.current !== null && wsRef.current.editable);
        setOpenState(false);
        const l = lessonById('first-exchange')!;
        const attempt: Attempt = {
          id: opened.id,
          dir: opened.dir,
          ...(opened.session ? { session: opened.session } : {}),
          lesson: l.id,
          revision: l.revision,
          step: l.steps[0]!.id,
          status: 'active',
          outcomes: {},
          createdAt: new Date().toISOString(),
        };
        checkpoint((st) => activate(st, attempt));
        setActive({ id: attempt.id, lesson: l.id });
        activeRef.current = { id: attempt.id, lesson: l.id };
        setKeptCopy(null);
        refreshSessions();
        await enter(l, 0, false);
      }),
    [run, checkpoint, until, refreshSessions, enter],
  );

  // ---- recording, moving on, leaving

  const tone = cue?.tone ?? null;
  useEffect(() => {
    if (tone !== 'done' || stepKey === null || gated || enteredDone || !step) return;
    const a = attemptNow();
    if (!a) return;
    const outcome: Outcome = shown === stepKey ? 'demonstrated' : 'tried';
    const had = a.outcomes[step.id];
    if (had === 'tried' || had === outcome) return;
    checkpoint((st) => withAttempt(st, rememberOutcome(a, step.id, outcome)));
  }, [tone, stepKey, shown, gated]);

  const saved = ws.status === 'saved' || ws.status === 'idle';
  const sheetFree = ui.sheet === null || (ui.sheet === 'export' && step?.area === 'export');
  const idleDoc = step?.idle ? editorState?.doc : null;
  useEffect(() => {
    if (tone !== 'done' || waitsForNext || gated || open || !saved || !sheetFree || stepKey === null || !step) return;
    const timer = setTimeout(() => advance(false), step.settle ?? SETTLE_MS);
    return () => clearTimeout(timer);
  }, [tone, waitsForNext, gated, open, saved, sheetFree, stepKey, idleDoc, advance]);

  // Another play opened while a lesson ran pauses it at its step; practice ending clears it.
  useEffect(() => {
    if (busyRef.current || !active) return;
    const a = attemptNow();
    if (!ws.practicing) {
      if (a?.status === 'active' && !leaving) checkpoint((st) => withAttempt(st, { ...a, status: 'paused' }));
      setActive(null);
      return;
    }
    if (a && a.status === 'active' && !practiceOpen(a.id) && ws.mode === 'workspace' && ws.playId !== null) {
      checkpoint((st) => withAttempt(st, { ...a, status: 'paused' }));
      setActive(null);
    }
  }, [ws.practicing, ws.playId, ws.mode, active, busy]);

  // Where the keyboard goes after a move the writer chose.
  useEffect(() => {
    if (focusAfter === null || busy) return;
    setFocusAfter(null);
    if (focusAfter === 'script') {
      requestAnimationFrame(() => {
        const view = editorRef.current;
        if (!view || view.isDestroyed) return;
        view.focus();
        scrollPosIntoView(view, view.state.selection.head, { centerIfHidden: true });
      });
    } else setCardFocus((c) => ({ to: focusAfter, n: (c?.n ?? 0) + 1, from: document.activeElement }));
  }, [focusAfter, busy]);

  // The line in view while a lesson runs: the page reflows under it as the play grows.
  useEffect(() => {
    if (!lessonOn || !editor || !editorState) return;
    const frame = requestAnimationFrame(() => {
      if (!editor.isDestroyed && editor.hasFocus()) scrollPosIntoView(editor, editor.state.selection.head, { centerIfHidden: true });
    });
    return () => cancelAnimationFrame(frame);
  }, [lessonOn, editor, editorState]);

  // The ghost plug-in lives on the editor while practising.
  const [ghostOn, setGhostOn] = useState<EditorView | null>(null);
  useEffect(() => {
    if (!practicing || !editor) return;
    let plugin: ReturnType<typeof import('./ghost').ghostPlugin> | null = null;
    let gone = false;
    void import('./ghost').then((code) => {
      ghostCode = code;
      if (gone || editor.isDestroyed) return;
      plugin = code.ghostPlugin(services.keyStyle);
      editor.updateState(editor.state.reconfigure({ plugins: [...editor.state.plugins, plugin] }));
      setGhostOn(editor);
    });
    return () => {
      gone = true;
      setGhostOn(null);
      if (editor.isDestroyed || !plugin) return;
      const mine = plugin;
      editor.updateState(editor.state.reconfigure({ plugins: editor.state.plugins.filter((p) => p !== mine) }));
    };
  }, [practicing, editor, services.keyStyle]);
  const litValue: Lit =
    cue && !open && ui.sheet === null && (cue.target.kind === 'line' || cue.ghost || cue.line !== undefined)
      ? { line: cue.target.kind === 'line' ? cue.target.index : (cue.line ?? null), ghost: cue.tone === 'done' ? null : (cue.ghost ?? null) }
      : NO_LIT;
  const litText = JSON.stringify(litValue);
  useEffect(() => {
    if (ghostOn && ghostCode && !ghostOn.isDestroyed && ghostCode.ghostKey.getState(ghostOn.state) !== undefined) ghostCode.showGhost(ghostOn, JSON.parse(litText) as Lit);
  }, [ghostOn, litText]);

  // Said once per step; changed words within a step after a short pause.
  const cueWords = cue ? spoken(cue.say) : '';
  const saidKey = useRef<string | null>(null);
  useEffect(() => {
    if (stepKey === null || !lesson || !step || !cue) return;
    if (saidKey.current !== stepKey) {
      saidKey.current = stepKey;
      announce(`${lesson.title}, step ${index + 1} of ${lesson.steps.length}: ${step.title}. ${cueWords}`);
      return;
    }
    const timer = setTimeout(() => announce(cueWords), 400);
    return () => clearTimeout(timer);
  }, [stepKey, cueWords]);

  // ---- Help & Tutorials, the invitation, saved practice

  useEffect(() => {
    const onHelp = () => setOpen(true, 'lessons');
    window.addEventListener(HELP_EVENT, onHelp);
    return () => window.removeEventListener(HELP_EVENT, onHelp);
  }, [setOpen]);

  const ready = store.ready && ws.booted;
  const mayInvite =
    controls.settingsLoaded &&
    store.ready &&
    ws.booted &&
    ws.mode === 'picker' &&
    ws.vaultRoot !== null &&
    !ws.practicing &&
    !ws.lookingBelow &&
    !ws.playsFolderHint &&
    !controls.keptWords &&
    controls.welcomeReady &&
    !open &&
    !busy &&
    store.progressError === null;
  const wantsInvite = mayInvite && state.invitation === 'new';
  // Hidden whenever it may not show; once painted and seen it stays until answered.
  useEffect(() => {
    if (!mayInvite) setInvitationShown(false);
  }, [mayInvite]);
  useEffect(() => {
    if (!wantsInvite) return;
    let frame = 0;
    const offer = () => {
      cancelAnimationFrame(frame);
      if (document.visibilityState !== 'visible' || !document.hasFocus() || anyLayerOpen()) return;
      frame = requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => {
          if (document.visibilityState === 'visible' && document.hasFocus() && !anyLayerOpen()) setInvitationShown(true);
        });
      });
    };
    offer();
    const timer = setInterval(offer, OFFER_MS);
    window.addEventListener('focus', offer);
    document.addEventListener('visibilitychange', offer);
    return () => {
      cancelAnimationFrame(frame);
      clearInterval(timer);
      window.removeEventListener('focus', offer);
      document.removeEventListener('visibilitychange', offer);
    };
  }, [wantsInvite]);
  const invitation = mayInvite && invitationShown;
  const invitationRef = useRef(invitation);
  invitationRef.current = invitation;

  const invitationPainted = useCallback(() => {
    if (store.state.invitation === 'new' && invitationRef.current) checkpoint((st) => ({ ...st, invitation: 'seen' }));
  }, [store, checkpoint]);
  const dismissInvitation = useCallback(() => {
    setInvitationShown(false);
    checkpoint((st) => ({ ...st, invitation: 'dismissed' }));
  }, [checkpoint]);
  const acceptInvitation = useCallback(
    async (all = false) => {
      dismissInvitation();
      if (all) {
        setOpen(true, 'lessons');
        return true;
      }
      return start(lessonById('first-exchange')!);
    },
    [dismissInvitation, setOpen, start],
  );

  const setMoreHelp = useCallback(
    (on: boolean) => {
      if (!busyRef.current) checkpoint((st) => ({ ...st, moreHelp: on }));
    },
    [checkpoint],
  );

  const noLesson = () => {
    setActive(null);
    activeRef.current = null;
  };

  const reloadProgress = useCallback(
    () =>
      run(async () => {
        await store.reload();
        const a = activeRef.current;
        const still = a ? store.state.attempts.find((x) => sameAttempt(x, a)) : null;
        if (!still || still.status === 'archived') noLesson();
        refreshSessions();
      }),
    [run, store, refreshSessions],
  );

  const reset = useCallback(
    () =>
      run(async () => {
        await store.reset();
        noLesson();
        setInvitationShown(false);
        refreshSessions();
        announce(RESET_SAID);
      }),
    [run, store, refreshSessions],
  );

  const openSavedPractice = useCallback(
    (row: SavedPractice) =>
      run(async () => {
        controlsRef.current.closeDialogs();
        if (!practiceOpen(row.id)) {
          const opened = await wsRef.current.startPractice?.(PRACTICE_TITLE, '', row.dir, row.session);
          if (!opened) throw NEEDS_ATTENTION_SAVED;
        }
        setOpenState(false);
        const id = wsRef.current.playId;
        if (id !== null) checkpoint((st) => ({ ...st, course: { id, dir: row.dir, ...(row.session ? { session: row.session } : {}) } }));
        noLesson();
        setKeptCopy(null);
        controlsRef.current.show({ kind: 'script' });
      }),
    [run, checkpoint],
  );

  const trashPractice = useCallback(
    (session: string) =>
      run(async () => {
        await services.trash(session);
        checkpoint((st) => ({
          ...st,
          attempts: st.attempts.filter((a) => a.session !== session),
          course: st.course?.session === session ? null : st.course,
        }));
        refreshSessions();
        announce(`Practice moved to ${services.trashName ?? (services.onMacWords ? 'Trash' : 'the Recycle Bin')}.`);
      }),
    [run, services, checkpoint, refreshSessions],
  );

  const keepPractice = useCallback(
    (title: string) =>
      run(async () => {
        setKeptCopy(null);
        const kept = await wsRef.current.keepPractice?.(title);
        if (!kept) throw steps.NOT_OPEN;
        setKeptCopy(kept);
        announce(KEPT_SAID);
      }),
    [run],
  );

  const keptRef = useRef(keptCopy);
  keptRef.current = keptCopy;
  const openCopy = useCallback(
    () =>
      run(async () => {
        const copy = keptRef.current;
        if (!copy || !(await wsRef.current.openPracticeCopy?.(copy))) throw COPY_NOT_OPENED;
        checkpoint(pauseAll);
        noLesson();
        setOpenState(false);
        setKeptCopy(null);
      }),
    [run, checkpoint],
  );

  const browsePractice = useCallback(
    () =>
      run(async () => {
        controlsRef.current.closeDialogs();
        if (!(await wsRef.current.browsePractice?.())) throw NEEDS_ATTENTION_SAVED;
        setOpenState(false);
        noLesson();
        checkpoint(pauseAll);
      }),
    [run, checkpoint],
  );

  const isOpenPractice = useCallback((session: string) => !!wsRef.current.practicing && (wsRef.current.vaultRoot ?? '').endsWith(`/${session}`), []);

  return {
    attempt,
    lesson,
    step,
    index,
    cue,
    finished,
    inPractice,
    enteredDone,
    waitsForNext,
    stepKey,
    live,
    gated,
    ui,
    leaving,
    busy,
    error,
    cardFocus,
    next: lesson ? nextLesson(lesson.id) : null,
    start,
    startOver,
    resumePoint,
    advance,
    jump,
    skip,
    demonstrate,
    fix,
    goThere,
    stop,
    cancelDemo: () => void cancel.current++,
    dismiss,
    open,
    setOpen,
    page,
    setPage: choosePage,
    state,
    ready,
    progressError: store.progressError,
    invitation,
    invitationPainted,
    dismissInvitation,
    acceptInvitation,
    setMoreHelp,
    reloadProgress,
    reset,
    savedPractice: savedRows(state, sessions),
    openSavedPractice,
    trashPractice,
    browsePractice,
    keepPractice,
    keptCopy,
    openCopy,
    canKeepPractice: !!ws.canKeepPractice,
    isOpenPractice,
  };
}
