// Privacy: the usage and crash reports switch, and what it promises.
import { useSystemWords } from '../../../ui/kit-context';
import { useSettings, useSettingsStore } from '../../../ui/settings/settings-context';
import { useToast } from '../../../ui/toast/ToastHost';
import { Button } from '../../../ui/controls/Button';
import { Group, Note, SectionBody, SwitchRow } from '../../parts/settings-layout';
import type { SectionProps } from '../sheet/SettingsSheet';

/** `updatesOffered`: this copy can check for updates, so the note points at that setting too. */
export function PrivacySection({ host, updatesOffered }: Pick<SectionProps, 'host'> & { updatesOffered: boolean }) {
  const settings = useSettings();
  const store = useSettingsStore();
  const words = useSystemWords();
  const toast = useToast();
  const system = words.words.system;
  return (
    <SectionBody title="Privacy">
      <Group label="Reports">
        <SwitchRow
          label="Share anonymous usage and crash reports"
          on={settings.shareAnalytics}
          onChange={(on) => store.update({ shareAnalytics: on })}
          note={`Counts launches and features used, with the Vorlandine and ${system} versions and chip. Crash reports include stack traces and the kind of failure. Never includes your writing, titles, character names, file names, paths, error messages or memory dumps.`}
        />
      </Group>
      <Note>
        {'Turning this off also discards reports that haven’t been sent.'}
        {updatesOffered ? ' Checking for updates is a separate setting, in Updates.' : ''}
        {' Send Feedback works with reports off.'}
      </Note>
      <div className="settings-buttons">
        <Button size="small" onClick={() => void host.openPrivacy().catch(() => toast({ kind: 'error', title: 'Could not open the privacy page.' }))}>
          Read the Privacy Policy
        </Button>
      </div>
    </SectionBody>
  );
}
