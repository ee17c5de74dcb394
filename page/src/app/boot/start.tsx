// The page's start: its services made once, then the boot around the given root.
import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { loadDevHost, NO_HOST_TEXT, pageHost } from '../../storage/host';
import { createServices, ServicesProvider } from '../services/services';
import { applyStoredAccent, startSystemAccent, startSystemCaret } from '../settings/appearance';
import { reportFormatsBy, reportThrough } from '../../diagnostics';
import { boot } from './boot';
import { askAtBoot } from '../workspace/boot-asks';
import { warmDeferredCode } from '../shell/deferred-loader';
import { browserStorage } from '../../storage/settings';
import { arrangePaintedSignal } from './painted';

export async function startPage(Root: ComponentType): Promise<void> {
  const host = pageHost();
  const services = createServices({ kind: host.kind, native: host.native, loadDevHost, events: window, window });
  const { client, system } = services;
  reportThrough(client.telemetry.record);
  reportFormatsBy(services.formats.snapshot);
  // Sent beside the capability record: the launch's road starts on these answers.
  if (host.kind !== 'none') askAtBoot(client, services.settings, browserStorage(), warmDeferredCode);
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
            <Root />
          </ServicesProvider>
        </StrictMode>,
      ),
    arrangePainted: (painted) => arrangePaintedSignal(window, painted),
  });
}
