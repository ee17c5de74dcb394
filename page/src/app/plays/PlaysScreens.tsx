// What the window shows while no play is open: Welcome while no folder is open, the Plays screen
// on a Plays folder.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { openSettings } from '../../ui/focus/openers';
import { useSettings, useSettingsStore } from '../../ui/settings/settings-context';
import { useServices } from '../services/services';
import type { Workspace } from '../workspace/types';
import { usePlayPages } from './use-play-pages';
import { VaultScreen } from './VaultScreen';
import { WelcomeScreen } from './WelcomeScreen';
import './workspace.css';

export const IMPORT_DRAFT_EVENT = 'vorlandine:import-draft';

/** `newPlayAsk` counts the asks for a new play from the menu bar. */
export function PlaysScreens({ ws, newPlayAsk = 0, tutorialInvitation }: { ws: Workspace; newPlayAsk?: number; tutorialInvitation?: ReactNode }) {
  const { client } = useServices();
  // Outlives the Plays screen: an ask made inside a play is answered once the screen is back.
  const answered = useRef(0);
  const settings = useSettings();
  const store = useSettingsStore();
  const [lastVault, setLastVault] = useState<string | null>(null);
  const picker = ws.mode === 'picker' && ws.vaultRoot !== null;
  // The pages are counted while the screen stays: a play asked for is opened first.
  const [opening, setOpening] = useState(false);
  const pages = usePlayPages(ws.plays, picker && settings.showProgress && !opening);
  useEffect(() => {
    if (ws.booted && ws.vaultRoot === null) void client.settings.getLastVault().then(setLastVault, () => setLastVault(null));
  }, [client, ws.booted, ws.vaultRoot]);
  const importDraft = (files?: File[]) => window.dispatchEvent(new CustomEvent(IMPORT_DRAFT_EVENT, { detail: { files: files ?? [] } }));

  let screen = null;
  if (ws.mode === 'workspace') return null;
  if (ws.vaultRoot !== null)
    screen = (
      <VaultScreen
        vaultRoot={ws.vaultRoot}
        wherePlaysLive={ws.wherePlaysLive}
        plays={ws.plays}
        hint={ws.playsFolderHint}
        lookingBelow={ws.lookingBelow}
        onUseFolder={ws.openFolderBelow}
        onKeepFolder={ws.keepPlaysFolder}
        onOpen={(play) => {
          setOpening(true);
          void ws.enterPlay(play).finally(() => setOpening(false));
        }}
        onCreate={(title, script) => void ws.createPlay(title, script)}
        onUpdate={(dir, patch) => void ws.updatePlay(dir, patch)}
        onImport={importDraft}
        newPlayAsk={newPlayAsk}
        newPlayAnswered={answered.current}
        onNewPlayAnswered={(ask) => (answered.current = ask)}
        statuses={settings.playStatuses}
        showProgress={settings.showProgress}
        pages={pages}
        tutorialInvitation={tutorialInvitation}
      />
    );
  else if (ws.booted)
    screen = (
      <WelcomeScreen
        cloudRoot={ws.cloudRoot}
        suggestedFolder={ws.suggestedFolder}
        lastVault={lastVault}
        onChooseCloud={() => void ws.openCloudFolder()}
        onChooseDocuments={() => void ws.openDocumentsFolder()}
        onChooseFolder={() => void ws.openFolder()}
        onReopenLast={() => lastVault !== null && void ws.adoptPlaysFolder(lastVault)}
        privacyNotice={!settings.privacyNoticeSeen}
        onPrivacyNoticeSeen={() => store.update({ privacyNoticeSeen: true })}
        onPrivacySettings={() => openSettings('privacy')}
      />
    );
  return (
    <div className="ws-stage" data-testid="workspace-stage">
      {screen}
    </div>
  );
}
