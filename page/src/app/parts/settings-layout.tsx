// The anatomy every Settings section shares: a heading, groups under small labels, rows of a label
// and its control, and a note under a control whose label does not already say what it does.
import { useEffect, useId, useState, type ReactNode } from 'react';
import type { AppInfo } from '../../storage/records';
import { Switch } from '../../ui/controls/toggles';
import type { SystemWordsApi } from '../../ui/keys/system-words';

export function SectionBody({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="settings-section">
      <h3 className="settings-section__title">{title}</h3>
      {children}
    </div>
  );
}

export function Group({ label, children }: { label: string; children?: ReactNode }) {
  const id = useId();
  return (
    <section className="settings-group" aria-labelledby={id}>
      <h4 id={id} className="settings-group__label">
        {label}
      </h4>
      {children}
    </section>
  );
}

export function Note({ id, children }: { id?: string; children?: ReactNode }) {
  return (
    <p id={id} className="settings-note">
      {children}
    </p>
  );
}

/** A label and its control on one line. */
export function Row({ label, htmlFor, children }: { label: ReactNode; htmlFor?: string; children?: ReactNode }) {
  return (
    <div className="settings-row">
      {htmlFor ? (
        <label className="settings-row__label" htmlFor={htmlFor}>
          {label}
        </label>
      ) : (
        <span className="settings-row__label">{label}</span>
      )}
      <span className="settings-row__control">{children}</span>
    </div>
  );
}

/** The switch is named by the label and described by the note, so the note is read after its state. */
export function SwitchRow({ label, on, onChange, note }: { label: string; on: boolean; onChange: (next: boolean) => void; note?: ReactNode }) {
  const noteId = useId();
  return (
    <>
      <div className="settings-row">
        <span className="settings-row__label" aria-hidden="true">
          {label}
        </span>
        <span className="settings-row__control">
          <Switch on={on} onChange={onChange} label={null} name={label} describedBy={note ? noteId : undefined} />
        </span>
      </div>
      {note ? <Note id={noteId}>{note}</Note> : null}
    </>
  );
}

/** The chip's name in this system's words; the development host's "browser" is a preview. */
export function archLabel(arch: string, words: Pick<SystemWordsApi, 'chipName'>): string {
  if (arch === 'browser') return 'browser preview';
  return words.chipName(arch) ?? arch;
}

let asked: Promise<AppInfo> | null = null;
let known: AppInfo | null = null;

/** The running build, asked once per launch; a failed question is forgotten so a later use asks again. */
export function useAppInfo(ask: () => Promise<AppInfo>): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(known);
  useEffect(() => {
    if (known) return;
    let live = true;
    asked ??= ask().then(
      (answer) => (known = answer),
      (e: unknown) => {
        asked = null;
        throw e;
      },
    );
    asked.then(
      (answer) => live && setInfo(answer),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [ask]);
  return info;
}

/** For tests: the next use asks again. */
export function forgetAppInfo(): void {
  asked = null;
  known = null;
}
