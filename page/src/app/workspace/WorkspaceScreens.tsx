// What stands in the window for the workspace until the shell's panes arrive: Welcome while no
// folder is open, the Plays screen on a Plays folder, the open play's overview inside a play.
import { useEffect, useState } from 'react';
import { openSettings } from '../../ui/focus/openers';
import { ToastHost, useToast } from '../../ui/toast/ToastHost';
import { useSettings, useSettingsStore } from '../../ui/settings/settings-context';
import { useServices } from '../services';
import { PlayOverview } from './PlayOverview';
import type { Workspace } from './types';
import { usePlayPages } from './use-play-pages';
import { useWorkspace } from './use-workspace';
import { VaultScreen } from './VaultScreen';
import { WelcomeScreen } from './WelcomeScreen';
import './workspace.css';

export const IMPORT_DRAFT_EVENT = 'vorlandine:import-draft';

function Messages({ ws }: { ws: Workspace }) {
  const toast = useToast();
  useEffect(() => {
    if (ws.error === null) return;
    const e = ws.error;
    toast(typeof e === 'string' ? { kind: 'error', title: e } : { kind: 'error', title: e.title, detail: e.detail, code: e.code, ms: 12_000 });
    ws.dismissError();
  }, [ws, ws.error, toast]);
  useEffect(() => {
    if (ws.notice === null) return;
    toast({ kind: 'ok', title: ws.notice });
    ws.dismissNotice();
  }, [ws, ws.notice, toast]);
  return null;
}

export function WorkspaceStage({ ws }: { ws: Workspace }) {
  const { client } = useServices();
  const settings = useSettings();
  const store = useSettingsStore();
  const [lastVault, setLastVault] = useState<string | null>(null);
  const picker = ws.mode === 'picker' && ws.vaultRoot !== null;
  const pages = usePlayPages(ws.plays, picker && settings.showProgress);
  useEffect(() => {
    if (ws.booted && ws.vaultRoot === null) void client.settings.getLastVault().then(setLastVault, () => setLastVault(null));
  }, [client, ws.booted, ws.vaultRoot]);
  const importDraft = (files?: File[]) => window.dispatchEvent(new CustomEvent(IMPORT_DRAFT_EVENT, { detail: { files: files ?? [] } }));

  let screen = null;
  if (ws.mode === 'workspace') screen = <PlayOverview ws={ws} />;
  else if (ws.vaultRoot !== null)
    screen = (
      <VaultScreen
        vaultRoot={ws.vaultRoot}
        wherePlaysLive={ws.wherePlaysLive}
        plays={ws.plays}
        hint={ws.playsFolderHint}
        lookingBelow={ws.lookingBelow}
        onUseFolder={ws.openFolderBelow}
        onKeepFolder={ws.keepPlaysFolder}
        onOpen={(play) => void ws.enterPlay(play)}
        onCreate={(title, script) => void ws.createPlay(title, script)}
        onUpdate={(dir, patch) => void ws.updatePlay(dir, patch)}
        onImport={importDraft}
        newPlayAsk={0}
        statuses={settings.playStatuses}
        showProgress={settings.showProgress}
        pages={pages}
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
      <Messages ws={ws} />
      {screen}
    </div>
  );
}

/** Mounts the workspace once and shows its screens. */
export function WorkspaceScreens() {
  const ws = useWorkspace();
  return (
    <ToastHost>
      <WorkspaceStage ws={ws} />
    </ToastHost>
  );
}
