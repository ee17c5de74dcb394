// Which host the page's command client talks to. Decided once, when the page loads.
import type { NativeBridge } from './bridge';
import { NO_HOST_TEXT, type HostKind } from './host-kind';

export { NO_HOST_TEXT, type HostKind };

declare global {
  interface Window {
    __VORLANDINE_NATIVE__?: NativeBridge;
    __VORLANDINE_FIXTURE__?: unknown;
    __VORLANDINE_FIXTURE_PC__?: unknown;
  }
}

export const NO_DEV_HOST_TEXT = 'The development host is not part of this build.';

export function isBridge(value: unknown): value is NativeBridge {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as NativeBridge).invoke === 'function' &&
    typeof (value as NativeBridge).listen === 'function'
  );
}

/**
 * Inside the native shell the native bridge is always used, whatever a flag says. Outside it the
 * development host runs only in a development build or on a test page that set the fixture flag
 * before it loaded; a release page without a bridge gets no host at all, so it fails loudly
 * instead of keeping the writer's words in memory.
 */
export function chooseHost(env: { native: unknown; dev: boolean; fixture: unknown }): HostKind {
  if (isBridge(env.native)) return 'native';
  if (env.dev || env.fixture === true) return 'dev';
  return 'none';
}

interface DevHostModule {
  createDevHost: () => NativeBridge;
}

// A glob, so that a build without the development host still builds; the module is its own chunk,
// fetched only when the development host is chosen.
const devHostModules = import.meta.glob<DevHostModule>('./dev-host/index.ts');

export async function loadDevHost(): Promise<NativeBridge> {
  const load = devHostModules['./dev-host/index.ts'];
  if (!load) throw NO_DEV_HOST_TEXT;
  const mod = await load();
  return mod.createDevHost();
}

/** The host of this page, read from the window as the page loads. */
export function pageHost(): { kind: HostKind; native: NativeBridge | undefined } {
  const w = typeof window === 'undefined' ? undefined : window;
  const native = w?.__VORLANDINE_NATIVE__;
  const kind = chooseHost({ native, dev: import.meta.env.DEV, fixture: w?.__VORLANDINE_FIXTURE__ });
  return { kind, native: kind === 'native' ? native : undefined };
}
