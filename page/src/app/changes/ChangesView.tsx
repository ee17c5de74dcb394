// The Changes surface: one timeline of the play, the writer's own sittings and what arrived from
// outside, each read as a redline beside the list with its way back. It holds no data of its
// own; looking is seeing: every change listed is marked seen while the surface is in front.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { SavedCopy } from '../../storage/records';
import type { LedgerEntry } from '../../review/ledger';
import { readLook, writeLook, type ChangesLook } from '../../review/look';
import {
  buildTimeline,
  filterTimeline,
  scenesSaid,
  summarize,
  sittingSummary,
  versionReader,
  type HistoryDoc,
  type Joins,
  type OutsideEntry,
  type TimelineEntry,
  type Who,
} from '../../review/timeline';
import { isScriptPath } from '../../review/look';
import { useSystemWords } from '../../ui/kit-context';
import { Button } from '../../ui/controls/Button';
import { Capsule } from '../../ui/controls/labels';
import { PopupButton } from '../../ui/controls/PopupButton';
import { Segmented } from '../../ui/controls/Segmented';
import { RevertIcon } from '../../ui/icons/icons';
import { announce } from '../../ui/announce/announce';
import type { RecoveryCopiesState } from './kept-copies';
import { RECOVERED_COPIES_HEADING, RECOVERED_COPIES_NOTICE, SavedCopies } from './SavedCopies';
import {
  ANNOUNCE_WAIT_MS,
  burstCounts,
  burstTime,
  chooseEntry,
  DAY_REFRESH_MS,
  dayGroups,
  EMPTY_BODY,
  EMPTY_TITLE,
  emptyHint,
  HISTORY_RELOAD_MS,
  isNew,
  newSinceSaid,
  nothingAtAll,
  PAGE_OF_ENTRIES,
  SHOWN_CHANGES,
  SIDE_BY_SIDE_MIN_PX,
  stepRow,
  titleOf,
  versionsFoundSaid,
} from './changes-logic';
import { BurstDetail, DetailHead, SittingDetail, spanOf, type DetailContext, type HistorySource } from './ChangeDetail';
import { WordStats } from './ChangeSteps';
import { ChangeStatus, type StatusSink } from './change-status';
import { OtherVersionRow } from './OtherVersionRow';
import type { PageDrawer } from './redline-views';
import { usePaneWidth } from './scale';
import './changes.css';

export interface ChangesViewProps {
  entries: LedgerEntry[];
  joins?: Joins;
  otherVersions: string[];
  savedCopies: SavedCopy[];
  savedCopiesError: string | null;
  readSavedCopy?: (id: string) => Promise<string>;
  recoveryCopies?: RecoveryCopiesState;
  loadDiff(ids: string[]): Promise<{ before: string; after: string } | null>;
  onSeen(ids: string[]): void;
  onSeenCopies(ids: string[]): void;
  onRevert(ids: string[]): Promise<boolean>;
  canRevert(ids: string[]): Promise<boolean>;
  loadOther(path: string): Promise<{ theirs: string; ours: string } | null>;
  onKeepOther(path: string): Promise<boolean>;
  onTrashOther(path: string): Promise<boolean>;
  history?: HistorySource;
  focus?: { who: Who; docId: string | null } | null;
  onFocusHandled?(): void;
  scriptPage?: PageDrawer;
  documentPage?: PageDrawer;
  inScript?: { ids: string[]; show(): void } | null;
  /** The page's local storage, for the remembered look. */
  lookStore?: Storage | null;
}

const VERSION_KEPT = 'vorlandine:version-kept';

function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), DAY_REFRESH_MS);
    return () => clearInterval(t);
  }, []);
  return now;
}

/** The version history, read on start, after a restore and a moment after the last version kept. */
function useHistory(history: HistorySource | undefined) {
  const [docs, setDocs] = useState<HistoryDoc[]>([]);
  const [read, setRead] = useState(false);
  const [generation, setGeneration] = useState(0);
  const reload = useCallback(() => setGeneration((g) => g + 1), []);
  useEffect(() => {
    if (!history) {
      setRead(true);
      return;
    }
    let live = true;
    history.load().then(
      (d) => live && (setDocs(d), setRead(true)),
      () => live && (setDocs([]), setRead(true)),
    );
    return () => {
      live = false;
    };
  }, [history, generation]);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const later = () => {
      clearTimeout(timer);
      timer = setTimeout(reload, HISTORY_RELOAD_MS);
    };
    window.addEventListener(VERSION_KEPT, later);
    return () => {
      clearTimeout(timer);
      window.removeEventListener(VERSION_KEPT, later);
    };
  }, [reload]);
  // A new reading makes a new reader: a pruned version is gone.
  const reader = useMemo(() => (history ? versionReader((id, name) => history.read(id, name)) : null), [history, docs]);
  return { docs, read, reload, reader };
}

