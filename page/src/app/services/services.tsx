// The page's services, made once at boot and handed down through context, so a screen reaches
// the host, its own-write notes, the system words and the formats only through what it was given.
// Tests build their own with `createServices` over a fake bridge.
import { createContext, useContext, type ReactNode } from 'react';
import { createFormatStore, type FormatStore } from '../../format/store';
import type { SettingsStore } from '../../storage/settings';
import { KitProvider } from '../../ui/kit-context';
import { SettingsProvider } from '../../ui/settings/settings-context';
import { createProgramSettingsStore } from './program-settings';
import type { NativeBridge } from '../../storage/bridge';
import { createCapabilityRecord, type CapabilityRecord } from '../../storage/capabilities';
import { createCommandClient, type CommandClient } from '../../storage/command-client';
import type { HostKind } from '../../storage/host';
import { createOwnWrites, type OwnWrites } from '../../storage/own-writes';
import type { VaultPort } from '../../workspace/vault-port';
import { createSystemStyle, type SystemStyle } from './system-style';

export interface Services {
  readonly client: CommandClient;
  readonly ownWrites: OwnWrites;
  readonly capabilities: CapabilityRecord;
  readonly system: SystemStyle;
  readonly formats: FormatStore;
  readonly settings: SettingsStore;
}

export interface ServicesHost {
  kind: HostKind;
  native?: NativeBridge | undefined;
  loadDevHost?: () => Promise<NativeBridge>;
  /** Where the client fires its page events; the window in the page. */
  events?: EventTarget;
  /** The page's window: the settings mirror's storage, and the document the settings restyle. */
  window?: Window;
}

export function createServices(host: ServicesHost): Services {
  const ownWrites = createOwnWrites();
  const capabilities = createCapabilityRecord();
  const client = createCommandClient({
    kind: host.kind,
    ...(host.native ? { native: host.native } : {}),
    ...(host.loadDevHost ? { loadDevHost: host.loadDevHost } : {}),
    ...(host.events ? { events: host.events } : {}),
    writes: ownWrites,
    capabilities,
  });
  return {
    client,
    ownWrites,
    capabilities,
    system: createSystemStyle(),
    formats: createFormatStore(() => client.formats.listUser()),
    settings: createProgramSettingsStore(client.settings, host.window),
  };
}

// The client's `vault` is what the workspace's file modules are handed as their port.
type Fits<T extends VaultPort> = T;
export type ClientVault = Fits<CommandClient['vault']>;

const ServicesContext = createContext<Services | null>(null);

/** The services, and the interface kit's settings, key style, words and glyphs drawn from them. */
export function ServicesProvider({ services, children }: { services: Services; children: ReactNode }) {
  const { system, settings, client } = services;
  return (
    <ServicesContext.Provider value={services}>
      <SettingsProvider store={settings}>
        <KitProvider keyStyle={system.keyStyle()} words={system.systemWords()} formattingSymbols={client.platform.formattingSymbols}>
          {children}
        </KitProvider>
      </SettingsProvider>
    </ServicesContext.Provider>
  );
}

export const NO_SERVICES_TEXT = 'This part of the page was drawn outside the page services.';

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error(NO_SERVICES_TEXT);
  return services;
}
