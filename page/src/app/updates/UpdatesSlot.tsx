// Settings › Updates: which version this is, where updates stand, the switch, the track and its
// key, Check Now and Restart to Update. The state comes from the update store; the rest are
// ordinary settings.
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { announce } from '../../ui/announce/announce';
import { Button } from '../../ui/controls/Button';
import { PopupButton } from '../../ui/controls/PopupButton';
import { TextField } from '../../ui/controls/TextField';
import { useSystemWords } from '../../ui/kit-context';
import { useToast } from '../../ui/toast/ToastHost';
import { errorText } from '../../storage/error-text';
import { useSettings, useSettingsStore } from '../../ui/settings/settings-context';
import { isUpdateTrackKey } from '../../storage/settings';
import type { AppInfo } from '../../storage/records';
import { Group, Note, Row, SectionBody, SwitchRow, useAppInfo } from '../parts/settings-layout';
import { checkForUpdatesNow, openReleaseNotes, restartToUpdate, useUpdateState } from './update-store';
import {
  INTEL_TRACK_NOTE,
  TRACK_LABELS,
  describeUpdates,
  offeredTracks,
  restartProblem,
  slowerTrackNote,
  spoken,
  stableOnly,
  type UpdateTrack,
} from './update-words';

export const TRACK_NOTES: Record<UpdateTrack, string> = {
  stable: 'Each new release.',
  beta: 'Each new release, and test versions of it before it comes out.',
  alpha: 'Every change to Vorlandine as soon as it passes its tests. Checks every hour.',
};

export const NOT_A_KEY = 'That isn’t a key. Check that all of it was copied.';

/** Where updates come from and what a check sends, in this system's words. */
export function checkSendsNote(track: UpdateTrack, sendsKey: boolean, words: { system: string; machine: string }): string {
  const from =
    track === 'stable'
      ? 'Updates come from Vorlandine’s update site, or from Vorlandine’s releases on its source-hosting site when the update site doesn’t answer.'
      : 'Updates come from Vorlandine’s update site.';
  const chips = words.machine === 'Mac' ? 'Apple silicon or Intel' : 'an x64 or an Arm64 chip';
  const sends = sendsKey
    ? `A check sends the Vorlandine and ${words.system} versions, whether this ${words.machine} has ${chips}, and this copy’s key for Alpha.`
    : `A check sends the Vorlandine and ${words.system} versions, and whether this ${words.machine} has ${chips}.`;
  return `${from} ${sends} Each update is verified as coming from Vorlandine before it installs.`;
}

/** Speaks where updates stand, except while a check or a download is still going. */
export function announceUpdates(state: Parameters<typeof describeUpdates>[0], version: string | null, storeName?: string): void {
  if (spoken(state)) announce(describeUpdates(state, version, storeName));
}

const trackButtonId = 'settings-update-track';

function focusTrackNextFrame(): void {
  requestAnimationFrame(() => document.querySelector<HTMLElement>(`#${trackButtonId} button`)?.focus());
}

function AlphaKey({ onAdded }: { onAdded: () => void }) {
  const store = useSettingsStore();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [problem, setProblem] = useState('');
  const field = useRef<HTMLInputElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const problemId = 'alpha-key-problem';

  useEffect(() => {
    if (open) field.current?.focus();
  }, [open]);

  const cancel = () => {
    setOpen(false);
    setText('');
    setProblem('');
    requestAnimationFrame(() => opener.current?.focus());
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const key = text.trim();
    if (!isUpdateTrackKey(key)) {
      setProblem(NOT_A_KEY);
      return;
    }
    void store.update({ updateTrackKey: key });
    setText('');
    announce('Key added. Alpha is now a track you can choose.');
    onAdded();
  };

  if (!open) {
    return (
      <Note>
        <button type="button" ref={opener} className="link-button" onClick={() => setOpen(true)}>
          Have a key?
        </button>
      </Note>
    );
  }
  return (
    <>
      <form className="dictionary__add" onSubmit={submit}>
        <TextField
          ref={field}
          aria-label="Key"
          placeholder="Key"
          maxLength={200}
          autoComplete="off"
          autoCapitalize="off"
          autoCorrect="off"
          spellCheck={false}
          aria-describedby={problemId}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setProblem('');
          }}
        />
        <Button size="small" type="submit" disabled={text.trim() === ''}>
          Add Key
        </Button>
        <Button size="small" onClick={cancel}>
          Cancel
        </Button>
      </form>
      <p id={problemId} className="settings-problem" aria-live="polite">
        {problem}
      </p>
    </>
  );
}

