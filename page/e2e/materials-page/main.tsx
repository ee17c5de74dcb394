// A character sheet in its pane on the development host, on a page of its own until the shell
// routes materials into panes. Served by the development server only.
import { useEffect, useMemo, useState } from 'react';
import { startPage } from '../../src/app/boot/start';
import { documentHost } from '../../src/app/materials/document-host';
import { MaterialSessions } from '../../src/app/materials/material-sessions';
import { MaterialPane } from '../../src/app/material-editor/MaterialPane';
import { useServices } from '../../src/app/services/services';
import { createSessionServices } from '../../src/app/script/session-services';
import { captureDocumentScope } from '../../src/app/saving/scope';
import { createRefusedSaves } from '../../src/storage/refused-saves';
import type { SaveProblem } from '../../src/storage/save-refusal';
import { readPlayFile } from '../../src/workspace/play-file';
import { flatten } from '../../src/workspace/binder-tree';
import { requestPageFocus } from '../../src/ui/focus/page-focus-dom';
import '../../src/ui/styles/kit.css';

const PLAY_DIR = 'The Weight of Water';

declare global {
  interface Window {
    __materials?: MaterialSessions;
    __sheetPath?: string;
    __focusSheet?: () => void;
  }
}

function Root() {
  const { client, capabilities, system } = useServices();
  const sessions = useMemo(() => createSessionServices(client, window), [client]);
  const [store, setStore] = useState<MaterialSessions | null>(null);
  const [line, setLine] = useState('');
  const [status, setStatus] = useState('');
  const [id, setId] = useState('');
  useEffect(() => {
    let live = true;
    void (async () => {
      const root = (await client.vault.pickFolder())!;
      await client.vault.open(`${root}/${PLAY_DIR}`, null);
      const play = await readPlayFile(client.vault, `${PLAY_DIR}.vorlandine`);
      if (play.status !== 'valid' || !live) return;
      const say = (m: string | SaveProblem | null) => setLine(m === null ? '' : typeof m === 'string' ? m : `${m.title} ${m.detail} (${m.code})`);
      const refused = createRefusedSaves({ showProblem: say, showText: say, showNotice: say, pcWords: () => capabilities.pcWords(), playFolder: () => PLAY_DIR });
      const made = new MaterialSessions(
        documentHost({
          client,
          versions: sessions.versions,
          refused,
          scope: () => captureDocumentScope(() => ({ playId: play.data.id, generation: 1, changes: null }), client.vault),
          bufferGeneration: () => 1,
          beacon: () => undefined,
          captureRecovery: () => undefined,
          say,
          preserve: () => undefined,
          playFolder: () => PLAY_DIR,
          changed: () => undefined,
          status: setStatus,
        }),
      );
      const mara = flatten(play.data.binder).find((i) => i.path === 'Characters/Mara.md')!;
      await made.openMaterial(mara);
      window.__materials = made;
      window.__sheetPath = mara.path;
      window.__focusSheet = () => requestPageFocus(mara.id);
      setId(mara.id);
      setStore(made);
      document.body.dataset['ready'] = 'true';
    })();
    return () => {
      live = false;
    };
  }, [client, sessions, capabilities]);
  return (
    <main data-testid="app-root" data-keys={system.keyStyle()} style={{ height: '100vh', display: 'flex', flexDirection: 'column' }}>
      <p data-testid="status" style={{ margin: 0, padding: '2px 12px', fontSize: 11, opacity: 0.6 }}>
        {status}
      </p>
      <p data-testid="error-line" role="status" style={{ margin: 0, padding: '0 12px' }}>
        {line}
      </p>
      <div style={{ flex: 1, minHeight: 0 }}>{store && id ? <MaterialPane store={store} id={id} /> : null}</div>
    </main>
  );
}

await startPage(Root);
