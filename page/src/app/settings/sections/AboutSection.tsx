// About: which build this is, its licence, the credits, the sponsors' program, diagnostics and
// feedback.
import { Fragment } from 'react';
import { Button } from '../../../ui/controls/Button';
import { AppMarkIcon } from '../../../ui/icons/app-mark';
import { useSystemWords } from '../../../ui/kit-context';
import { archLabel, Group, Note, Row, SectionBody, useAppInfo } from '../../parts/settings-layout';
import type { SectionProps } from '../sheet/SettingsSheet';

/** The sponsors as the build was made with them; nothing is fetched. */
export interface SponsorRoll {
  version: 1;
  benefactors: string[];
  patrons: string[];
  friends: string[];
  /** Sponsors who asked not to be named. */
  private: number;
}

/** A build that is not a release carries the empty roll, and so does this one. */
export const BUILD_ROLL: SponsorRoll = Object.freeze({ version: 1, benefactors: [], patrons: [], friends: [], private: 0 }) as SponsorRoll;

export const LEVELS = [
  { key: 'benefactors', title: 'Benefactors' },
  { key: 'patrons', title: 'Patrons' },
  { key: 'friends', title: 'Friends of the House' },
] as const;

export const DARK_HOUSE = 'The house is dark, the ushers are playing cards in the lobby, and the first name in this program has yet to be written.';

/** The levels that have names, in print order. */
export function billed(roll: SponsorRoll): { title: string; names: string[] }[] {
  return LEVELS.map((l) => ({ title: l.title, names: roll[l.key] })).filter((l) => l.names.length > 0);
}

/** The line for the sponsors who asked not to be named, or null when there are none. */
export function inTheWings(roll: SponsorRoll): string | null {
  const n = roll.private;
  if (n <= 0) return null;
  const named = billed(roll).length > 0;
  if (named) return n === 1 ? 'And one more who prefers to remain in the wings.' : `And ${n} more who prefer to remain in the wings.`;
  return n === 1 ? 'One patron who prefers to remain in the wings.' : `${n} patrons who prefer to remain in the wings.`;
}

const CREDITS: { name: string; does: string; licence: string }[] = [
  { name: 'Courier Prime', does: 'the typeface for scripts, by the Courier Prime Project Authors', licence: 'SIL Open Font License 1.1' },
  { name: 'SCOWL', does: 'the word list for checking spelling in scripts, by Kevin Atkinson and the Hunspell dictionary authors', licence: 'The SCOWL license' },
  { name: 'GTK and WebKitGTK', does: 'the application framework, by the GNOME and WebKit projects', licence: 'GNU LGPL 2.1 and BSD licenses' },
  { name: 'React', does: 'the interface library, by Meta Platforms and its contributors', licence: 'MIT License' },
  { name: 'ProseMirror', does: 'the text editors, by Marijn Haverbeke and its contributors', licence: 'MIT License' },
  { name: 'pdf-lib', does: 'the PDF export library, by Andrew Dillon', licence: 'MIT License' },
  { name: 'GNU FreeFont', does: 'the letters Courier Prime lacks in exports, by the Free Software Foundation', licence: 'GNU GPL 3 with the font exception' },
  { name: 'Droid Sans Fallback', does: 'Chinese and Japanese in exports, by Google', licence: 'Apache License 2.0' },
];

function Program({ roll, openSupport }: { roll: SponsorRoll; openSupport: () => void }) {
  const levels = billed(roll);
  const wings = inTheWings(roll);
  const empty = levels.length === 0 && roll.private === 0;
  const link = (text: string) => (
    <button type="button" className="link-button" onClick={openSupport}>
      {text}
    </button>
  );
  return (
    <Group label="The Program">
      {empty ? (
        <Note>
          {DARK_HOUSE} {link('It could be yours')}.
        </Note>
      ) : (
        <>
          {levels.map((l) => (
            <Fragment key={l.title}>
              <h5 className="program__level">{l.title}</h5>
              <ul className="program__names">
                {l.names.map((n) => (
                  <li key={n}>{n}</li>
                ))}
              </ul>
            </Fragment>
          ))}
          {wings ? <p className="program__wings">{wings}</p> : null}
        </>
      )}
      <Note>
        {"Vorlandine's sponsors on GitHub, by level, as of this version. Only names they chose to make public appear."}
        {empty ? null : (
          <>
            {' '}
            {link('Join them')}.
          </>
        )}
      </Note>
    </Group>
  );
}

export function AboutSection({ host, copyDiagnostics, sendFeedback, roll = BUILD_ROLL }: Pick<SectionProps, 'host' | 'copyDiagnostics' | 'sendFeedback'> & { roll?: SponsorRoll }) {
  const words = useSystemWords();
  const info = useAppInfo(host.appInfo);
  const quiet = (run: () => Promise<void>) => () => void run().catch(() => undefined);
  return (
    <SectionBody title="About">
      <div className="about__head">
        <AppMarkIcon size={40} />
        <div>
          <p className="about__name">Vorlandine</p>
          <p className="about__version">{info ? `Version ${info.version} · ${archLabel(info.arch, words)}` : 'Version'}</p>
        </div>
      </div>
      <div className="settings-buttons">
        <Button size="small" onClick={quiet(host.openLicense)}>
          Read the License
        </Button>
      </div>
      <Group label="Acknowledgments">
        <ul className="about__credits">
          {CREDITS.map((c) => (
            <li key={c.name}>
              <em>{c.name}</em>
              {`: ${c.does}. ${c.licence}.`}
            </li>
          ))}
        </ul>
      </Group>
      <Program roll={roll} openSupport={quiet(host.openSupport)} />
      <Group label="Diagnostics">
        <Row label="Technical details">
          <Button size="small" onClick={copyDiagnostics}>
            Copy Diagnostics
          </Button>
        </Row>
        <Note>{`Copies the Vorlandine and ${words.words.system} versions, your settings and recent errors as text for you to paste. Nothing is sent. It never includes play, file or folder names, or dictionary words.`}</Note>
        <Row label="Feedback">
          <Button size="small" onClick={sendFeedback}>
            Send Feedback…
          </Button>
        </Row>
        <Note>Your message goes privately to the Vorlandine team.</Note>
      </Group>
    </SectionBody>
  );
}
