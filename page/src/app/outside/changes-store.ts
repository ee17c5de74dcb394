// The play's Changes store over the per-play store commands. Every change to one play's ledger,
// and every read and write of one baseline, waits its turn: two files changed in the same moment
// must both reach the ledger, and a baseline written by a reload must not land before the read
// of the change that caused it.

import {
  afterPath,
  baselineKey,
  baselineKeyFits,
  beforePath,
  hashedBaselinePath,
  hashedBaselineText,
  LEDGER_LIMIT,
  LEDGER_PATH,
  ledgerText,
  legacyBaselinePath,
  markEntry,
  parseLedger,
  readHashedBaseline,
  recordExternalChange,
  type ChangesStore,
  type LedgerEntry,
  type LedgerStatus,
  type OutsideChange,
} from '../../review/ledger';
import { pathKey } from '../../storage/path-key';
import { ulid } from '../../storage/ulid';

/** The per-play store commands (`store_read`, `store_write`). */
export interface StoreIo {
  read(playId: string, rel: string): Promise<string | null>;
  write(playId: string, rel: string, content: string): Promise<void>;
}

const tails = new Map<string, Promise<unknown>>();

/** Runs `work` after everything queued before under `key`, whether that succeeded or failed. */
export function inTurn<T>(key: string, work: () => Promise<T>): Promise<T> {
  const prev = tails.get(key) ?? Promise.resolve();
  const run = prev.then(work, work);
  const tail = run.then(
    () => undefined,
    () => undefined,
  );
  tails.set(key, tail);
  // Forget a settled tail, unless something newer was queued behind it.
  void tail.then(() => {
    if (tails.get(key) === tail) tails.delete(key);
  });
  return run;
}

/** Queues not yet settled; for tests. */
export const openTurns = () => tails.size;

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Where a file's baseline is kept: its key as its name, or the key's hash when the name would be too long. */
export async function baselineName(path: string): Promise<{ rel: string; hashed: boolean }> {
  const key = baselineKey(path);
  if (baselineKeyFits(key)) return { rel: `changes/baseline/${key}`, hashed: false };
  return { rel: hashedBaselinePath(await sha256Hex(pathKey(path))), hashed: true };
}

/** A store bound to one play for good: work begun keeps it even when another play opens. */
export function openChanges(playId: string, io: StoreIo): ChangesStore {
  const ledgerTurn = <T>(work: () => Promise<T>) => inTurn(`ledger\u0000${playId}`, work);
  // Queued at once by the key, which is known without waiting: the hash of a long one is not.
  const baselineTurn = <T>(path: string, work: (rel: string, hashed: boolean) => Promise<T>) =>
    inTurn(`baseline\u0000${playId}\u0000${baselineKey(path)}`, async () => {
      const { rel, hashed } = await baselineName(path);
      return work(rel, hashed);
    });
  const readQuiet = (rel: string) => io.read(playId, rel).catch(() => null);
  const writeQuiet = (rel: string, content: string) =>
    io.write(playId, rel, content).then(
      () => true,
      () => false,
    );
  const readLedger = async () => parseLedger(await readQuiet(LEDGER_PATH));
  // A change reads strictly: a ledger that could not be read is left alone, never written over
  // with this one entry.
  const change = (work: (entries: LedgerEntry[]) => LedgerEntry[] | null) =>
    ledgerTurn(async () => {
      let text: string | null;
      try {
        text = await io.read(playId, LEDGER_PATH);
      } catch {
        return;
      }
      const next = work(parseLedger(text));
      if (next) await writeLedger(next);
    });
  const writeLedger = (entries: readonly LedgerEntry[]) => writeQuiet(LEDGER_PATH, ledgerText(entries)).then(() => undefined);

  return {
    playId,
    readBaseline: (path) =>
      baselineTurn(path, async (rel, hashed) => {
        // A failed read rejects here: it must never read as "none".
        if (hashed) return readHashedBaseline(path, await io.read(playId, rel));
        const text = await io.read(playId, rel);
        if (text !== null) return text;
        const legacy = legacyBaselinePath(path);
        if (legacy === rel || !baselineKeyFits(legacy.slice('changes/baseline/'.length))) return null;
        return io.read(playId, legacy);
      }),
    writeBaseline: (path, content) =>
      baselineTurn(path, async (rel, hashed) => {
        await writeQuiet(rel, hashed ? hashedBaselineText(path, content) : content);
      }),
    readBefore: (id) => readQuiet(beforePath(id)),
    readAfter: (id) => readQuiet(afterPath(id)),
    writeBefore: (id, content) => writeQuiet(beforePath(id), content),
    writeAfter: (id, content) => writeQuiet(afterPath(id), content),
    readLedger,
    appendEntry: (entry) => change((entries) => [...entries, entry].slice(-LEDGER_LIMIT)),
    setStatus: (id, status) =>
      change((entries) => {
        const at = entries.findIndex((e) => e.id === id);
        if (at < 0) return null;
        entries[at] = { ...entries[at]!, status };
        return entries;
      }),
    markEntries: (ids, status: LedgerStatus) => {
      if (!ids.length) return Promise.resolve();
      const wanted = new Set(ids);
      return change((entries) => {
        let moved = false;
        const next = entries.map((e) => {
          if (!wanted.has(e.id)) return e;
          const m = markEntry(e, status);
          if (m !== e) moved = true;
          return m;
        });
        return moved ? next : null;
      });
    },
  };
}

/**
 * What the judge of outside changes calls when a file changed: the entry recorded with its
 * before- and after-texts, or null when there was nothing to record.
 */
export function recordOutsideChange(store: ChangesStore, change: OutsideChange): Promise<LedgerEntry | null> {
  return recordExternalChange(store, change, () => ulid(Date.parse(change.nowIso) || Date.now()));
}
