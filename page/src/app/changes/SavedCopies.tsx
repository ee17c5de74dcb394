// The list of kept copies and their reader. Reading a copy never changes the play.
import { useEffect, useId, useRef, useState } from 'react';
import type { SavedCopy } from '../../storage/records';
import { useServices } from '../services/services';
import { Button } from '../../ui/controls/Button';

export const SAVED_COPIES_HEADING = 'Copies kept during a save';
export const SAVED_COPIES_NOTICE =
  'This copy was kept when a file changed during a save or a save was interrupted. You can select and copy its words. Reading it does not change your play.';
export const RECOVERED_COPIES_HEADING = 'Recovered document copies';
export const RECOVERED_COPIES_NOTICE =
  'Vorlandine kept these words before a previous session ended. You can select and copy them here. Reading a copy does not change your play.';
export const COPY_UNREADABLE = 'This copy could not be read. Close it and try again.';

export interface SavedCopiesProps {
  copies: SavedCopy[];
  error: string | null;
  read?: (id: string) => Promise<string>;
  heading?: string;
  notice?: string;
}

export const copyTime = (createdMs: number) => (createdMs === 0 ? 'Date unavailable' : new Date(createdMs).toLocaleString());

export function SavedCopies({ copies, error, read, heading = SAVED_COPIES_HEADING, notice = SAVED_COPIES_NOTICE }: SavedCopiesProps) {
  const { vault } = useServices().client;
  const [open, setOpen] = useState<SavedCopy | null>(null);
  if (copies.length === 0 && error === null) return null;
  return (
    <section aria-label={heading}>
      <h3>{heading}</h3>
      {error !== null && <p data-hint="true">{error}</p>}
      <ul>
        {copies.map((c) => (
          <li key={c.id}>
            <Button size="small" onClick={() => setOpen(c)}>
              {`Saved copy of ${c.rel}`}
            </Button>{' '}
            <time>{copyTime(c.createdMs)}</time>
          </li>
        ))}
      </ul>
      {open && <CopyReader copy={open} read={read ?? vault.readSavedCopy} notice={notice} close={() => setOpen(null)} />}
    </section>
  );
}

function CopyReader({ copy, read, notice, close }: { copy: SavedCopy; read: (id: string) => Promise<string>; notice: string; close: () => void }) {
  const [words, setWords] = useState<{ text: string } | 'reading' | 'failed'>('reading');
  const field = useRef<HTMLTextAreaElement>(null);
  const noticeId = useId();
  useEffect(() => {
    let live = true;
    setWords('reading');
    read(copy.id).then(
      (text) => live && setWords({ text }),
      () => live && setWords('failed'),
    );
    return () => {
      live = false;
    };
  }, [copy.id, read]);
  useEffect(() => {
    if (typeof words === 'object') field.current?.focus();
  }, [words]);
  const title = `Saved copy of ${copy.rel}`;
  return (
    <div role="dialog" aria-modal="true" aria-label={title} style={{ width: 640 }}>
      <h2>{title}</h2>
      <p id={noticeId}>{notice}</p>
      {words === 'reading' && <p>Reading…</p>}
      {words === 'failed' && <p role="alert">{COPY_UNREADABLE}</p>}
      {typeof words === 'object' && (
        <textarea ref={field} readOnly value={words.text} aria-label={`Saved words from ${copy.rel}`} aria-describedby={noticeId} />
      )}
      <button type="button" onClick={close}>
        Close
      </button>
    </div>
  );
}
