import { expect, test } from 'vitest';
import { createCommandClient, NOT_GRANTED_TEXT } from './command-client';
import { createDevHost } from './dev-host/index';
import { MemoryStorage } from './dev-host/memory-storage';

function devClient(pc = false) {
  const host = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null, pc });
  return createCommandClient({ kind: 'dev', loadDevHost: async () => host, writes: { vaultOpenedAt: () => undefined, sendingWrite: () => () => undefined } });
}

test('the client drives the development host exactly as it drives the native bridge', async () => {
  const client = devClient();
  const root = await client.vault.pickFolder();
  expect(root).toBe('/dev/sample-vault');
  await expect(client.vault.open(root!)).resolves.toMatchObject({ root });
  await expect(client.vault.open('/elsewhere')).rejects.toBe(NOT_GRANTED_TEXT);

  const hash = await client.vault.create('Scratch/new.md', 'first');
  await expect(client.vault.read('Scratch/new.md')).resolves.toEqual({ content: 'first', hash });
  // A write that carries no hash can only create: it never replaces what is there.
  await expect(client.vault.write('Scratch/new.md', 'second', null as unknown as string)).resolves.toMatchObject({ status: 'collision', hash });
  await expect(client.vault.read('Scratch/new.md')).resolves.toMatchObject({ content: 'first' });
  await expect(client.vault.write('Scratch/new.md', 'second', hash)).resolves.toMatchObject({ status: 'ok' });

  const caps = await client.platform.capabilities();
  expect([caps.keys, caps.words.fileManager, caps.canReveal]).toEqual(['mac', 'Finder', false]);
  expect((await devClient(true).platform.capabilities()).keys).toBe('pc');
});
