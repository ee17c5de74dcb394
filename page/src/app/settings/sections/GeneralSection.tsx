// General: where the plays live, what a launch shows, the Plays screen's Progress column and the
// statuses a play can have.
import { Button } from '../../../ui/controls/Button';
import { PopupButton } from '../../../ui/controls/PopupButton';
import { useSystemWords } from '../../../ui/kit-context';
import { useSettings, useSettingsStore } from '../../../ui/settings/settings-context';
import { useToast } from '../../../ui/toast/ToastHost';
import { errorText } from '../../../storage/error-text';
import type { LaunchChoice } from '../../../storage/settings';
import { Group, Note, Row, SectionBody, SwitchRow } from '../../parts/settings-layout';
import type { SectionProps } from '../sheet/SettingsSheet';
import { StatusList } from './StatusList';

const LAUNCH_OPTIONS: { value: LaunchChoice; label: string }[] = [
  { value: 'lastPlay', label: 'Where you left off' },
  { value: 'plays', label: 'The Plays screen' },
];

const NOTHING_OPENS = /no app is set up to open it/u;

export function GeneralSection({ playsFolder, wherePlaysLive, onChangePlaysFolder, canReveal, host }: SectionProps) {
  const settings = useSettings();
  const store = useSettingsStore();
  const words = useSystemWords();
  const toast = useToast();
  const fileManager = words.words.fileManager;
  const reveal = () =>
    void host.revealPlaysFolder().catch((e: unknown) =>
      toast({
        kind: 'error',
        title: `The Plays folder could not be shown in ${fileManager}.`,
        // A desktop with nothing to show folders says so; anything else is the folder itself.
        detail: NOTHING_OPENS.test(errorText(e)) ? 'No app on this computer is set up to show folders.' : 'It may have been moved, renamed or deleted.',
        code: 'E-REVEAL',
      }),
    );
  return (
    <SectionBody title="General">
      <Group label="Plays folder">
        <Note>{playsFolder !== null ? wherePlaysLive : 'Your plays will be saved in the folder you choose.'}</Note>
        <p className="settings-path" title={playsFolder ?? undefined}>
          {playsFolder ?? 'No folder chosen'}
        </p>
        <div className="settings-buttons">
          {canReveal && playsFolder !== null ? (
            <Button size="small" onClick={reveal}>
              {`Reveal in ${fileManager}`}
            </Button>
          ) : null}
          <Button size="small" onClick={onChangePlaysFolder}>
            {playsFolder !== null ? 'Change…' : 'Choose…'}
          </Button>
        </div>
        {playsFolder !== null ? <Note>Changing the folder doesn’t move any plays. Vorlandine shows the plays in the new folder instead.</Note> : null}
      </Group>
      <Group label="When Vorlandine opens">
        <Row label="Show">
          <PopupButton
            label="Show when Vorlandine opens"
            options={LAUNCH_OPTIONS}
            value={settings.openAtLaunch}
            menuWidth={236}
            onChange={(v) => store.update({ openAtLaunch: v })}
          />
        </Row>
      </Group>
      <Group label="Plays screen">
        <SwitchRow label="Show Progress column" on={settings.showProgress} onChange={(on) => store.update({ showProgress: on })} note="Lists each play’s length in pages." />
      </Group>
      <Group label="Play statuses">
        <Note>
          Offered for plays on the Plays screen, in this order. New plays start with the first status. Renaming or deleting a status doesn’t change plays that
          already have it.
        </Note>
        <StatusList statuses={settings.playStatuses} onChange={(next) => store.update({ playStatuses: next })} />
      </Group>
    </SectionBody>
  );
}
