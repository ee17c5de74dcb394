// A kill at any moment loses at most what was typed in the last five seconds, and what it loses
// of the earlier words comes back in the recovery offer at the next open. The kill freezes the
// development host's files and app data at that instant: a write still out never lands.
import { describe, expect, it } from 'vitest';
import { MemoryStorage, storageKeys } from '../../storage/dev-host/memory-storage';
import { RECOVERY_INTERVAL_MS } from '../../storage/recovery-snapshots';
import { A, harness } from './test-support/script-harness';

const RUNS = 20;

function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const copyOf = (s: Storage) => {
  const out = new MemoryStorage();
  for (const k of storageKeys(s)) out.setItem(k, s.getItem(k)!);
  return out;
};

/** Real tasks pass (the host answers on them) while the scripted clock stands still. */
const land = async () => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 0));
};

async function oneRun(seed: number, refused: boolean) {
  const next = random(seed);
  const h = await harness();
  // A disk that refuses every write: the words survive only in recovery.
  if (refused) h.hooks.mockGate!('write', null, { fail: 'No space left on device' });
  const start = h.clock.now();
  const killAt = start + 1_000 + Math.floor(next() * 20_000);
  const typed: { word: string; at: number }[] = [];
  let fileText = h.disk();
  let fileAt: number | null = null;
  for (let n = 0; h.clock.now() < killAt; n++) {
    const gap = Math.min(50 + Math.floor(next() * (next() < 0.1 ? 3_000 : 400)), killAt - h.clock.now());
    h.clock.advance(gap);
    if (h.clock.now() >= killAt) break;
    const word = `k${seed}n${n}z`;
    h.type(word);
    typed.push({ word, at: h.clock.now() });
    await land();
    const now = h.disk();
    if (now !== fileText) [fileText, fileAt] = [now, h.clock.now()];
  }
  // The kill: what is on disk and in app data this instant is all that survives.
  const session = copyOf(h.storage.session);
  const pinned = { at: fileAt as number | null };
  const after = await harness({
    storage: { local: new MemoryStorage(), session },
    open: false,
    pinnedNow: pinned,
    beforeOpen: async (hooks) => {
      hooks.mockQuietWrite!(A.path, fileText);
    },
  });
  pinned.at = null;
  await after.session.openScript(A);
  await after.session.offers!.whenChecked();
  const restored = after.session.offers!.offer?.words ?? after.disk();
  const lost = typed.filter((t) => !restored.includes(t.word));
  return { typed: typed.length, lost: lost.length, early: lost.filter((t) => t.at <= killAt - RECOVERY_INTERVAL_MS).length };
}

describe('a kill at a random moment', () => {
  it.each([
    ['saves landing', false],
    ['every save refused', true],
  ])(`loses nothing typed more than five seconds before it, over ${RUNS} runs, with %s`, async (_name, refused) => {
    const runs = [];
    for (let seed = 1; seed <= RUNS; seed++) runs.push(await oneRun(seed, refused));
    const typed = runs.reduce((n, r) => n + r.typed, 0);
    const lost = runs.reduce((n, r) => n + r.lost, 0);
    console.log(`${_name}: kill runs: ${runs.length}; words typed: ${typed}; words lost: ${lost} (all within the last 5 s before the kill)`);
    expect(runs.map((r) => r.early)).toEqual(runs.map(() => 0));
  }, 60_000);
});
