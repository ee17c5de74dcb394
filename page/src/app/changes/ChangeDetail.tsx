// The chosen entry drawn beside the list: its head, then a burst from outside or a sitting of
// the writer's, each read as a redline with its way back behind a question.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../../storage/error-text';
import { isDocumentPath, isScriptPath, type ChangesLook } from '../../review/look';
import type { LedgerEntry } from '../../review/ledger';
import {
  compareSides,
  dayLabel,
  endsNow,
  scenesSaid,
  sittingSides,
  summarize,
  timeLabel,
  wordsSaid,
  type HistoryDoc,
  type OutsideEntry,
  type SittingDoc,
  type SittingEntry,
  type Summary,
  type TimelineEntry,
  type VersionReader,
} from '../../review/timeline';
import { Button } from '../../ui/controls/Button';
import { Capsule } from '../../ui/controls/labels';
import { Alert } from '../../ui/sheet/Alert';
import { burstTime, changeTimes, reasonLabel, restoreQuestion, revertQuestion, titleOf } from './changes-logic';
import { ChangeSteps, WordStats } from './ChangeSteps';
import { useChangeStatus } from './change-status';
import { Comparison, type PageDrawer } from './redline-views';

export interface HistoryActions {
  /** The text as it stands, unsaved words included. */
  current: string;
  restore(name: string): Promise<boolean>;
}

export interface HistorySource {
  load(): Promise<HistoryDoc[]>;
  read(docId: string, name: string): Promise<string>;
  target(docId: string): HistoryActions | null;
  open(docId: string): void;
}

export interface DetailContext {
  docs: readonly HistoryDoc[];
  ledger: readonly LedgerEntry[];
  look: ChangesLook;
  now: number;
  scriptPage?: PageDrawer;
  documentPage?: PageDrawer;
  history?: HistorySource;
  reader: VersionReader | null;
  loadDiff(ids: string[]): Promise<{ before: string; after: string } | null>;
  canRevert(ids: string[]): Promise<boolean>;
  onRevert(ids: string[]): Promise<boolean>;
  inScript?: { ids: string[]; show(): void } | null;
  onRestored(): void;
}

export function DetailHead(props: { entry: TimelineEntry; isNew: boolean; now: number; onStep: (delta: number) => void; atTop: boolean; atBottom: boolean }) {
  const { entry, now } = props;
  const capsule = entry.kind === 'outside' ? 'Changed somewhere else' : entry.wrote ? 'You wrote' : 'Kept by Vorlandine';
  const when = entry.kind === 'outside' ? burstTime(entry) : spanOf(entry);
  return (
    <div className="change-head">
      <Capsule kind={entry.kind === 'outside' ? 'dashed' : undefined}>{capsule}</Capsule>
      {props.isNew && <span className="change-new">New</span>}
      <span className="change-head__when">{`${dayLabel(entry.kind === 'outside' ? entry.ts : entry.end, now)}, ${when}`}</span>
      <span className="change-head__hint" aria-hidden="true">
        {'\u2191 \u2193 to step'}
      </span>
      <Button size="small" disabled={props.atTop} onClick={() => props.onStep(-1)}>
        Newer
      </Button>
      <Button size="small" disabled={props.atBottom} onClick={() => props.onStep(1)}>
        Older
      </Button>
    </div>
  );
}

export function spanOf(s: { start: string; end: string }): string {
  const a = timeLabel(s.start);
  const b = timeLabel(s.end);
  return a === b ? a : `${a}\u2013${b}`;
}

type Reading<T> = { state: 'reading' } | { state: 'failed'; error: string } | { state: 'done'; value: T };

