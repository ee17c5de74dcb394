// The Plays screen of a folder with 200 generated plays on the development host: how long the
// list takes to arrive, and how late an input event runs while the pages are counted behind it.
import { loadavg } from 'node:os';
import type * as Controller from '../src/app/workspace/controller';
import type * as Client from '../src/storage/command-client';
import { createDevHost } from '../src/storage/dev-host';
import { MemoryStorage } from '../src/storage/dev-host/memory-storage';
import { FormatRegistry } from '../src/format';
import { playPages, PAGES_CACHE } from '../src/workspace/page-counts';
import { serializePlay, type PlayFile } from '../src/workspace/play-file';
import { generatedText, generatorScript, loadPageModules, percentile } from './gen';
import { fmt } from './stats';

const PLAYS = 200;
const LIST_GOAL_MS = 300;
const INPUT_EVERY_MS = 8;

function playFile(i: number, script: string): PlayFile {
  const id = `01K05Q00000000000BENCH${String(i).padStart(4, '0')}`;
  return {
    kind: 'vorlandine/play',
    schemaVersion: 1,
    id,
    logline: `Play number ${i}`,
    created: '2026-01-01T00:00:00.000Z',
    modified: '2026-01-01T00:00:00.000Z',
    generator: { app: 'Vorlandine', version: '1.0.0' },
    settings: { format: 'dg-modern' },
    binder: [{ id: `S${i}`, type: 'script', path: script }],
    scripts: {},
  };
}

const yieldFrame = () => new Promise<void>((r) => setTimeout(r, 0));

export async function run(): Promise<void> {
  const gen = generatorScript();
  if (!gen) {
    console.log('plays screen: shared/bench/gen-play.mjs not found beside the repository, skipped');
    return;
  }
  const texts = [10, 30, 60, 120].map((n) => generatedText(gen, n));
  const dev = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null });
  const hooks = dev.hooks as Record<string, (...a: unknown[]) => unknown>;
  // Only the generated plays: the sample plays go first.
  for (const dir of ['The Lighthouse', 'The Weight of Water']) await dev.invoke('vault_trash', { rel: dir });
  for (let i = 0; i < PLAYS; i++) {
    const dir = `Generated ${String(i).padStart(3, '0')}`;
    hooks.mockQuietWrite!(`${dir}/${dir}.fountain`, texts[i % texts.length]!);
    hooks.mockQuietWrite!(`${dir}/${dir}.vorlandine`, serializePlay(playFile(i, `${dir}.fountain`)));
  }
  const loaded = await loadPageModules<unknown>(['/src/storage/command-client.ts', '/src/app/workspace/controller.ts']);
  const [{ createCommandClient }, { createWorkspace }] = loaded.modules as unknown as [typeof Client, typeof Controller];
  const client = createCommandClient({
    kind: 'dev',
    loadDevHost: async () => dev,
    writes: { vaultOpenedAt: () => undefined, sendingWrite: () => () => undefined },
    events: new EventTarget(),
  });
  const ws = createWorkspace({ client });
  await ws.bootstrap();

  const lists: number[] = [];
  for (let run = 0; run < 7; run++) {
    const t0 = performance.now();
    await ws.getSnapshot().openDocumentsFolder();
    lists.push(performance.now() - t0);
  }
  const plays = ws.getSnapshot().plays;
  lists.sort((a, b) => a - b);
  const listMedian = percentile(lists, 50);

  // Counting in the background while input events are due every few milliseconds.
  const registry = FormatRegistry.withBuiltins();
  const io = {
    read: async (rel: string) => (await client.vault.read(rel)).content,
    cacheRead: (id: string) => client.playStore.read(id, PAGES_CACHE),
    cacheWrite: (id: string, content: string) => client.playStore.write(id, PAGES_CACHE, content),
  };
  const count = async () => {
    let counted = 0;
    for (const play of plays) {
      if ((await playPages(play, registry, io)).counted) counted++;
      await yieldFrame();
    }
    return counted;
  };
  const late: number[] = [];
  let inputs = true;
  const input = () => {
    const due = performance.now() + INPUT_EVERY_MS;
    setTimeout(() => {
      late.push(performance.now() - due);
      if (inputs) input();
    }, INPUT_EVERY_MS);
  };
  input();
  const c0 = performance.now();
  const counted = await count();
  const countMs = performance.now() - c0;
  inputs = false;
  const c1 = performance.now();
  const again = await count();
  const cachedMs = performance.now() - c1;
  late.sort((a, b) => a - b);
  await loaded.close();

  console.log(`plays screen, ${plays.length} generated plays on the development host (load average ${loadavg()[0]!.toFixed(2)})`);
  console.log(`  listed                 median ${fmt(listMedian)}, slowest ${fmt(lists[lists.length - 1]!)}  (goal <= ${LIST_GOAL_MS} ms; ${(listMedian / LIST_GOAL_MS).toFixed(2)}x of it)`);
  console.log(`  pages counted          ${counted} plays in ${fmt(countMs)}; a second pass from the cache counts ${again} in ${fmt(cachedMs)}`);
  console.log(`  input while counting   ${late.length} events, lateness p50 ${fmt(percentile(late, 50))}, p95 ${fmt(percentile(late, 95))}, worst ${fmt(late[late.length - 1] ?? 0)}`);
}
