// The workspace's screens on the development host, as the page boots them, on a page of their
// own until the shell's panes take the real workspace record. Served by the development server only.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { boot } from '../../src/app/boot/boot';
import { arrangePaintedSignal } from '../../src/app/boot/painted';
import { QuitGate } from '../../src/app/QuitGate';
import { createServices, ServicesProvider, useServices } from '../../src/app/services';
import { applyStoredAccent } from '../../src/app/settings/appearance';
import { WorkspaceScreens } from '../../src/app/workspace';
import { loadDevHost, NO_HOST_TEXT, pageHost } from '../../src/storage/host';
import '../../src/ui/styles/kit.css';

const host = pageHost();
const services = createServices({ kind: host.kind, native: host.native, loadDevHost, events: window, window });
const { client, system } = services;

function Root() {
  const { system: words } = useServices();
  return (
    <main data-testid="app-root" data-keys={words.keyStyle()} data-file-manager={words.systemWords().fileManager}>
      <WorkspaceScreens />
      <QuitGate />
    </main>
  );
}

await boot({
  window,
  hostKind: host.kind,
  noHostText: NO_HOST_TEXT,
  capabilities: client.platform.capabilities,
  pagePainted: client.platform.pagePainted,
  record: client.telemetry.record,
  pageError: client.telemetry.pageError,
  applyStoredAccent: () => applyStoredAccent(window),
  startSystemAccent: () => undefined,
  startSystemCaret: () => undefined,
  setKeyStyle: system.setKeyStyle,
  setSystemWords: system.setSystemWords,
  render: (root) =>
    createRoot(root).render(
      <StrictMode>
        <ServicesProvider services={services}>
          <Root />
        </ServicesProvider>
      </StrictMode>,
    ),
  arrangePainted: (painted) => arrangePaintedSignal(window, painted),
});
