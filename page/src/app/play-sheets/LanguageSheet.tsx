// The Play Language sheet: the language the play is written in, for spelling, screen readers and
// PDFs. Only a valid tag can be saved, and it is saved in its canonical form.
import { useEffect, useId, useRef, useState } from 'react';
import { announce } from '../../ui/announce/announce';
import { Button } from '../../ui/controls/Button';
import { PopupButton } from '../../ui/controls/PopupButton';
import { Sheet } from '../../ui/sheet/Sheet';
import { canonicalLanguage, languageHelp } from '../../workspace/play-file';
import '../parts/fields.css';
import './opening-pages.css';

export interface LanguageSheetProps {
  language: string;
  onSave(value: string): Promise<boolean>;
  onClose(): void;
}

type Choice = 'en-US' | 'en-GB' | 'other';
const NOT_SAVED = 'The language could not be saved. Check that this play is still open and writable, then try again.';
const FAILED = 'The language could not be saved. Try again.';

export function LanguageSheet({ language, onSave, onClose }: LanguageSheetProps) {
  const [value, setValue] = useState(language);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const busy = useRef(false);
  const helpId = useId();
  const code = canonicalLanguage(value);
  const choice: Choice = value === 'en-US' || value === 'en-GB' ? value : 'other';
  const help = error ?? (code ? languageHelp(code) : 'Enter a language code, such as en-GB or fr.');
  useEffect(() => announce(help), [help]);

  const save = async () => {
    if (busy.current || code === null) return;
    busy.current = true;
    setSaving(true);
    try {
      if (await onSave(code)) onClose();
      else setError(NOT_SAVED);
    } catch {
      setError(FAILED);
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  return (
    <Sheet
      title="Play Language"
      width={440}
      onClose={onClose}
      onDefault={() => void save()}
      footer={
        <>
          <span className="sheet__spacer" />
          <Button onClick={onClose}>Cancel</Button>
          <Button treatment="primary" disabled={code === null || saving} onClick={() => void save()}>
            {saving ? 'Saving…' : 'Save'}
          </Button>
        </>
      }
    >
      <div className="opening__form">
        <span className="opening__label">Language</span>
        <PopupButton<Choice>
          label="Language"
          value={choice}
          onChange={(c) => {
            setError(null);
            setValue(c === 'other' ? '' : c);
          }}
          options={[
            { value: 'en-US', text: 'English (US)', label: 'English (US)' },
            { value: 'en-GB', text: 'English (UK)', label: 'English (UK)' },
            { value: 'other', text: 'Another Language', label: 'Another Language' },
          ]}
        />
        <label className="opening__label" htmlFor={`${helpId}-code`}>
          Language code
        </label>
        <input
          id={`${helpId}-code`}
          type="text"
          className="insp-field"
          aria-invalid={code === null}
          aria-describedby={helpId}
          value={value}
          onChange={(e) => {
            setError(null);
            setValue(e.target.value);
          }}
        />
        <span />
        <p id={helpId} className="opening__note">
          {help}
        </p>
      </div>
    </Sheet>
  );
}
