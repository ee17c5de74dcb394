import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import {
  applyStoredAppearance,
  startSystemAccent,
  startSystemCaret,
} from './app/boot/appearance';
import { boot } from './app/boot/boot';
import { arrangePaintedSignal } from './app/boot/painted';
import { createServices, ServicesProvider } from './app/services';
import { loadDevHost, NO_HOST_TEXT, pageHost } from './storage/host';

const host = pageHost();
const services = createServices({ kind: host.kind, native: host.native, loadDevHost, events: window });
const { client, system } = services;

await boot({
  window,
  hostKind: host.kind,
  noHostText: NO_HOST_TEXT,
  capabilities: client.platform.capabilities,
  pagePainted: client.platform.pagePainted,
  record: client.telemetry.record,
  pageError: client.telemetry.pageError,
  applyStoredAccent: () => applyStoredAppearance(window),
  // The accent's colours come with the settings; until then the answer is only asked for.
  startSystemAccent: () => startSystemAccent(window, client.settings.systemAccent, () => undefined),
  startSystemCaret: () => startSystemCaret(window, client.settings.steadyCaret),
  setKeyStyle: system.setKeyStyle,
  setSystemWords: system.setSystemWords,
  render: (root) =>
    createRoot(root).render(
      <StrictMode>
        <ServicesProvider services={services}>
          <App />
        </ServicesProvider>
      </StrictMode>,
    ),
  arrangePainted: (painted) => arrangePaintedSignal(window, painted),
});
