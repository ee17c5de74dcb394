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
import { setKeyStyle, setSystemWords } from './app/system-style';
import { HOST_KIND, NO_HOST_TEXT, platform, settings, telemetry } from './storage/ipc';

await boot({
  window,
  hostKind: HOST_KIND,
  noHostText: NO_HOST_TEXT,
  capabilities: platform.capabilities,
  pagePainted: platform.pagePainted,
  record: telemetry.record,
  pageError: telemetry.pageError,
  applyStoredAccent: () => applyStoredAppearance(window),
  // The accent's colours come with the settings; until then the answer is only asked for.
  startSystemAccent: () => startSystemAccent(window, settings.systemAccent, () => undefined),
  startSystemCaret: () => startSystemCaret(window, settings.steadyCaret),
  setKeyStyle,
  setSystemWords,
  render: (root) =>
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  arrangePainted: (painted) => arrangePaintedSignal(window, painted),
});
