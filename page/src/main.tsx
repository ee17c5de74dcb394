import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { boot } from './app/boot/boot';
import { arrangePaintedSignal } from './app/boot/painted';
import { createServices, ServicesProvider } from './app/services';
import { applyStoredAccent, startSystemAccent, startSystemCaret } from './app/settings/appearance';
import { loadDevHost, NO_HOST_TEXT, pageHost } from './storage/host';
import './ui/styles/kit.css';

const host = pageHost();
const services = createServices({ kind: host.kind, native: host.native, loadDevHost, events: window, window });
const { client, system } = services;

await boot({
  window,
  hostKind: host.kind,
  noHostText: NO_HOST_TEXT,
  capabilities: client.platform.capabilities,
  pagePainted: client.platform.pagePainted,
  record: client.telemetry.record,
  pageError: client.telemetry.pageError,
  applyStoredAccent: () => applyStoredAccent(window),
  startSystemAccent: () => startSystemAccent(window, client.settings.systemAccent),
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