export function ChangesView(props: ChangesViewProps) {
  const { entries, onSeen, onSeenCopies } = props;
  const words = useSystemWords();
  const now = useNow();
  const { docs, read: historyRead, reload, reader } = useHistory(props.history);
  const [chosenKey, setChosenKey] = useState<string | null>(null);
  const [who, setWho] = useState<Who>('all');
  const [docFilter, setDocFilter] = useState<string | null>(null);
  const [shown, setShown] = useState(PAGE_OF_ENTRIES);
  const [look, setLook] = useState<ChangesLook>(() => readLook(props.lookStore ?? safeStorage()));
  const [width, measure] = usePaneWidth();
  const listRef = useRef<HTMLDivElement>(null);

  // Looking is seeing: what was pending stays New while the surface lives.
  const newIds = useRef(new Set<string>()).current;
  const pending = entries.filter((e) => e.status === 'pending').map((e) => e.id);
  for (const id of pending) newIds.add(id);
  const pendingKey = pending.join(' ');
  useEffect(() => {
    if (pendingKey) onSeen(pendingKey.split(' '));
  }, [pendingKey, onSeen]);
  const copyIds = [...props.savedCopies.map((c) => c.id), ...(props.recoveryCopies?.copies ?? []).map((c) => c.id)].join(' ');
  useEffect(() => {
    if (copyIds) onSeenCopies(copyIds.split(' '));
  }, [copyIds, onSeenCopies]);

  const timeline = useMemo(
    () => buildTimeline(docs, entries.slice(-SHOWN_CHANGES), undefined, entries, props.joins),
    [docs, entries, props.joins],
  );
  const filtered = useMemo(() => filterTimeline(timeline, who, docFilter, docs), [timeline, who, docFilter, docs]);
  const visible = filtered.slice(0, shown);
  const chosen = chooseEntry(visible, chosenKey, newIds);
  const newCount = visible.filter((e) => isNew(e, newIds)).length;

  // Versions… asks for one document's own versions: taken once per request.
  const [heldCount, setHeldCount] = useState<{ docId: string | null } | null>(null);
  const handled = useRef<object | null>(null);
  useEffect(() => {
    const f = props.focus;
    if (!f || handled.current === f) return;
    handled.current = f;
    setWho(f.who);
    setDocFilter(f.docId);
    setChosenKey(null);
    setShown(PAGE_OF_ENTRIES);
    setHeldCount({ docId: f.docId });
    props.onFocusHandled?.();
  }, [props.focus, props]);

  // While the count waits, the chosen entry's words are held and said with it.
  const held = useRef<{ key: string; message: string; settled: boolean } | null>(null);
  const sink = useMemo<StatusSink>(
    () => ({
      holding: heldCount !== null,
      report: (key, message, settled) => {
        held.current = { key, message, settled };
      },
    }),
    [heldCount],
  );
  useEffect(() => {
    if (!heldCount || !historyRead) return;
    const sessions = filtered.filter((e) => e.kind === 'sitting').length;
    const title = heldCount.docId ? (docs.find((d) => d.id === heldCount.docId)?.title ?? null) : null;
    const count = versionsFoundSaid(title, sessions, heldCount.docId !== null);
    const sayBoth = () => {
      const extra = held.current && (held.current.key === chosen?.key || !chosen) ? ` ${held.current.message}` : '';
      announce(count + extra);
      held.current = null;
      setHeldCount(null);
    };
    if (!chosen || held.current?.settled) {
      sayBoth();
      return;
    }
    const poll = setInterval(() => held.current?.settled && sayBoth(), 50);
    const limit = setTimeout(sayBoth, ANNOUNCE_WAIT_MS);
    return () => {
      clearInterval(poll);
      clearTimeout(limit);
    };
  }, [heldCount, historyRead, filtered, chosen, docs]);

  const changeLook = (next: string) => {
    const l = next === 'lines' ? 'lines' : 'page';
    setLook(l);
    writeLook(props.lookStore ?? safeStorage(), l);
  };

  const step = (delta: number) => {
    const next = stepRow(visible, chosen?.key ?? null, delta);
    if (!next) return;
    setChosenKey(next.key);
    listRef.current?.querySelector<HTMLElement>(`[data-key="${CSS.escape(next.key)}"]`)?.focus();
  };
  const onRowKey = (e: KeyboardEvent) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    step(e.key === 'ArrowDown' ? 1 : -1);
  };

  const ctx: DetailContext = {
    docs,
    ledger: entries,
    look,
    now,
    scriptPage: props.scriptPage,
    documentPage: props.documentPage,
    history: props.history,
    reader,
    loadDiff: props.loadDiff,
    canRevert: props.canRevert,
    onRevert: props.onRevert,
    inScript: props.inScript,
    onRestored: reload,
  };

  const recovery = props.recoveryCopies;
  if (
    historyRead &&
    nothingAtAll({
      entries,
      otherVersions: props.otherVersions,
      savedCopies: props.savedCopies,
      savedCopiesError: props.savedCopiesError,
      recoveryCopies: recovery?.copies ?? [],
      recoveryError: recovery?.error ?? null,
      docs,
    })
  ) {
    return (
      <div className="changes changes--empty">
        <RevertIcon size={28} />
        <h2>{EMPTY_TITLE}</h2>
        <p>{EMPTY_BODY}</p>
      </div>
    );
  }

  const sideBySide = width !== null && width >= SIDE_BY_SIDE_MIN_PX;
  const detail = (e: TimelineEntry) => (
    <div className="change-detail">
      <DetailHead
        entry={e}
        isNew={isNew(e, newIds)}
        now={now}
        onStep={step}
        atTop={visible[0]?.key === e.key}
        atBottom={visible[visible.length - 1]?.key === e.key}
      />
      {e.kind === 'outside' ? <BurstDetail key={e.key} entry={e} ctx={ctx} /> : <SittingDetail key={e.key} entry={e} ctx={ctx} />}
    </div>
  );
  const docsWithVersions = docs.filter((d) => d.versions.length);
  const trash = {
    action: words.moveToTrash,
    title: `Move this version to ${words.theTrash.replace(/^the /, 'the ')}?`,
    body: `It goes to ${words.theTrash}, where you can put it back.`,
    confirm: words.moveToTrash,
  };

  return (
    <ChangeStatus.Provider value={sink}>
      <div ref={measure} className="changes">
        {(props.savedCopies.length > 0 || props.savedCopiesError !== null) && (
          <SavedCopies copies={props.savedCopies} error={props.savedCopiesError} read={props.readSavedCopy} />
        )}
        {recovery && (recovery.copies.length > 0 || recovery.error !== null) && (
          <SavedCopies copies={recovery.copies} error={recovery.error} read={recovery.read} heading={RECOVERED_COPIES_HEADING} notice={RECOVERED_COPIES_NOTICE} />
        )}
        {props.otherVersions.length > 0 && (
          <section aria-label="Other versions" className="changes-others">
            <h3>Other versions</h3>
            <ul>
              {props.otherVersions.map((p) => (
                <OtherVersionRow
                  key={p}
                  path={p}
                  look={look}
                  loadOther={props.loadOther}
                  onKeepOther={props.onKeepOther}
                  onTrashOther={props.onTrashOther}
                  scriptPage={props.scriptPage}
                  documentPage={props.documentPage}
                  trashWords={trash}
                />
              ))}
            </ul>
          </section>
        )}
        <div className="changes-bar">
          <Segmented
            size="small"
            label="Whose changes"
            value={who}
            options={[
              { id: 'all', label: 'All' },
              { id: 'mine', label: 'Mine' },
              { id: 'outside', label: 'From Outside' },
            ]}
            onChange={(id) => {
              setWho(id as Who);
              setChosenKey(null);
            }}
          />
          {docsWithVersions.length > 1 && (
            <PopupButton
              label="Which document"
              size="small"
              menuWidth={260}
              value={docFilter ?? ''}
              options={[{ value: '', label: 'All documents' }, ...docsWithVersions.map((d) => ({ value: d.id, label: d.title }))]}
              onChange={(id: string) => {
                setDocFilter(id || null);
                setChosenKey(null);
              }}
            />
          )}
          {newCount > 0 && <span className="changes-new-count">{newSinceSaid(newCount)}</span>}
          <span className="changes-bar__gap" />
          <Segmented
            size="small"
            label="How changes are shown"
            value={look}
            options={[
              { id: 'page', label: 'On the Page' },
              { id: 'lines', label: 'Line by Line' },
            ]}
            onChange={changeLook}
          />
        </div>
        <div className={sideBySide ? 'changes-body changes-body--side' : 'changes-body'}>
          <nav aria-label="Changes, newest first" className="changes-list" ref={listRef}>
            {!visible.length && <p className="change-hint">{emptyHint(who)}</p>}
            {dayGroups(visible, now).map((g) => (
              <div key={`${g.day}:${g.entries[0]!.key}`} className="changes-day">
                <h4>{g.day}</h4>
                {g.entries.map((e) => (
                  <div key={e.key}>
                    <ChangeRowButton
                      entry={e}
                      chosen={chosen?.key === e.key}
                      isNew={isNew(e, newIds)}
                      docs={docs}
                      ctx={ctx}
                      onChoose={() => setChosenKey(e.key)}
                      onKeyDown={onRowKey}
                    />
                    {width !== null && !sideBySide && chosen?.key === e.key && detail(e)}
                  </div>
                ))}
              </div>
            ))}
            {filtered.length > shown && (
              <Button size="small" onClick={() => setShown((n) => n + PAGE_OF_ENTRIES)}>
                Show Older
              </Button>
            )}
          </nav>
          {sideBySide && chosen && (
            <section aria-label="The change chosen" className="changes-chosen">
              {detail(chosen)}
            </section>
          )}
        </div>
      </div>
    </ChangeStatus.Provider>
  );
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

