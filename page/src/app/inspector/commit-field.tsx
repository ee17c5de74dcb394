// A field that writes when it is left. It shows the stored value until the writer types; a change
// from elsewhere replaces it only while nothing is typed. Its owner is keyed by scene or sheet, so
// the field can go away before its blur arrives: the typed text is then written through the
// callback it was drawn with, to the scene or sheet it was typed for.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

export interface CommitField {
  value: string;
  onChange(text: string): void;
  /** Leaving the field: writes the typed text when it differs from the stored value. */
  leave(): void;
  /** Forgets what was typed and shows the stored value again. */
  cancel(): void;
}

export function useCommitField(stored: string, commit: (text: string) => unknown): CommitField {
  const [draft, setDraft] = useState<string | null>(null);
  const live = useRef({ typed: null as string | null, stored, commit });
  live.current.stored = stored;
  live.current.commit = commit;

  // The stored value moved on (a sync, the board): follow it unless the writer is typing.
  useEffect(() => {
    if (live.current.typed === null) setDraft(null);
  }, [stored]);

  useEffect(
    () => () => {
      const s = live.current;
      if (s.typed !== null && s.typed !== s.stored) void Promise.resolve(s.commit(s.typed)).catch(() => undefined);
      s.typed = null;
    },
    [],
  );

  return {
    value: draft ?? stored,
    onChange(text) {
      live.current.typed = text;
      setDraft(text);
    },
    leave() {
      const s = live.current;
      const typed = s.typed;
      s.typed = null;
      if (typed === null || typed === s.stored) {
        setDraft(null);
        return;
      }
      // The typed words stay on screen until the write answers.
      void Promise.resolve(s.commit(typed))
        .catch(() => undefined)
        .finally(() => {
          if (live.current.typed === null) setDraft((now) => (now === typed ? null : now));
        });
    },
    cancel() {
      live.current.typed = null;
      setDraft(null);
    },
  };
}

interface FieldProps {
  value: string;
  onCommit(text: string): unknown;
  label: string;
  placeholder?: string;
  readOnly?: boolean;
  title?: string;
  className?: string;
}

/** A one-line field: Enter leaves it. */
export function CommitInput({ value, onCommit, label, placeholder, readOnly, title, className }: FieldProps) {
  const f = useCommitField(value, onCommit);
  return (
    <input
      type="text"
      className={className ?? 'field'}
      aria-label={label}
      title={title}
      placeholder={placeholder}
      readOnly={readOnly}
      value={f.value}
      onChange={(e) => f.onChange(e.target.value)}
      onBlur={f.leave}
      onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          e.currentTarget.blur();
        }
      }}
    />
  );
}

export function CommitTextArea({ value, onCommit, label, placeholder, readOnly, title, className, rows = 3 }: FieldProps & { rows?: number }) {
  const f = useCommitField(value, onCommit);
  return (
    <textarea
      className={className ?? 'field field--area'}
      aria-label={label}
      title={title}
      placeholder={placeholder}
      readOnly={readOnly}
      rows={rows}
      value={f.value}
      onChange={(e) => f.onChange(e.target.value)}
      onBlur={f.leave}
    />
  );
}
