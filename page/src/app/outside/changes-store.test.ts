import { describe, expect, it } from 'vitest';
import { LEDGER_PATH, ledgerText, parseLedger, type LedgerEntry } from '../../review/ledger';
import { baselineName, openChanges, openTurns, recordOutsideChange, type StoreIo } from './changes-store';

/** A play store in memory that, like the disk, refuses a file name over 255 bytes. */
function memoryStore() {
  const files = new Map<string, string>();
  const writes: string[] = [];
  const fail = { read: new Set<string>(), write: new Set<string>() };
  const io: StoreIo = {
    async read(playId, rel) {
      if (fail.read.has(rel)) throw new Error('read failed');
      return files.get(`${playId}/${rel}`) ?? null;
    },
    async write(playId, rel, content) {
      if (rel.split('/').some((seg) => new TextEncoder().encode(seg).length > 255)) throw new Error('File name too long');
      if (fail.write.has(rel)) throw new Error('write failed');
      writes.push(rel);
      files.set(`${playId}/${rel}`, content);
    },
  };
  return { io, files, writes, fail };
}

const change = (path: string, after: string, nowIso = '2025-03-14T10:00:00.000Z') => ({ path, after, afterHash: `sha256:${after.length}`, nowIso });

describe('recording changes from outside', () => {
  it('records nothing for the baseline itself, takes a first sight as the baseline, then records the change', async () => {
    const { io, writes } = memoryStore();
    const store = openChanges('p1', io);
    expect(await recordOutsideChange(store, change('Play.fountain', 'v1'))).toBeNull();
    expect(writes).toEqual(['changes/baseline/play.fountain']);
    expect(await recordOutsideChange(store, change('Play.fountain', 'v1'))).toBeNull();
    expect(writes).toHaveLength(1);
    const e = (await recordOutsideChange(store, change('Play.fountain', 'v2')))!;
    expect(e).toMatchObject({ kind: 'external', path: 'Play.fountain', revertable: true, status: 'pending', note: null, stats: { added: 1, removed: 1 } });
    expect(writes.slice(1)).toEqual([`changes/before/${e.id}`, `changes/after/${e.id}`, LEDGER_PATH, 'changes/baseline/play.fountain']);
    expect(await store.readBefore(e.id)).toBe('v1');
    expect(await store.readAfter(e.id)).toBe('v2');
    expect(await store.readBaseline('play.FOUNTAIN')).toBe('v2');
  });

  it('keeps both entries of two files changed in the same moment', async () => {
    const { io } = memoryStore();
    const store = openChanges('p1', io);
    await Promise.all([store.writeBaseline('a.md', 'a0'), store.writeBaseline('b.md', 'b0')]);
    await Promise.all([recordOutsideChange(store, change('a.md', 'a1')), recordOutsideChange(openChanges('p1', io), change('b.md', 'b1'))]);
    expect((await store.readLedger()).map((e) => e.path).sort()).toEqual(['a.md', 'b.md']);
    expect(openTurns()).toBe(0);
  });

  it('keeps a baseline of a path too long for one file name under its hash, and still records its changes', async () => {
    const deep = `${'Szene '.repeat(4)}/${'Überarbeitung-'.repeat(12)}/Akt ü.md`;
    const { io, files } = memoryStore();
    const store = openChanges('p1', io);
    const { rel, hashed } = await baselineName(deep);
    expect(hashed).toBe(true);
    expect(rel).toMatch(/^changes\/baseline\/=[0-9a-f]{64}$/);
    expect(await recordOutsideChange(store, change(deep, 'first'))).toBeNull();
    expect(files.get(`p1/${rel}`)!.split('\n')[1]).toBe('first');
    const e = await recordOutsideChange(store, change(deep, 'second'));
    expect(e?.revertable).toBe(true);
    expect(await store.readBaseline(deep)).toBe('second');
  });

  it('reads a baseline before a write asked after it lands, for a hashed name too', async () => {
    const { io } = memoryStore();
    const store = openChanges('p1', io);
    for (const path of ['short.md', `${'Überarbeitung/'.repeat(20)}x.md`]) {
      await store.writeBaseline(path, 'one');
      const read = store.readBaseline(path);
      const write = store.writeBaseline(path, 'two');
      expect(await read).toBe('one');
      await write;
      expect(await store.readBaseline(path)).toBe('two');
    }
  });

  it('reads the name of an earlier release when the baseline is missing', async () => {
    const { io, files } = memoryStore();
    files.set(`p1/changes/baseline/${encodeURIComponent('Acts/One.md')}`, 'legacy');
    expect(await openChanges('p1', io).readBaseline('Acts/One.md')).toBe('legacy');
  });

  it('writes nothing when the baseline cannot be read', async () => {
    const { io, writes, fail } = memoryStore();
    fail.read.add('changes/baseline/play.fountain');
    await expect(recordOutsideChange(openChanges('p1', io), change('Play.fountain', 'v2'))).rejects.toThrow();
    expect(writes).toEqual([]);
  });

  it('records a change whose earlier text could not be kept as one that cannot be put back', async () => {
    const { io } = memoryStore();
    const store = openChanges('p1', io);
    await store.writeBaseline('n.md', 'v1');
    const realWrite = io.write;
    io.write = async (p, rel, c) => (rel.startsWith('changes/before/') ? Promise.reject(new Error('disk full')) : realWrite(p, rel, c));
    const e = await recordOutsideChange(store, change('n.md', 'v2'));
    expect(e?.revertable).toBe(false);
  });
});