function useReading<T>(read: () => Promise<T>, deps: unknown[]): [Reading<T>, () => void] {
  const [value, setValue] = useState<Reading<T>>({ state: 'reading' });
  const [again, setAgain] = useState(0);
  useEffect(() => {
    let live = true;
    setValue({ state: 'reading' });
    read().then(
      (v) => live && setValue({ state: 'done', value: v }),
      (e: unknown) => live && setValue({ state: 'failed', error: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [...deps, again]);
  return [value, () => setAgain((n) => n + 1)];
}

function fileName(path: string): string {
  return path.split('/').pop() ?? path;
}

function ComparisonRegion(props: { name: string; reading: Reading<Summary | null>; retry: () => void; children: (s: Summary) => ReactNode; empty: string }) {
  const { reading } = props;
  return (
    <section className="change-compare" tabIndex={0} aria-label={props.name} aria-busy={reading.state === 'reading'}>
      {reading.state === 'failed' && (
        <p role="alert">
          {`Could not read this comparison. ${reading.error}`} <Button size="small" onClick={props.retry}>Try Again</Button>
        </p>
      )}
      {reading.state === 'reading' && <p className="change-hint">Reading…</p>}
      {reading.state === 'done' && !reading.value && <p className="change-hint">{props.empty}</p>}
      {reading.state === 'done' && reading.value && reading.value.before === reading.value.after && (
        <p className="change-hint">Nothing changed — the text is the same.</p>
      )}
      {reading.state === 'done' && reading.value && reading.value.before !== reading.value.after && props.children(reading.value)}
    </section>
  );
}

export function BurstDetail({ entry, ctx }: { entry: OutsideEntry; ctx: DetailContext }) {
  const title = titleOf(entry.path, ctx.docs);
  const ids = entry.entries.map((e) => e.id);
  const [pick, setPick] = useState<'all' | string>('all');
  const pickIds = pick === 'all' ? ids : [pick];
  const part = useRef<HTMLDivElement>(null);
  const script = isScriptPath(entry.path);
  const [reading, retry] = useReading<Summary | null>(
    async () => {
      const texts = await ctx.loadDiff(pickIds);
      return texts ? summarize(texts.before, texts.after, script) : null;
    },
    [pickIds.join(' ')],
  );
  const [revertable, setRevertable] = useState(false);
  const [asked, setAsked] = useState(0);
  useEffect(() => {
    let live = true;
    ctx.canRevert(ids).then(
      (ok) => live && setRevertable(ok),
      () => live && setRevertable(false),
    );
    return () => {
      live = false;
    };
  }, [ids.join(' '), asked]);
  const [question, setQuestion] = useState<'revert' | 'restore' | null>(null);
  const [busy, setBusy] = useState(false);
  const reverted = entry.entries.some((e) => e.status === 'reverted');
  const times = changeTimes(entry.entries);
  const kept = entry.kept;
  const target = kept ? ctx.history?.target(kept.docId) ?? null : null;
  const drawable = !!ctx.inScript && ctx.inScript.ids.length === ids.length && ctx.inScript.ids.every((id, i) => id === ids[i]);
  const summary = reading.state === 'done' ? reading.value : null;

  const said =
    reading.state === 'failed'
      ? `Could not read changes in ${entry.path}. ${reading.error}`
      : reading.state === 'reading'
        ? `Reading changes in ${entry.path}…`
        : reading.value
          ? `Comparison ready for ${entry.path}.`
          : `No comparison available for ${entry.path}.`;
  useChangeStatus(entry.key, said, reading.state !== 'reading');

  const revert = async () => {
    setBusy(true);
    try {
      await ctx.onRevert(ids);
    } finally {
      setBusy(false);
      setQuestion(null);
      setAsked((n) => n + 1);
      retry();
    }
  };
  const restore = async () => {
    if (!target || !kept) return;
    setBusy(true);
    try {
      if (await target.restore(kept.version.name)) ctx.onRestored();
    } finally {
      setBusy(false);
      setQuestion(null);
    }
  };
  const q = revertQuestion(title, ids.length, summary);
  return (
    <div ref={part} className="change-part">
      <div className="change-docline">
        <strong>{title}</strong>
        {summary && summary.scenes.length > 0 && <span className="change-scenes">{scenesSaid(summary.scenes)}</span>}
        {summary && <WordStats added={summary.added} removed={summary.removed} />}
        <ChangeSteps within={part} />
      </div>
      {entry.entries.length > 1 && (
        <div role="group" aria-label={`Saves to ${title}`} className="change-picks">
          <Button size="small" aria-pressed={pick === 'all'} onClick={() => setPick('all')}>
            {`All ${entry.entries.length} saves`}
          </Button>
          {entry.entries.map((e, i) => (
            <Button key={e.id} size="small" aria-pressed={pick === e.id} onClick={() => setPick(e.id)}>
              {times[i]}
            </Button>
          ))}
        </div>
      )}
      <div className="change-actions">
        {drawable && !reverted && <Button onClick={() => ctx.inScript!.show()}>Show in Script</Button>}
        {reverted ? (
          <span className="change-hint">Put back</span>
        ) : revertable ? (
          <Button treatment="destructive" onClick={() => setQuestion('revert')}>
            Revert…
          </Button>
        ) : kept && target ? (
          <Button onClick={() => setQuestion('restore')}>Restore as It Was Before…</Button>
        ) : kept && ctx.history ? (
          <Button onClick={() => ctx.history!.open(kept.docId)}>{`Open ${title} to Restore`}</Button>
        ) : null}
      </div>
      <ComparisonRegion
        name={`What changed in ${entry.path}`}
        reading={reading}
        retry={retry}
        empty="No comparison available: there is no record of what this file held before."
      >
        {(s) => (
          <Comparison
            before={s.before}
            after={s.after}
            look={ctx.look}
            script={script}
            document={isDocumentPath(entry.path)}
            scriptPage={ctx.scriptPage}
            documentPage={ctx.documentPage}
            label={`${fileName(entry.path)}, with its changes marked`}
          />
        )}
      </ComparisonRegion>
      {question === 'revert' && (
        <Alert
          title={q.title}
          body={q.body}
          confirmLabel={busy ? 'Reverting…' : 'Revert'}
          destructive
          onConfirm={() => void revert()}
          onCancel={() => setQuestion(null)}
        />
      )}
      {question === 'restore' && kept && (
        <Alert
          title={restoreQuestion(title, kept.version.ts, ctx.now)}
          body="That is how you had it when this change arrived. What it says now is kept as a version first, so this can be undone here."
          confirmLabel={busy ? 'Restoring…' : 'Restore'}
          onConfirm={() => void restore()}
          onCancel={() => setQuestion(null)}
        />
      )}
    </div>
  );
}

export function SittingDetail({ entry, ctx }: { entry: SittingEntry; ctx: DetailContext }) {
  return (
    <>
      {entry.docs.map((part) => {
        const doc = ctx.docs.find((d) => d.id === part.docId);
        return doc ? <SittingPart key={part.docId} sitting={entry} part={part} doc={doc} ctx={ctx} /> : null;
      })}
    </>
  );
}

export function SittingPart({ sitting, part, doc, ctx }: { sitting: SittingEntry; part: SittingDoc; doc: HistoryDoc; ctx: DetailContext }) {
  const [pick, setPick] = useState<'all' | string>('all');
  const box = useRef<HTMLDivElement>(null);
  const target = ctx.history?.target(doc.id) ?? null;
  const live = pick === 'all' && !!target && endsNow(sitting, part, doc.path, ctx.ledger, ctx.now);
  const current = live ? target!.current : null;
  const sides = sittingSides(part, pick);
  const script = doc.kind === 'script';
  const [reading, retry] = useReading<Summary | null>(
    async () => (ctx.reader ? compareSides(ctx.reader, doc.id, sides, script, current) : null),
    [pick, doc.id, ctx.reader, current],
  );
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const summary = reading.state === 'done' ? reading.value : null;
  const picked = pick === 'all' ? null : part.versions.find((v) => v.name === pick) ?? null;
  const back = pick === 'all' ? part.before : picked;
  const said =
    reading.state === 'failed'
      ? `Could not read the changes to ${doc.title}. ${reading.error}`
      : reading.state === 'reading'
        ? `Reading the changes to ${doc.title}…`
        : summary
          ? `${doc.title}: ${wordsSaid(summary.added, summary.removed)}.`
          : '';
  useChangeStatus(`${sitting.key}:${doc.id}`, said, reading.state !== 'reading');

  const restore = async () => {
    if (!target || !back) return;
    setBusy(true);
    try {
      if (await target.restore(back.name)) ctx.onRestored();
    } finally {
      setBusy(false);
      setAsking(false);
    }
  };
  const nothingBefore = !sides.before;
  const empty = pick === 'all' ? 'Nothing was kept from before this sitting, so there is nothing to compare it with.' : 'The first version kept of it, so there is nothing to compare it with.';
  const regionName = picked ? `What changed in ${doc.title} at ${timeLabel(picked.ts)}` : `What changed in ${doc.title} in this sitting`;
  return (
    <div ref={box} className="change-part">
      <div className="change-docline">
        <strong>{doc.title}</strong>
        {summary && summary.scenes.length > 0 && <span className="change-scenes">{scenesSaid(summary.scenes)}</span>}
        {summary && <WordStats added={summary.added} removed={summary.removed} />}
        <ChangeSteps within={box} />
      </div>
      <div role="group" aria-label={`Versions of ${doc.title}`} className="change-picks">
        <Button size="small" aria-pressed={pick === 'all'} onClick={() => setPick('all')}>
          Whole sitting
        </Button>
        {part.versions.map((v) => (
          <Button
            key={v.name}
            size="small"
            aria-pressed={pick === v.name}
            aria-label={`${timeLabel(v.ts)}, ${reasonLabel(v.reason)}`}
            title={`${timeLabel(v.ts)}, ${reasonLabel(v.reason)}`}
            onClick={() => setPick(v.name)}
          >
            {timeLabel(v.ts)}
            {v.reason !== 'save' && <span aria-hidden="true">{' \u00b7 kept'}</span>}
          </Button>
        ))}
      </div>
      <div className="change-actions">
        {target ? (
          <Button disabled={!back || busy} onClick={() => setAsking(true)}>
            {pick === 'all' ? 'Restore as It Was Before…' : 'Restore This Version…'}
          </Button>
        ) : ctx.history ? (
          <Button onClick={() => ctx.history!.open(doc.id)}>{`Open ${doc.title} to Restore`}</Button>
        ) : null}
      </div>
      <section className="change-compare" tabIndex={0} aria-label={regionName} aria-busy={reading.state === 'reading'}>
        {reading.state === 'failed' && (
          <p role="alert">
            {`Could not read this comparison. ${reading.error}`} <Button size="small" onClick={retry}>Try Again</Button>
          </p>
        )}
        {reading.state === 'reading' && <p className="change-hint">Reading…</p>}
        {part.mixed && (
          <p className="change-hint">
            A copy kept after a change arrived from outside. It is compared with your version before that change, so what it adds can be that change.
          </p>
        )}
        {reading.state === 'done' && nothingBefore && <p className="change-hint">{empty + (script ? '' : ' What it holds is shown as added.')}</p>}
        {reading.state === 'done' && summary && summary.before === summary.after && <p className="change-hint">Nothing changed — the text is the same.</p>}
        {reading.state === 'done' && summary && summary.before !== summary.after && !(script && nothingBefore) && (
          <Comparison
            before={summary.before}
            after={summary.after}
            look={ctx.look}
            script={script}
            document={!script}
            scriptPage={ctx.scriptPage}
            documentPage={ctx.documentPage}
            label={`${doc.title}, with its changes marked`}
          />
        )}
      </section>
      {asking && back && (
        <Alert
          title={restoreQuestion(doc.title, back.ts, ctx.now)}
          body="What it says now is kept as a version first, so this can be undone here."
          confirmLabel={busy ? 'Restoring…' : 'Restore'}
          onConfirm={() => void restore()}
          onCancel={() => setAsking(false)}
        />
      )}
    </div>
  );
}