export function UpdatesSlot({ appInfo }: { appInfo: () => Promise<AppInfo> }) {
  const settings = useSettings();
  const store = useSettingsStore();
  const system = useSystemWords();
  const toast = useToast();
  const words = system.words;
  const info = useAppInfo(appInfo);
  const state = useUpdateState();
  const [askedHere, setAskedHere] = useState(false);
  const [status, setStatus] = useState('');
  const statusId = useId();

  const version = info?.version ?? null;
  const tracks = info?.tracks ?? null;
  const intel = stableOnly(tracks);
  const alphaBuilt = tracks === null || tracks.includes('alpha');
  const track = settings.updateTrack;
  const hasKey = settings.hasUpdateTrackKey;
  const alphaWithoutKey = track === 'alpha' && !hasKey && alphaBuilt;
  const fromStore = state.kind === 'unavailable';
  const local = fromStore && info?.channel === 'local';
  const canCheck = !['unconfigured', 'unavailable', 'checking', 'downloading', 'ready', 'installing'].includes(state.kind);

  // A check asked here ends in a sentence the writer hears.
  useEffect(() => {
    if (!askedHere || state.kind === 'checking' || state.kind === 'downloading') return;
    setAskedHere(false);
    announceUpdates(state, version, system.storeName);
  }, [askedHere, state, version, system.storeName]);

  const useStable = () => {
    void store.update({ updateTrack: 'stable' });
    announce('Track set to Stable.');
    focusTrackNextFrame();
  };
  const slower = slowerTrackNote(track, version);
  const readyVersion = state.kind === 'ready' ? String(state.version ?? '') : null;
  const versionLine = local
    ? `Vorlandine ${version ?? ''}, built on this ${words.machine}. It doesn’t update itself.`
    : describeUpdates(state, version, system.storeName);

  return (
    <SectionBody title="Updates">
      {!fromStore ? (
        <>
          <Group label="Automatic updates">
            <SwitchRow
              label="Check for updates automatically"
              on={settings.checkForUpdates}
              onChange={(on) => store.update({ checkForUpdates: on })}
              note={`Checks when Vorlandine opens and ${track === 'alpha' ? 'every hour' : 'once a day'}, then downloads any new version in the background. Vorlandine restarts to install it only when you choose.`}
            />
          </Group>
          <Group label="Update track">
            <Row label="Track">
              {intel ? (
                <span>Stable</span>
              ) : (
                <span id={trackButtonId}>
                  <PopupButton<UpdateTrack>
                    label="Track"
                    options={offeredTracks(tracks, track, hasKey).map((t) => ({ value: t, label: TRACK_LABELS[t] }))}
                    value={track}
                    onChange={(t) => store.update({ updateTrack: t })}
                  />
                </span>
              )}
            </Row>
            {alphaWithoutKey ? (
              <div className="settings-row">
                <Note>{'Alpha needs a key, and this copy doesn’t have one, so Vorlandine isn’t checking for updates.'}</Note>
                <Button size="small" onClick={useStable}>
                  Use Stable
                </Button>
              </div>
            ) : (
              <Note>{intel ? INTEL_TRACK_NOTE : TRACK_NOTES[track]}</Note>
            )}
            {slower ? <Note>{slower}</Note> : null}
            {!hasKey && alphaBuilt ? <AlphaKey onAdded={focusTrackNextFrame} /> : null}
          </Group>
        </>
      ) : null}
      <Group label="This version">
        <Row label={versionLine}>
          {fromStore ? null : state.kind === 'ready' ? (
            <Button
              size="small"
              treatment="primary"
              data-testid="update-restart"
              onClick={() => {
                void restartToUpdate().then((result) => setStatus(restartProblem(result)));
              }}
            >
              Restart to Update
            </Button>
          ) : (
            <Button
              size="small"
              disabled={!canCheck}
              onClick={() => {
                setAskedHere(true);
                void checkForUpdatesNow();
              }}
            >
              Check Now
            </Button>
          )}
        </Row>
        <p id={statusId} className="settings-note" role="status">
          {status}
        </p>
        <Note>
          <button type="button" role="link" className="link-button" onClick={() =>
              void openReleaseNotes(readyVersion).catch((e: unknown) =>
                toast({ kind: 'error', title: 'The release notes could not be opened.', detail: errorText(e), code: 'E-OTHER' }),
              )
            }>
            {readyVersion ? `What’s new in ${readyVersion}` : 'Release notes'}
          </button>
        </Note>
        {!fromStore ? <Note>{checkSendsNote(track, track === 'alpha' && alphaBuilt, words)}</Note> : null}
      </Group>
    </SectionBody>
  );
}
