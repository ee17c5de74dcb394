// The window's foot: where the play is, what the program is worried about, whether the work is
// saved (told as a fact), and the zoom.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import { Chip } from '../../ui/controls/labels';
import { WarnIcon } from '../../ui/icons/icons';
import { useSystemWords } from '../../ui/kit-context';
import { Button } from '../../ui/controls/Button';
import { keepKeyboardOnPress } from '../../ui/focus/page-focus-dom';
import type { SaveStatus } from '../workspace/types';

export const SAVE_WORDS: Record<SaveStatus, string> = {
  idle: '',
  dirty: 'Editing…',
  saving: 'Saving…',
  saved: 'Saved',
  conflict: 'Changed elsewhere',
  unsaved: 'Not saved',
};

/** The local time with a numeric hour and a two-digit minute. */
export function savedAt(now: Date = new Date(), locale?: string): string {
  return now.toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit' });
}

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

export function saveWords(status: SaveStatus, savedTime: string | null): string {
  if (status === 'saved' && savedTime) return `Saved · ${savedTime}`;
  return SAVE_WORDS[status];
}

export interface StatusBarProps {
  root: string | null;
  onReveal: () => void;
  status: SaveStatus | null;
  savedTime: string | null;
  formatWarnings: string[];
  /** The format the play names that is not here, in words, and the one it shows in meanwhile. */
  missingFormat?: { name: string; fallback: string } | null;
  onFormatWarnings?: () => void;
  conflictCopies: number;
  preserved: number;
  watcher?: ReactNode;
  children?: ReactNode;
  /** Where a click on the other-versions chip goes. */
  onOpenChanges?: () => void;
  /** Where a click on the versions-kept chip goes: Versions… of the document in front. */
  onOpenVersions?: () => void;
}

/** A chip that is also the way to what it counts. */
function ChipButton({ onClick, children }: { onClick?: () => void; children: ReactNode }) {
  if (!onClick) return <>{children}</>;
  return (
    <button type="button" className="statusbar__chip" onClick={onClick}>
      {children}
    </button>
  );
}

/** The chip's title: the missing format in words in place of the registry's line about its id. */
function formatWarningTitle(p: StatusBarProps): string {
  const m = p.missingFormat;
  if (!m) return p.formatWarnings.join('\n');
  const said = `This play’s format “${m.name}” is not in your Formats folder, so it shows in ${m.fallback} until you choose another format.`;
  return [...p.formatWarnings.filter((w) => !w.startsWith('unknown format ')), said].join('\n');
}

export function StatusBar(p: StatusBarProps) {
  const words = useSystemWords();
  const said = p.status ? saveWords(p.status, p.savedTime) : '';
  const warn = p.status === 'conflict' || p.status === 'unsaved';
  return (
    <footer className="statusbar">
      {p.root ? (
        <button type="button" className="statusbar__root" title={`Reveal in ${words.words.fileManager}`} onClick={p.onReveal}>
          {p.root}
        </button>
      ) : null}
      {p.formatWarnings.length ? (
        <button type="button" className="statusbar__chip" title={formatWarningTitle(p)} onClick={p.onFormatWarnings} disabled={!p.onFormatWarnings}>
          <Chip kind="warn" tiny>
            <WarnIcon size={10} /> {plural(p.formatWarnings.length, 'format warning')}
          </Chip>
        </button>
      ) : null}
      {p.conflictCopies ? (
        <ChipButton onClick={p.onOpenChanges}>
          <Chip kind="warn" tiny title="Open Changes to compare them.">
            {plural(p.conflictCopies, 'other version')}
          </Chip>
        </ChipButton>
      ) : null}
      {p.preserved ? (
        <ChipButton onClick={p.onOpenVersions}>
          <Chip tiny title="Kept in Versions.">
            {`${plural(p.preserved, 'version')} kept`}
          </Chip>
        </ChipButton>
      ) : null}
      <span className="statusbar__spacer" />
      {p.watcher}
      {said ? (
        <span className={`statusbar__save${warn ? ' is-warn' : ''}`} data-tutorial="save-status">
          {said}
        </span>
      ) : null}
      {p.children ? (
        <>
          <span className="statusbar__divider" aria-hidden="true" />
          {p.children}
        </>
      ) : null}
    </footer>
  );
}

export interface BannerAction {
  text: string;
  onClick: () => void;
  primary?: boolean;
}

/** A group of small buttons with one Tab stop; the arrows, Home and End move along it. */
export function BannerActions({ label, actions }: { label: string; actions: BannerAction[] }) {
  const box = useRef<HTMLDivElement>(null);
  const first = Math.max(0, actions.findIndex((a) => a.primary));
  const stop = useRef(first);
  const buttons = () => [...(box.current?.querySelectorAll<HTMLButtonElement>('button') ?? [])];
  const onKey = (e: KeyboardEvent) => {
    const all = buttons();
    const at = all.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0) return;
    const n = all.length;
    const to = e.key === 'ArrowRight' ? (at + 1) % n : e.key === 'ArrowLeft' ? (at - 1 + n) % n : e.key === 'Home' ? 0 : e.key === 'End' ? n - 1 : -1;
    if (to < 0) return;
    e.preventDefault();
    all[to]!.focus();
  };
  return (
    <div ref={box} role="toolbar" aria-label={label} className="banner__actions" onKeyDown={onKey}>
      {actions.map((a, i) => (
        <Button
          key={a.text}
          size="small"
          treatment={a.primary ? 'primary' : 'default'}
          tabIndex={i === stop.current ? 0 : -1}
          onFocus={(e) => {
            stop.current = i;
            for (const b of buttons()) b.tabIndex = b === e.currentTarget ? 0 : -1;
          }}
          onClick={a.onClick}
        >
          {a.text}
        </Button>
      ))}
    </div>
  );
}

export function Banner({ region, text, label, actions }: { region: string; text: string; label: string; actions: BannerAction[] }) {
  return (
    <section className="banner-area" aria-label={region} onMouseDown={keepKeyboardOnPress}>
      <div className="banner" role="alert">
        <span className="banner__text">{text}</span>
        <BannerActions label={label} actions={actions} />
      </div>
    </section>
  );
}