type RowSummary = { added: number; removed: number; scenes: string[] } | null;

/** One line of the list. */
export function ChangeRowButton(props: {
  entry: TimelineEntry;
  chosen: boolean;
  isNew: boolean;
  docs: readonly HistoryDoc[];
  ctx: DetailContext;
  onChoose(): void;
  onKeyDown(e: KeyboardEvent): void;
}) {
  const { entry, docs, ctx } = props;
  const [summary, setSummary] = useState<RowSummary>(null);
  const idsKey = entry.kind === 'outside' ? entry.entries.map((e) => e.id).join(' ') : entry.key;
  useEffect(() => {
    let live = true;
    const got =
      entry.kind === 'outside'
        ? ctx.loadDiff(entry.entries.map((e) => e.id)).then((t) => (t ? summarize(t.before, t.after, isScriptPath(entry.path)) : null))
        : ctx.reader
          ? sittingSummary(entry, docs, ctx.reader, (part, doc) => {
              const target = ctx.history?.target(doc.id);
              return target && part.newest && Date.now() - Date.parse(entry.end) < 30 * 60 * 1000 ? target.current : null;
            })
          : Promise.resolve(null);
    got.then(
      (s) => live && setSummary(s),
      () => live && setSummary(null),
    );
    return () => {
      live = false;
    };
    // Read once for all its ids.
  }, [idsKey, ctx.reader, docs.length]);
  return (
    <button
      type="button"
      data-key={entry.key}
      aria-current={props.chosen ? 'true' : undefined}
      className={props.chosen ? 'change-row is-chosen' : 'change-row'}
      onClick={props.onChoose}
      onKeyDown={props.onKeyDown}
    >
      {entry.kind === 'outside' ? <OutsideRow entry={entry} isNew={props.isNew} docs={docs} summary={summary} /> : (
        <>
          <span className="change-row__top">
            <Capsule>{entry.wrote ? 'You wrote' : 'Kept by Vorlandine'}</Capsule>
            <span className="change-row__time">{spanOf(entry)}</span>
          </span>
          <span className="change-row__title">{entry.docs.map((d) => docs.find((x) => x.id === d.docId)?.title).filter(Boolean).join(', ')}</span>
          <SummaryLine summary={summary} />
        </>
      )}
    </button>
  );
}

