// The walk that makes a binder agree with its folder, for a play of 1,000 files on the
// development host: the steady walk that finds everything, and the first walk that files it all.
import { loadavg } from 'node:os';
import type * as Client from '../src/storage/command-client';
import { createDevHost, ROOT } from '../src/storage/dev-host';
import { MemoryStorage } from '../src/storage/dev-host/memory-storage';
import { reconcileBinder } from '../src/workspace/reconcile';
import { loadPageModules, percentile } from './gen';
import { fmt } from './stats';

const FILES = 1000;
const FOLDERS = 20;
const GOAL_MS = 100;

export async function run(): Promise<void> {
  const dev = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null });
  const hooks = dev.hooks as Record<string, (...a: unknown[]) => unknown>;
  for (let i = 0; i < FILES; i++) {
    const folder = `Folder ${String(i % FOLDERS).padStart(2, '0')}`;
    const name = i % 10 === 0 ? `Draft ${i}.fountain` : `Note ${i}.md`;
    hooks.mockQuietWrite!(`Big/${folder}/${name}`, i % 10 === 0 ? 'Title: Draft\n' : `---\ntype: document\n---\nNote ${i}\n`);
  }
  const loaded = await loadPageModules<typeof Client>(['/src/storage/command-client.ts']);
  const { createCommandClient } = loaded.modules[0]!;
  const client = createCommandClient({
    kind: 'dev',
    loadDevHost: async () => dev,
    writes: { vaultOpenedAt: () => undefined, sendingWrite: () => () => undefined },
    events: new EventTarget(),
  });
  await client.vault.pickFolder();
  await client.vault.open(`${ROOT}/Big`, 'P');

  const f0 = performance.now();
  const first = await reconcileBinder(client.vault, [], { graceMs: 0 });
  const firstMs = performance.now() - f0;
  const binder = first.binder;
  const times: number[] = [];
  for (let i = 0; i < 15; i++) {
    const t0 = performance.now();
    const r = await reconcileBinder(client.vault, binder, { graceMs: 0 });
    times.push(performance.now() - t0);
    if (r.added.length + r.removed.length + r.updated.length !== 0) throw new Error('a steady walk changed the binder');
  }
  times.sort((a, b) => a - b);
  await loaded.close();
  const median = percentile(times, 50);
  console.log(`binder reconciliation, ${FILES} files in ${FOLDERS} folders on the development host (load average ${loadavg()[0]!.toFixed(2)})`);
  console.log(`  steady walk            median ${fmt(median)}, p95 ${fmt(percentile(times, 95))}  (goal <= ${GOAL_MS} ms; ${(median / GOAL_MS).toFixed(2)}x of it)`);
  console.log(`  first walk, all filed  ${fmt(firstMs)}  (${first.added.length} items added, every Markdown header read)`);
}
