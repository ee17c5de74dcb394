// The one first-run question: where the plays should live. It also stands in the window whenever
// no folder is open.
import { useEffect, useRef, useState } from 'react';
import { AppMarkIcon } from '../../ui/icons/app-mark';
import { useSystemWords } from '../../ui/kit-context';
import { PRIVACY_NOTICE } from '../../diagnostics';

export interface WelcomeScreenProps {
  cloudRoot: string | null;
  suggestedFolder: 'icloud' | 'documents' | null;
  lastVault: string | null;
  onChooseCloud(): void;
  onChooseDocuments(): void;
  onChooseFolder(): void;
  onReopenLast(): void;
  privacyNotice: boolean;
  onPrivacyNoticeSeen(): void;
  onPrivacySettings(): void;
}

// The notice's sentence with its last words a link to the Privacy section.
const REPORTS = PRIVACY_NOTICE.slice(0, -'Privacy settings.'.length);

function Door({ name, note, onClick, testId }: { name: string; note: string; onClick(): void; testId: string }) {
  return (
    <button type="button" className="welcome__door" onClick={onClick} data-testid={testId}>
      <span className="welcome__door-name">{name}</span>
      <span className="welcome__door-note">{note}</span>
    </button>
  );
}

export function WelcomeScreen(props: WelcomeScreenProps) {
  const { words } = useSystemWords();
  const [noticeShown, setNoticeShown] = useState(false);
  const told = useRef(false);
  const seen = useRef(props.onPrivacyNoticeSeen);
  seen.current = props.onPrivacyNoticeSeen;
  useEffect(() => {
    if (props.privacyNotice) setNoticeShown(true);
  }, [props.privacyNotice]);
  useEffect(() => {
    if (!noticeShown || told.current) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        if (told.current) return;
        told.current = true;
        seen.current();
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [noticeShown]);

  const machine = words.machine;
  return (
    <section className="welcome" data-testid="welcome-screen" aria-labelledby="welcome-heading">
      <div className="welcome__card">
        <AppMarkIcon size={64} className="welcome__mark" />
        <h1 id="welcome-heading" className="welcome__heading">
          Where should your plays live?
        </h1>
        <p className="welcome__line">
          One folder holds them all. Nothing is imported and nothing moves — the folder stays a folder you can open in {words.fileManager}.
        </p>
        <div className="welcome__doors">
          {props.suggestedFolder === 'icloud' && props.cloudRoot !== null ? (
            <Door name="iCloud Drive" note={`Recommended — your plays appear on your other ${machine}s too.`} onClick={props.onChooseCloud} testId="door-cloud" />
          ) : null}
          {props.suggestedFolder === 'documents' ? (
            <Door
              name="Documents › Plays"
              note="Recommended — a Plays folder in your Documents, kept by OneDrive when it keeps your Documents."
              onClick={props.onChooseDocuments}
              testId="door-documents"
            />
          ) : null}
          <Door name="A folder I choose…" note={`Dropbox, an external drive, or just this ${machine}.`} onClick={props.onChooseFolder} testId="door-folder" />
        </div>
        {props.lastVault !== null ? (
          <div className="welcome__last">
            <button type="button" className="btn btn--small" onClick={props.onReopenLast} title={props.lastVault}>
              Reopen the last folder
            </button>
            <span className="welcome__last-path" title={props.lastVault}>
              {props.lastVault}
            </span>
          </div>
        ) : null}
      </div>
      {noticeShown ? (
        <p className="welcome__privacy" data-testid="privacy-notice">
          {REPORTS}
          <button type="button" className="welcome__link" onClick={props.onPrivacySettings}>
            Privacy settings
          </button>
          .
        </p>
      ) : null}
    </section>
  );
}
