// Which panel each section of Settings shows. A section without an entry is left out of the list,
// so a later panel only adds its line here.
import { HELP_EVENT } from '../../tutorial/events';
import { HelpContent, ShortcutList } from './dialogs';
import { AboutSection } from '../settings/sections/AboutSection';
import { AppearanceSection } from '../settings/sections/AppearanceSection';
import { GeneralSection } from '../settings/sections/GeneralSection';
import { PrivacySection } from '../settings/sections/PrivacySection';
import { WritingSection } from '../settings/sections/WritingSection';
import { UpdatesSlot } from '../updates/UpdatesSlot';
import { useUpdateState } from '../updates/update-store';
import { FormatsSettingsSection } from '../formats/FormatsRoom';
import { SectionBody } from '../parts/settings-layout';
import type { SectionPanels, SectionProps } from '../settings/sheet/SettingsSheet';

function Privacy({ host }: Pick<SectionProps, 'host'>) {
  const updates = useUpdateState();
  return <PrivacySection host={host} updatesOffered={updates.kind !== 'unavailable'} />;
}

export const SECTION_PANELS: SectionPanels = {
  general: (p) => <GeneralSection {...p} />,
  appearance: () => <AppearanceSection />,
  writing: () => <WritingSection />,
  formats: (p) => <FormatsSettingsSection plays={p.plays} canReveal={p.canReveal} closeSettings={p.onOpenDesigner} />,
  shortcuts: () => (
    <SectionBody title="Keyboard Shortcuts">
      <ShortcutList />
    </SectionBody>
  ),
  help: (p) => (
    <SectionBody title="Help & Feedback">
      <HelpContent
        onOpen={() => {
          p.onClose();
          requestAnimationFrame(() => window.dispatchEvent(new Event(HELP_EVENT)));
        }}
      />
    </SectionBody>
  ),
  privacy: (p) => <Privacy host={p.host} />,
  updates: (p) => <UpdatesSlot appInfo={p.host.appInfo} />,
  about: (p) => <AboutSection host={p.host} copyDiagnostics={p.copyDiagnostics} sendFeedback={p.sendFeedback} />,
};
