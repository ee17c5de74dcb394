// Test support: the command client over a fresh development host, with one play of our own open.
import { createCommandClient } from '../../storage/command-client';
import { createDevHost, type DevHost } from '../../storage/dev-host';
import { MemoryStorage } from '../../storage/dev-host/memory-storage';
import type { BinderContext } from '../binder-ops';
import { readPlayFile, serializePlay, type BinderItem, type PlayFile } from '../play-file';

export function devClient(now?: () => number) {
  const dev = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null, pc: true, ...(now ? { now } : {}) });
  const client = createCommandClient({
    kind: 'dev',
    loadDevHost: async () => dev,
    writes: { vaultOpenedAt: () => undefined, sendingWrite: () => () => undefined },
    events: new EventTarget(),
  });
  return { dev, client };
}

export type DevClient = ReturnType<typeof devClient>['client'];

export function playOf(binder: BinderItem[], scripts: PlayFile['scripts'] = {}): PlayFile {
  return {
    kind: 'vorlandine/play',
    schemaVersion: 1,
    id: '01K05Q00000000000000TESTPL',
    created: '2026-01-01T00:00:00.000Z',
    modified: '2026-01-01T00:00:00.000Z',
    generator: { app: 'Vorlandine', version: '1.0.0' },
    settings: {},
    binder,
    scripts,
  };
}

/** A play folder "Test" in the sample Plays folder holding `files`, opened as the vault. */
export async function openTestPlay(binder: BinderItem[], files: Record<string, string>, dev?: DevHost, client?: DevClient) {
  const made = dev && client ? { dev, client } : devClient();
  const root = await made.client.vault.pickFolder();
  for (const [rel, text] of Object.entries(files)) made.dev.hooks.mockQuietWrite!(`Test/${rel}`, text);
  made.dev.hooks.mockQuietWrite!('Test/Test.vorlandine', serializePlay(playOf(binder)));
  await made.client.vault.open(`${root}/Test`, 'P');
  const read = await readPlayFile(made.client.vault, 'Test.vorlandine');
  if (read.status !== 'valid') throw new Error('test play did not read');
  const ctx: BinderContext = { playPath: 'Test.vorlandine', play: read.data, hash: read.hash };
  const peek = (rel: string) => made.dev.hooks.mockPeek!(rel) as string | null;
  return { ...made, ctx, peek };
}
