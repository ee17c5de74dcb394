import { describe, expect, it } from 'vitest';
import { BufferRecovery, decodeSnapshot, encodeSnapshot, RecoverySnapshots, type RecoveryIO } from './recovery-snapshots';
import { deferred, ScriptedClock, settled, type Deferred } from './test-support/scripted';

/** Records every call; `hold` makes the next write wait, `fail` makes the next write refuse. */
function fakeIO() {
  const calls: string[] = [];
  const files = new Map<string, string>();
  let hold: Deferred<void> | null = null;
  let fail = 0;
  const io: Required<RecoveryIO> = {
    async write(playId, scriptId, content, owner) {
      calls.push(`write ${scriptId}`);
      const gate = hold;
      hold = null;
      if (gate) await gate.promise;
      if (fail > 0) {
        fail--;
        throw 'No space left on device';
      }
      files.set(`${playId}/${scriptId}/${owner}`, content);
    },
    async remove(playId, scriptId, owner) {
      calls.push(`remove ${scriptId}`);
      files.delete(`${playId}/${scriptId}/${owner}`);
    },
    async release(_playId, scriptId) {
      calls.push(`release ${scriptId}`);
    },
  };
  return {
    io,
    calls,
    files,
    holdNext: () => (hold = deferred<void>()),
    failNext: (n = 1) => (fail = n),
  };
}

const A = { playId: 'P1', scriptId: 'A1', path: 'Scripts/A.fountain' };
const B = { playId: 'P1', scriptId: 'B1', path: 'Scripts/B.fountain' };

describe('the envelope', () => {
  it('is compact JSON in key order with a newline, and reads back', () => {
    const text = encodeSnapshot({ path: 'Scripts/A.fountain', savedAtMs: 0, content: 'x' });
    expect(text).toBe('{"kind":"vorlandine/recovery","version":1,"path":"Scripts/A.fountain","savedAt":"1970-01-01T00:00:00.000Z","content":"x"}\n');
    expect(decodeSnapshot(text)).toEqual({ path: 'Scripts/A.fountain', savedAtMs: 0, content: 'x' });
  });

  it.each([
    ['not json', null],
    ['{"kind":"other/recovery","savedAt":"1970-01-01T00:00:00.000Z","content":"x"}', null],
    ['{"kind":"vorlandine/recovery","savedAt":"soon","content":"x"}', null],
    ['{"kind":"vorlandine/recovery","savedAt":"1970-01-01T00:00:00.000Z","content":3}', null],
    ['{"kind":"vorlandine/recovery","version":9,"savedAt":"1970-01-01T00:00:01.000Z","content":"x"}', { path: '', savedAtMs: 1000, content: 'x' }],
  ])('decodes %s as %j', (raw, expected) => {
    expect(decodeSnapshot(raw)).toEqual(expected);
  });
});

describe('RecoverySnapshots', () => {
  function follow() {
    const clock = new ScriptedClock(1_000);
    const fake = fakeIO();
    const r = new RecoverySnapshots(fake.io, clock);
    let buffer: string | null = null;
    r.attach(A, () => buffer);
    return { clock, ...fake, r, type: (text: string | null) => ((buffer = text), r.dirty()) };
  }

  it('writes nothing while clean, writes 5 s after the first edit, and a landed flush with nothing behind it sends nothing', async () => {
    const { clock, calls, r, type } = follow();
    clock.advance(20_000);
    type('words');
    await r.saved();
    clock.advance(4_999);
    expect(calls).toEqual([]);
    type(null);
    clock.advance(1);
    await r.settle();
    expect(calls).toEqual([]);

    type('words');
    clock.advance(5_000);
    clock.advance(5_000);
    await r.settle();
    expect(calls).toEqual(['write A1']);
  });

  it('removes after a write still out when the flush lands, so nothing remains', async () => {
    const { clock, calls, files, holdNext, r, type } = follow();
    const gate = holdNext();
    type('words');
    clock.advance(5_000);
    const removed = r.saved();
    await settled();
    gate.resolve();
    await removed;
    expect(calls).toEqual(['write A1', 'remove A1']);
    expect(files.size).toBe(0);
  });

  it('writes the same words again after a failed write', async () => {
    const { clock, calls, failNext, r, type } = follow();
    failNext();
    type('words');
    clock.advance(5_000);
    await r.settle();
    clock.advance(5_000);
    await r.settle();
    expect(calls).toEqual(['write A1', 'write A1']);
    expect(await r.writeNow()).toBe(true);
    failNext();
    type('more');
    expect(await r.writeNow()).toBe(false);
  });

  it('keepAndContinue leaves the old file and writes later typing under a new owner', async () => {
    const { files, r, type } = follow();
    type('first');
    await r.writeNow();
    r.keepAndContinue();
    type('second');
    await r.writeNow();
    expect([...files.values()].map((f) => decodeSnapshot(f)!.content)).toEqual(['first', 'second']);
  });

  it('removes A\'s snapshot under A\'s owner after B opened, and a refused delete costs only itself', async () => {
    const { calls, files, r, type, io } = follow();
    type('a words');
    await r.writeNow();
    r.attach(B, () => 'b words');
    await r.saved({ playId: 'P1', scriptId: 'A1' });
    expect(calls).toEqual(['write A1', 'release A1', 'remove A1']);
    expect(files.size).toBe(0);

    io.remove = async () => Promise.reject('The recovery file belongs to another session.');
    await r.saved({ playId: 'P1', scriptId: 'A1' });
    r.dirty();
    expect(await r.writeNow()).toBe(true);
  });

  it('detach releases the owner and leaves the file', async () => {
    const { calls, files, r, type } = follow();
    type('words');
    await r.writeNow();
    r.detach();
    await r.settle();
    expect(calls).toEqual(['write A1', 'release A1']);
    expect(files.size).toBe(1);
    expect(await r.writeNow()).toBe(false);
  });
});

describe('BufferRecovery', () => {
  const sheet = (key: string, content: string, scriptId = key) => ({ key, content, playId: 'P1', scriptId, path: `Cast/${key}.md` });

  it('fails a capture with a duplicate key and keeps every snapshot', async () => {
    const clock = new ScriptedClock();
    const fake = fakeIO();
    let buffers = [sheet('s1', 'one')];
    const b = new BufferRecovery(fake.io, () => buffers, clock);
    expect(await b.captureNow()).toBe(true);
    buffers = [sheet('s1', 'one'), sheet('s1', 'two')];
    await expect(b.captureNow()).rejects.toThrow('duplicate recovery buffer key');
    expect(fake.calls).toEqual(['write s1']);
  });

  it('removes a landed sheet\'s snapshot only when every other capture succeeded', async () => {
    const clock = new ScriptedClock();
    const fake = fakeIO();
    let buffers = [sheet('s1', 'one'), sheet('s2', 'two')];
    const b = new BufferRecovery(fake.io, () => buffers, clock);
    await b.captureNow();
    buffers = [sheet('s2', 'two more')];
    fake.failNext();
    expect(await b.captureNow()).toBe(false);
    expect(fake.files.size).toBe(2);
    b.start();
    clock.advance(5_000);
    await settled();
    await b.settle();
    expect([...fake.files.values()].map((f) => decodeSnapshot(f)!.content)).toEqual(['two more']);
    expect(fake.calls.slice(-3)).toEqual(['write s2', 'remove s1', 'release s1']);
    await b.stop();
    expect(fake.calls.at(-1)).toBe('release s2');
    expect(fake.files.size).toBe(1);
  });
});
