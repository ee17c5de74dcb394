// The Plays screen: every play of the open Plays folder as one row of a ledger, with its length,
// status and last change; searching, starting, importing and describing plays; and the one
// question a Plays folder chosen one level too high raises.
import { useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { announce } from '../../ui/announce/announce';
import { Button } from '../../ui/controls/Button';
import { PopupButton, PullDownButton, type PopupOption } from '../../ui/controls/PopupButton';
import { SearchIcon } from '../../ui/icons/icons';
import { useKeys, useSystemWords } from '../../ui/kit-context';
import type { MenuEntry } from '../../ui/menu/types';
import type { PlaysFolderHint, VaultPlay } from '../../workspace/discovery';
import type { PlayPages } from '../../workspace/page-counts';
import { SAMPLE_PLAY, SAMPLE_PLAY_TITLE } from '../../workspace/sample-play';

export interface VaultScreenProps {
  tutorialInvitation?: ReactNode;
  vaultRoot: string;
  wherePlaysLive: string;
  plays: VaultPlay[];
  hint: PlaysFolderHint | null;
  lookingBelow: boolean;
  onUseFolder(dir: string): Promise<boolean>;
  onKeepFolder(): void;
  onOpen(play: VaultPlay): void;
  onCreate(title: string, script?: string): void;
  onUpdate(dir: string, patch: { status?: string; logline?: string }): void;
  onImport(files?: File[]): void;
  newPlayAsk: number;
  /** The last ask already answered, by this screen or one drawn before it: an ask made on the way back from a play is answered here. */
  newPlayAnswered?: number;
  onNewPlayAnswered?(ask: number): void;
  /** The settings the screen reads. */
  statuses: readonly string[];
  showProgress: boolean;
  pages: ReadonlyMap<string, PlayPages>;
}

const q = (s: string) => `\u201c${s}\u201d`;

export function folderName(root: string): string {
  const parts = root.split(/[/\\]/).filter((p) => p !== '');
  return parts[parts.length - 1] ?? root;
}

export function summaryOf(count: number, folder: string): string {
  if (count === 0) return 'No plays here yet — start one, or drop a draft you already have.';
  return `${count} ${count === 1 ? 'play' : 'plays'} · ${folder}`;
}

export function searchSentence(shown: number, query: string): string {
  if (shown === 0) return 'No plays match your search.';
  return `${shown} ${shown === 1 ? 'play' : 'plays'}${query.trim() === '' ? ' in this folder' : ' match your search'}.`;
}

export function matchesQuery(play: VaultPlay, query: string): boolean {
  const needle = query.trim().toLowerCase();
  if (needle === '') return true;
  return play.title.toLowerCase().includes(needle) || (play.logline ?? '').toLowerCase().includes(needle);
}

export function modifiedText(iso: string | undefined, now = new Date()): string {
  if (!iso) return '—';
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return '—';
  const sameDay = at.getFullYear() === now.getFullYear() && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
  if (sameDay) return `Today, ${at.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })}`;
  return at.toLocaleString(undefined, { year: 'numeric', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

export function pagesText(p: PlayPages | undefined, machine: string): { text: string; reason: string | null; tooltip: boolean } {
  if (p === undefined) return { text: '—', reason: 'Counting pages', tooltip: false };
  if (p.kind === 'pages') {
    // The script's pages, as the editor counts them; the opening sheets, when the play has any, named apart.
    const pages = p.pages === 1 ? '1 page' : `${p.pages} pages`;
    const sheets = p.sheets === 0 ? '' : p.sheets === 1 ? ' + 1 opening sheet' : ` + ${p.sheets} opening sheets`;
    return { text: pages + sheets, reason: null, tooltip: false };
  }
  if (p.kind === 'no-format') return { text: '—', reason: `Not counted: the format ${q(p.format)} is not on this ${machine}`, tooltip: true };
  return { text: '—', reason: 'Not counted', tooltip: true };
}

export function statusOptions(statuses: readonly string[], own: string | undefined): PopupOption[] {
  const list: PopupOption[] = [{ value: '', label: 'No Status' }, ...statuses.map((s) => ({ value: s, label: s }))];
  if (own && !statuses.includes(own)) list.push({ value: own, label: own });
  return list;
}

function LoglineField({ play, onUpdate }: { play: VaultPlay; onUpdate: VaultScreenProps['onUpdate'] }) {
  const [text, setText] = useState(play.logline ?? '');
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setText(play.logline ?? '');
  }, [play.logline]);
  const commit = () => {
    editing.current = false;
    const next = text.trim();
    if (next !== (play.logline ?? '')) onUpdate(play.dir, { logline: next });
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') e.currentTarget.blur();
    else if (e.key === 'Escape') {
      setText(play.logline ?? '');
      editing.current = false;
      e.currentTarget.blur();
    }
  };
  return (
    <input
      className="plays__logline"
      value={text}
      placeholder="Add a logline…"
      aria-label={`Logline for ${play.title}`}
      onFocus={() => (editing.current = true)}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={onKeyDown}
    />
  );
}

function NamingRow({ columns, onDone }: { columns: number; onDone(title: string | null): void }) {
  const keys = useKeys();
  const [title, setTitle] = useState('');
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  return (
    <tr className="plays__naming">
      <td colSpan={columns}>
        <input
          className="plays__name-field"
          autoFocus
          value={title}
          placeholder="Title of the play…"
          aria-label="Title of the new play"
          onChange={(e) => setTitle(e.target.value)}
          onBlur={() => finish(title)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') finish(title);
            else if (e.key === 'Escape') {
              setTitle('');
              finish(null);
            }
          }}
        />
        <span className="plays__name-hint">{keys.keyCap('Return')} to create · Esc to cancel</span>
      </td>
    </tr>
  );
}

const INTERACTIVE = 'input, select, button, textarea, a, [role="menu"], [role="menuitemradio"]';

export function VaultScreen(props: VaultScreenProps) {
  const { plays, hint, lookingBelow, statuses, showProgress, pages } = props;
  const { words } = useSystemWords();
  const folder = folderName(props.vaultRoot);
  const [query, setQuery] = useState('');
  const [typed, setTyped] = useState(false);
  const [naming, setNaming] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [answered, setAnswered] = useState(false);
  const startedFrom = useRef<HTMLElement | null>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const asking = plays.length === 0 && hint !== null;
  const waiting = asking || lookingBelow;

  const shown = useMemo(() => plays.filter((p) => matchesQuery(p, query)), [plays, query]);
  const startNaming = () => {
    startedFrom.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setNaming(true);
  };

  const lastAsk = useRef(props.newPlayAnswered ?? props.newPlayAsk);
  useEffect(() => {
    if (props.newPlayAsk !== lastAsk.current) {
      lastAsk.current = props.newPlayAsk;
      props.onNewPlayAnswered?.(props.newPlayAsk);
      startNaming();
    }
  }, [props.newPlayAsk]);

  useEffect(() => {
    if (typed) announce(searchSentence(shown.length, query));
  }, [typed, shown.length, query]);

  useEffect(() => {
    if (asking && hint) announce(hint.sentence);
  }, [asking, hint]);

  useEffect(() => {
    if (!answered || lookingBelow) return;
    setAnswered(false);
    if (document.activeElement === document.body || document.activeElement === null) heading.current?.focus();
    if (!asking) announce(summaryOf(plays.length, folder));
  }, [answered, lookingBelow, asking, plays.length, folder]);

  const answer = async (run: () => Promise<boolean> | void) => {
    setAnswered(true);
    const ok = await run();
    if (ok === false) setAnswered(false);
  };

  const doneNaming = (title: string | null) => {
    setNaming(false);
    const t = title?.trim() ?? '';
    if (t !== '') props.onCreate(t);
    else startedFrom.current?.focus();
  };

  const openSample = () => props.onCreate(SAMPLE_PLAY_TITLE, SAMPLE_PLAY);
  const menu: MenuEntry[] = [
    { label: 'Blank Play', shortcut: '⌘N', onSelect: startNaming },
    { label: 'Import a Draft…', onSelect: () => props.onImport() },
    { kind: 'sep' },
    { label: 'Open the Sample Play', onSelect: openSample, disabled: waiting },
  ];
  const columns = showProgress ? 4 : 3;

  const onRowClick = (e: MouseEvent<HTMLTableRowElement>, play: VaultPlay) => {
    if ((e.target as HTMLElement).closest(INTERACTIVE)) return;
    props.onOpen(play);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    const files = [...e.dataTransfer.files];
    if (files.length > 0) props.onImport(files);
  };

  return (
    <div
      className="plays"
      data-testid="plays-screen"
      onDragOver={(e) => {
        if (e.dataTransfer.types.includes('Files')) {
          e.preventDefault();
          setDragging(true);
        }
      }}
      onDragLeave={(e) => {
        if (e.currentTarget === e.target) setDragging(false);
      }}
      onDrop={onDrop}
    >
      <header className="plays__bar" data-drag-region="">
        <span className="plays__folder" title={props.vaultRoot}>
          {folder}
        </span>
        <label className="plays__search">
          <SearchIcon size={13} />
          <input
            type="search"
            placeholder="Search plays"
            aria-label="Search plays"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setTyped(true);
            }}
          />
        </label>
        <span className="plays__bar-end">
          <PullDownButton label="New Play" treatment="primary" size="small" menuWidth={236} align="end" entries={menu} onPrimary={startNaming} />
          <Button size="small" onClick={() => props.onImport()}>
            Import a Draft…
          </Button>
        </span>
      </header>
      <div className="plays__body">
        {props.tutorialInvitation}
        <h1 className="plays__heading" tabIndex={-1} ref={heading}>
          Plays
        </h1>
        {asking && hint ? (
          <div className="plays__question" role="group" aria-label="Where your plays are">
            <p>{hint.sentence}</p>
            <div className="plays__question-buttons">
              {hint.folders.map((f, i) => (
                <Button key={f.dir} size="small" treatment={i === 0 ? 'primary' : 'default'} onClick={() => answer(() => props.onUseFolder(f.dir))}>
                  Use {q(f.dir)}
                </Button>
              ))}
              <Button size="small" onClick={() => answer(() => props.onKeepFolder())}>
                Keep This Folder
              </Button>
            </div>
          </div>
        ) : (
          <p className="plays__summary" data-testid="plays-summary">
            {summaryOf(plays.length, folder)}
          </p>
        )}
        {props.wherePlaysLive !== '' ? <p className="plays__where">{props.wherePlaysLive}</p> : null}
        {/* An empty folder shows its offer, not the head of a table with nothing under it. */}
        <table className="plays__table" aria-label="Plays" hidden={plays.length === 0 && !naming}>
          <thead>
            <tr>
              <th scope="col">Play</th>
              {showProgress ? <th scope="col">Progress</th> : null}
              <th scope="col">Status</th>
              <th scope="col">Modified</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((play) => {
              const count = pagesText(pages.get(play.dir), words.machine);
              return (
                <tr key={play.dir} className="plays__row" data-testid="play-row" onClick={(e) => onRowClick(e, play)}>
                  <td className="plays__cell-play">
                    <button type="button" className="plays__title" onClick={() => props.onOpen(play)}>
                      {play.title}
                    </button>
                    <LoglineField play={play} onUpdate={props.onUpdate} />
                  </td>
                  {showProgress ? (
                    <td className="plays__cell-pages" title={count.tooltip ? (count.reason ?? undefined) : undefined}>
                      <span aria-hidden={count.reason !== null}>{count.text}</span>
                      {count.reason !== null ? <span className="visually-hidden">{count.reason}</span> : null}
                    </td>
                  ) : null}
                  <td className="plays__cell-status">
                    <PopupButton
                      label={`Status for ${play.title}`}
                      options={statusOptions(statuses, play.status)}
                      value={play.status ?? ''}
                      menuWidth={150}
                      flat
                      onChange={(status) => props.onUpdate(play.dir, { status })}
                    />
                  </td>
                  <td className="plays__cell-modified">{modifiedText(play.modified)}</td>
                </tr>
              );
            })}
            {plays.length > 0 && shown.length === 0 ? (
              <tr className="plays__none">
                <td colSpan={columns}>No play matches {q(query.trim())}.</td>
              </tr>
            ) : null}
            {naming ? <NamingRow columns={columns} onDone={doneNaming} /> : null}
          </tbody>
        </table>
        {plays.length === 0 && !naming && !waiting ? (
          <div className="plays__first-run">
            <Button onClick={openSample}>Open the Sample Play</Button>
            <span className="plays__first-note">Two acts, four characters, and every element the editor knows.</span>
          </div>
        ) : null}
      </div>
      {dragging ? (
        <div className="plays__drop" aria-hidden="true">
          Drop your draft to review and import it
        </div>
      ) : null}
    </div>
  );
}
