// The sheets' and the outline note's stores over the development host, with editors' drafts on a
// scripted clock.
import { createCommandClient } from '../../../storage/command-client';
import { createDevHost } from '../../../storage/dev-host/index';
import { MemoryStorage } from '../../../storage/dev-host/memory-storage';
import { createOwnWrites } from '../../../storage/own-writes';
import { createRefusedSaves } from '../../../storage/refused-saves';
import type { SaveProblem } from '../../../storage/save-refusal';
import { ScriptedClock, settled } from '../../../storage/test-support/scripted';
import { WritingVersions } from '../../../storage/writing-versions';
import type { SaveStatus } from '../../saving/settled';
import { captureDocumentScope } from '../../saving/scope';
import { documentHost } from '../document-host';

export const PLAY_ID = '01K05Q0000000000000000WW01';
export const MARA = { id: '01K05Q0000000000000000WWC1', type: 'character' as const, path: 'Characters/Mara.md' };
export const JONAH = { id: '01K05Q0000000000000000WWC2', type: 'character' as const, path: 'Characters/Jonah.md' };

export async function hostHarness() {
  const clock = new ScriptedClock(Date.parse('2026-07-01T09:00:00Z'));
  const host = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null, now: () => clock.now() });
  const client = createCommandClient({ kind: 'dev', loadDevHost: async () => host, writes: createOwnWrites() });
  const root = (await client.vault.pickFolder())!;
  await client.vault.open(`${root}/The Weight of Water`, PLAY_ID);
  const said: (string | SaveProblem | null)[] = [];
  const notices: string[] = [];
  const statuses: SaveStatus[] = [];
  const preserved: string[] = [];
  const world = { playId: PLAY_ID as string | null, generation: 1, buffers: 1, recoveryAsked: 0, beacons: 0 };
  const refused = createRefusedSaves({
    showProblem: (p) => said.push(p),
    showText: (t) => said.push(t),
    showNotice: (t) => notices.push(t),
    pcWords: () => true,
    playFolder: () => 'The Weight of Water',
  });
  const versions = new WritingVersions((p, id, content, ext) => client.versions.snapshot(p, id, 'save', content, ext), 300_000, 120_000, () => clock.now(), clock);
  const docHost = documentHost({
    client,
    versions,
    refused,
    scope: () => captureDocumentScope(() => ({ playId: world.playId, generation: world.generation, changes: null }), client.vault),
    bufferGeneration: () => world.buffers,
    beacon: () => void world.beacons++,
    captureRecovery: () => void world.recoveryAsked++,
    say: (m) => said.push(m),
    preserve: (n) => preserved.push(n),
    playFolder: () => 'The Weight of Water',
    changed: () => undefined,
    status: (s) => statuses.push(s),
  });
  const hooks = host.hooks as Record<string, (...a: unknown[]) => unknown>;
  const disk = (rel: string) => hooks.mockPeek!(rel) as string | null;
  const reasons = async (id: string) => (await client.versions.list(PLAY_ID, id)).map((v) => v.reason).sort();
  const writes = () => hooks.mockHeld!('write') as number;
  const idle = () => settled();
  return { clock, host, hooks, client, said, notices, statuses, preserved, world, refused, docHost, disk, reasons, writes, idle };
}
