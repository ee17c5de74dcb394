import { describe, expect, it, vi } from 'vitest';
import { inflateSync } from 'fflate';
import { analyze, answer, answerInflating, withSpare, CANCELLED, CANNOT_START, READ_TIMEOUT_MS, TOO_SLOW, UNREADABLE, type ReaderEnvironment, type ReaderWorker } from './analyze';
import { readDocument } from './read';
import { docx, odt, utf8, wp } from './test-support/fixtures';
import { zipBomb } from './test-support/hostile';
import type { RawInflate } from './zip';

// Counts our own inflater's uses, so a test can see that parts inflated ahead were taken.
const ownInflaters = vi.hoisted(() => ({ made: 0 }));
vi.mock('fflate', async (original) => {
  const real = await original<typeof import('fflate')>();
  class CountedInflate extends real.Inflate {
    constructor(...args: ConstructorParameters<typeof real.Inflate>) {
      super(...args);
      ownInflaters.made++;
    }
  }
  return { ...real, Inflate: CountedInflate };
});

/** A worker that answers as it is told, on the next turn, and notes its ending. */
function env(reply: (data: { name: string; bytes: Uint8Array }) => unknown | 'silent' | 'crash', opts: { failStart?: boolean } = {}) {
  const state = { terminated: 0, timers: new Map<number, () => void>(), posted: null as Uint8Array | null };
  let next = 1;
  const e: ReaderEnvironment = {
    startWorker() {
      if (opts.failStart) throw new Error('no workers here');
      const w: ReaderWorker = {
        onmessage: null,
        onerror: null,
        terminate: () => void state.terminated++,
        postMessage(m) {
          state.posted = m.bytes;
          queueMicrotask(() => {
            const r = reply(m);
            if (r === 'crash') w.onerror?.({});
            else if (r !== 'silent') w.onmessage?.({ data: r });
          });
        },
      };
      return w;
    },
    setTimer: (fn) => {
      state.timers.set(next, fn);
      return next++;
    },
    clearTimer: (h) => void state.timers.delete(h as number),
  };
  return { e, state };
}

const bytes = utf8('MARY\nHello.');

describe('reading in the background', () => {
  it('resolves with the worker’s document, on a copy of the bytes, and ends the worker', async () => {
    const { e, state } = env((m) => answer(readDocument, m));
    const doc = await analyze('a.txt', bytes, undefined, e);
    expect(doc.paragraphs).toHaveLength(2);
    expect(state.posted).not.toBe(bytes);
    expect(state.terminated).toBe(1);
    expect(state.timers.size).toBe(0);
  });

  it.each([
    ['the reader’s refusal', () => answer(readDocument, { name: 'a.doc', bytes }), /^Save a copy as Word Document/],
    ['an answer with neither', () => ({}), UNREADABLE],
    ['a worker that fails', () => 'crash', CANNOT_START],
  ])('fails with %s', async (_c, reply, words) => {
    const { e, state } = env(reply as never);
    await expect(analyze('a.txt', bytes, undefined, e)).rejects.toThrow(words);
    expect(state.terminated).toBe(1);
  });

  it('fails when the worker cannot start', async () => {
    await expect(analyze('a.txt', bytes, undefined, env(() => ({}), { failStart: true }).e)).rejects.toThrow(CANNOT_START);
  });

  it('gives up after its time limit, ending the worker', async () => {
    const { e, state } = env(() => 'silent');
    const setTimer = vi.spyOn(e, 'setTimer');
    const read = analyze('a.txt', bytes, undefined, e);
    expect(setTimer).toHaveBeenCalledWith(expect.any(Function), READ_TIMEOUT_MS);
    [...state.timers.values()][0]!();
    await expect(read).rejects.toThrow(TOO_SLOW);
    expect(state.terminated).toBe(1);
  });

  it('is cancelled by its signal, before the start or while the worker runs, and never delivers', async () => {
    const before = new AbortController();
    before.abort();
    await expect(analyze('a.txt', bytes, before.signal, env(() => ({})).e)).rejects.toMatchObject({ name: 'AbortError', message: CANCELLED });
    const { e, state } = env(() => 'silent');
    const during = new AbortController();
    const read = analyze('a.txt', bytes, during.signal, e);
    during.abort();
    await expect(read).rejects.toMatchObject({ name: 'AbortError' });
    expect(state.terminated).toBe(1);
    expect(state.timers.size).toBe(0);
  });

  it('reads on a worker started ahead of its document, one worker a document, and ends a spare left over', async () => {
    const { e, state } = env((m) => answer(readDocument, m));
    const started = vi.spyOn(e, 'startWorker');
    const spared = withSpare(e);
    spared.warm();
    spared.warm();
    expect(started).toHaveBeenCalledTimes(1);
    await analyze('a.txt', bytes, undefined, spared);
    expect(started).toHaveBeenCalledTimes(1);
    await analyze('a.txt', bytes, undefined, spared);
    expect(started).toHaveBeenCalledTimes(2);
    spared.warm();
    spared.close();
    expect(state.terminated).toBe(3);
  });
});

describe('reading with the platform inflating the parts ahead', () => {
  const faithful: RawInflate = async (raw, size) => {
    const out = inflateSync(raw);
    return out.length === size ? out : null;
  };
  const refusing: RawInflate = async () => null;
  const throwing: RawInflate = async () => {
    throw new Error('no inflater');
  };
  const files: [string, () => Uint8Array][] = [
    ['a.docx', () => docx(wp('Character', 'ANNA') + wp('Dialogue', 'Hello ', ['there', '<w:b/>']))],
    ['a.odt', () => odt('<text:p text:style-name="Action">Lights up.</text:p>')],
    ['a.docx', () => zipBomb(2_000_000, 1000)],
    ['a.docx', () => new Uint8Array([0x50, 0x4b, 5, 6, 1, 2, 3])],
    ['a.txt', () => utf8('Lights up.')],
  ];

  it.each(files)('answers %s as the reader alone does, whatever the inflater does', async (name, make) => {
    const bytes = make();
    const alone = answer(readDocument, { name, bytes });
    const used: string[] = [];
    const spy = (inner: RawInflate, label: string): RawInflate => (raw, size) => (used.push(label), inner(raw, size));
    for (const [label, inflate] of [['faithful', faithful], ['refusing', refusing], ['throwing', throwing]] as const)
      expect(await answerInflating(readDocument, { name, bytes }, spy(inflate, label))).toEqual(alone);
    if (name.endsWith('.txt')) expect(used).toEqual([]);
  });

  it('takes the parts the inflater gave', async () => {
    const bytes = docx(wp('Action', 'Lights up.'));
    const platform: RawInflate = async (raw) => inflateSync(raw);
    const text = (got: Awaited<ReturnType<typeof answerInflating>>) =>
      'document' in got && got.document.paragraphs.map((p) => p.content.map((n) => ('text' in n ? n.text : '')).join(''));
    ownInflaters.made = 0;
    expect(text(await answerInflating(readDocument, { name: 'a.docx', bytes }, platform))).toEqual(['Lights up.']);
    expect(ownInflaters.made).toBe(0);
    expect(text(await answerInflating(readDocument, { name: 'a.docx', bytes }, refusing))).toEqual(['Lights up.']);
    expect(ownInflaters.made).toBeGreaterThan(0);
  });
});