describe('the ledger in the store', () => {
  const entry = (id: string, status: LedgerEntry['status'] = 'pending'): LedgerEntry => ({
    id,
    ts: '2025-03-14T10:00:00.000Z',
    kind: 'external',
    path: 'a.md',
    afterHash: 'sha256:x',
    revertable: true,
    stats: { added: 1, removed: 0 },
    note: null,
    status,
  });

  it('keeps the newest 200 entries, oldest first', async () => {
    const { io, files } = memoryStore();
    const store = openChanges('p1', io);
    files.set(`p1/${LEDGER_PATH}`, ledgerText(Array.from({ length: 200 }, (_, i) => entry(`E${String(i).padStart(3, '0')}`))));
    await store.appendEntry(entry('E200'));
    const ids = (await store.readLedger()).map((e) => e.id);
    expect(ids).toHaveLength(200);
    expect([ids[0], ids[199]]).toEqual(['E001', 'E200']);
  });

  it('marks many entries in one write, and writes nothing when nothing moves', async () => {
    const { io, files, writes } = memoryStore();
    const store = openChanges('p1', io);
    files.set(`p1/${LEDGER_PATH}`, ledgerText([entry('A'), entry('B'), entry('R', 'reverted')]));
    await store.markEntries(['A', 'B', 'R'], 'kept');
    expect(writes).toEqual([LEDGER_PATH]);
    expect((await store.readLedger()).map((e) => e.status)).toEqual(['kept', 'kept', 'reverted']);
    await store.markEntries(['A', 'B', 'R'], 'kept');
    await store.markEntries([], 'kept');
    await store.setStatus('nobody', 'kept');
    expect(writes).toHaveLength(1);
  });

  it('never writes over a ledger it could not read', async () => {
    const { io, files, fail } = memoryStore();
    const store = openChanges('p1', io);
    const kept = ledgerText([entry('A'), entry('B')]);
    files.set(`p1/${LEDGER_PATH}`, kept);
    fail.read.add(LEDGER_PATH);
    await store.appendEntry(entry('C'));
    await store.markEntries(['A'], 'kept');
    expect(await store.readLedger()).toEqual([]);
    expect(files.get(`p1/${LEDGER_PATH}`)).toBe(kept);
    expect(parseLedger(kept)).toHaveLength(2);
  });
});