function SummaryLine({ summary }: { summary: RowSummary }) {
  if (!summary) return null;
  return (
    <span className="change-row__summary">
      {summary.scenes.length > 0 && <span className="change-scenes">{scenesSaid(summary.scenes)}</span>}
      <WordStats added={summary.added} removed={summary.removed} />
    </span>
  );
}

function OutsideRow({ entry, isNew: fresh, docs, summary }: { entry: OutsideEntry; isNew: boolean; docs: readonly HistoryDoc[]; summary: RowSummary }) {
  const note = entry.entries.find((e) => e.note)?.note ?? null;
  const closed = !summary && !entry.entries[0]!.revertable;
  return (
    <>
      <span className="change-row__top">
        <Capsule kind="dashed">Changed somewhere else</Capsule>
        {fresh && <span className="change-new">New</span>}
        <span className="change-row__time">{burstTime(entry)}</span>
      </span>
      <span className="change-row__title">{titleOf(entry.path, docs) + burstCounts(entry)}</span>
      {note && <span className="change-row__note">{`\u201c${note}\u201d`}</span>}
      {closed ? (
        <span className="change-hint" title="No record of what was here before this change">
          changed while closed
        </span>
      ) : (
        <SummaryLine summary={entry.path && isScriptPath(entry.path) ? summary : summary && { ...summary, scenes: [] }} />
      )}
    </>
  );
}
