// Which panel each section of Settings shows. A section without an entry is left out of the list,
// so a later panel only adds its line here.
import { HELP_EVENT } from '../../../tutorial/events';
import { HelpContent, ShortcutList } from '../../shell/dialogs';
import { AboutSection } from '../sections/AboutSection';
import { AppearanceSection } from '../sections/AppearanceSection';
import { GeneralSection } from '../sections/GeneralSection';
import { PrivacySection } from '../sections/PrivacySection';
import { WritingSection } from '../sections/WritingSection';
import { UpdatesSlot } from '../../updates/UpdatesSlot';
import { FormatsSettingsSection } from '../../formats/FormatsRoom';
import { SectionBody } from './layout';
import type { SectionPanels } from './SettingsSheet';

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
  privacy: (p) => <PrivacySection host={p.host} />,
  updates: (p) => <UpdatesSlot appInfo={p.host.appInfo} />,
  about: (p) => <AboutSection host={p.host} copyDiagnostics={p.copyDiagnostics} sendFeedback={p.sendFeedback} />,
};
