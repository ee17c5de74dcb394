// The page's boot, from the parsed document to the first render of the root.
import type { Capabilities, KeyStyle, SystemWords } from '../../storage/capabilities';
import type { HostKind } from '../../storage/host';
import type { PageFrame, TelemetryEvent } from '../../storage/records';
import { pageErrorSignal } from './page-error-signal';
import { reportBootFailure } from './report-boot-failure';

export const NO_HOST_DETAIL = 'This page runs only inside Vorlandine. Nothing was opened or changed.';

export interface BootDeps {
  window: Window;
  hostKind: HostKind;
  noHostText: string;
  capabilities: () => Promise<Capabilities>;
  pagePainted: () => Promise<unknown>;
  record: (event: TelemetryEvent) => void;
  pageError: (name: string, frames: PageFrame[]) => void;
  applyStoredAccent: () => void;
  startSystemAccent: () => void;
  startSystemCaret: () => void;
  setKeyStyle: (keys: KeyStyle) => void;
  setSystemWords: (words: SystemWords) => void;
  /** Creates the rendering root on the root element and renders the shell, in strict mode. */
  render: (root: HTMLElement) => void;
  arrangePainted: (painted: () => Promise<unknown>) => void;
}

function stackOf(value: unknown): string | undefined {
  return value instanceof Error && typeof value.stack === 'string' && value.stack !== '' ? value.stack : undefined;
}

export function installErrorHandlers(deps: Pick<BootDeps, 'window' | 'record' | 'pageError'>): void {
  const { window: win } = deps;
  const fail = { document: win.document, record: deps.record };
  win.addEventListener('error', (event: ErrorEvent) => {
    const where = event.filename ? `${event.filename}:${event.lineno}:${event.colno}` : '';
    if (event.error !== null && event.error !== undefined) {
      const signal = pageErrorSignal(event.error, where);
      deps.pageError(signal.name, signal.frames);
    }
    const detail = stackOf(event.error) ?? (event.filename ? `${event.filename}:${event.lineno}` : '');
    reportBootFailure(String(event.message), detail, fail);
  });
  win.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    const signal = pageErrorSignal(event.reason, '', 'UnhandledRejection');
    deps.pageError(signal.name, signal.frames);
    reportBootFailure('Unhandled rejection', stackOf(event.reason) ?? String(event.reason), fail);
  });
}

function isKeyStyle(value: unknown): value is KeyStyle {
  return value === 'mac' || value === 'pc';
}

function isSystemWords(value: unknown): value is SystemWords {
  if (typeof value !== 'object' || value === null) return false;
  const w = value as Record<string, unknown>;
  return ['machine', 'system', 'fileManager', 'trash'].every((k) => typeof w[k] === 'string');
}

export async function boot(deps: BootDeps): Promise<void> {
  const win = deps.window;
  const root = win.document.getElementById('root');
  if (!root) throw new Error('missing #root');

  deps.applyStoredAccent();

  // A page with no host must say so rather than run where the writer's words would go nowhere.
  if (deps.hostKind === 'none') {
    reportBootFailure(deps.noHostText, NO_HOST_DETAIL, { document: win.document, record: deps.record });
    return;
  }

  deps.startSystemAccent();
  deps.startSystemCaret();

  const nav = win.navigator;
  if (deps.hostKind === 'native' && /mac/i.test(nav.platform || nav.userAgent)) {
    win.document.documentElement.classList.add('is-macos');
  }

  installErrorHandlers(deps);

  try {
    const record = await deps.capabilities();
    if (isKeyStyle(record?.keys)) deps.setKeyStyle(record.keys);
    if (isSystemWords(record?.words)) deps.setSystemWords(record.words);
  } catch {
    // The page renders with a Mac's key style and words.
  }
  deps.render(root);
  deps.arrangePainted(deps.pagePainted);
}
