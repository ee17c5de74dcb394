// Test support: the workspace on a fresh development host, inside the sample play "The Lighthouse",
// with the judge listening and a scripted clock for its timers and autosave.
import { parse } from '../../../fountain';
import { createCommandClient } from '../../../storage/command-client';
import { createDevHost } from '../../../storage/dev-host';
import { MemoryStorage } from '../../../storage/dev-host/memory-storage';
import { createOwnWrites } from '../../../storage/own-writes';
import { ScriptedClock } from '../../../storage/test-support/scripted';
import { createWorkspace, type WorkspaceDeps } from '../../workspace/controller';

export const SCRIPT = 'The Lighthouse.fountain';
export const PLAY = 'The Lighthouse.vorlandine';
export const NOTES = 'Notes/Ideas.md';

/** Waits out the development host's answers, which come on later tasks. */
export async function until(done: () => boolean, what = 'condition'): Promise<void> {
  const end = Date.now() + 5000;
  while (Date.now() < end) {
    if (done()) return;
    await new Promise((r) => setTimeout(r, 2));
  }
  if (done()) return;
  throw new Error(`timed out waiting for ${what}`);
}
export const ticks = async (n = 40) => {
  for (let i = 0; i < n; i++) await new Promise((r) => setTimeout(r, 1));
};

export async function inLighthouse(extra: Partial<WorkspaceDeps> = {}) {
  const dev = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null, pc: true });
  const ownWrites = createOwnWrites();
  const client = createCommandClient({ kind: 'dev', loadDevHost: async () => dev, writes: ownWrites, events: new EventTarget() });
  const clock = new ScriptedClock(Date.parse('2026-06-01T10:00:00Z'));
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the host's hooks answer JSON as it comes
  const hooks = dev.hooks as Record<string, (...a: any[]) => any>;
  const calls: string[] = [];
  const invoke = dev.invoke.bind(dev);
  dev.invoke = (cmd: string, args: Record<string, unknown> = {}) => (calls.push(cmd), invoke(cmd, args));
  const ws = createWorkspace({ client, graceMs: 0, timers: clock, ownWrites, pcWords: () => true, ...extra });
  const rec = () => ws.getSnapshot();
  await ws.bootstrap();
  await rec().openDocumentsFolder();
  await rec().enterPlay(rec().plays.find((p) => p.dir === 'The Lighthouse')!);
  const stop = ws.mountOutside(null);
  await until(() => hooks.mockListenerCount!() > 0, 'the subscription');
  // Opening may add the script's speakers to its cast list; those words land first.
  for (let i = 0; i < 5 && rec().status !== 'saved'; i++) {
    clock.advance(2000);
    await ticks(5);
  }
  await until(() => rec().status === 'saved', 'the script settled after opening');
  const scriptText = () => hooks.mockPeek!(SCRIPT) as string;
  const type = (words: string) => {
    const doc = parse(scriptText() + `\n${words}\n`).doc;
    rec().onEditorChange(doc);
  };
  const shows = (words: string) => JSON.stringify(rec().document).includes(words);
  const versionsWith = (words: string) => hooks.mockVersionsWith!(words) as string[];
  return { dev, hooks, client, clock, ws, rec, stop, calls, scriptText, type, shows, versionsWith };
}

