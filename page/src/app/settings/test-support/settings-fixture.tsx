// A Settings sheet on a store whose host answers with what it was sent, for the sections' tests.
import { render } from '@testing-library/react';
import { useState } from 'react';
import { vi } from 'vitest';
import { applyPatch, createSettingsStore, DEFAULT_SETTINGS, type Settings, type SettingsPatch } from '../../../storage/settings';
import { KitProvider } from '../../../ui/kit-context';
import { PC_WORDS } from '../../../ui/keys/system-words';
import { SettingsProvider } from '../../../ui/settings/settings-context';
import { ToastHost } from '../../../ui/toast/ToastHost';
import { SECTION_PANELS } from '../../shell/settings-panels';
import { SettingsSheet, type SettingsHostPort } from '../sheet/SettingsSheet';
import type { SettingsSection } from '../sheet/sections';

export function renderSettings(at: SettingsSection, start: Partial<Settings> = {}, host: Partial<SettingsHostPort> = {}) {
  let stored: Settings = { ...DEFAULT_SETTINGS, ...start };
  const sent: SettingsPatch[] = [];
  const store = createSettingsStore(
    {
      get: async () => stored,
      update: async (patch) => {
        sent.push(patch);
        stored = applyPatch(stored, patch);
        return stored;
      },
    },
    null,
  );
  const port: SettingsHostPort = {
    revealPlaysFolder: vi.fn(async () => {}),
    openPrivacy: vi.fn(async () => {}),
    openLicense: vi.fn(async () => {}),
    openSupport: vi.fn(async () => {}),
    appInfo: vi.fn(async () => ({ version: '1.4.0', arch: 'x86_64', channel: 'download', tracks: ['stable', 'beta'] })),
    ...host,
  };
  const errors: string[] = [];
  const closed = vi.fn();
  function Harness() {
    const [section, setSection] = useState(at);
    return (
      <SettingsSheet
        section={section}
        onSection={setSection}
        onClose={closed}
        panels={SECTION_PANELS}
        playsFolder="/home/ada/Documents/Plays"
        wherePlaysLive="Your plays live in Documents."
        onChangePlaysFolder={vi.fn()}
        canReveal
        plays={[]}
        onOpenDesigner={vi.fn()}
        host={port}
        copyDiagnostics={vi.fn()}
        sendFeedback={vi.fn()}
      />
    );
  }
  const view = render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <SettingsProvider store={store}>
        <ToastHost onError={(code) => errors.push(code)}>
          <Harness />
        </ToastHost>
      </SettingsProvider>
    </KitProvider>,
  );
  return { view, store, sent, port, errors, closed, stored: () => stored };
}
