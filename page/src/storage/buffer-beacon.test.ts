import { describe, expect, it } from 'vitest';
import { BufferBeacon, type BufferFacts } from './buffer-beacon';

const clean: BufferFacts = { status: 'saved', scriptDirty: false, bannerUp: false, materialsUnsafe: false, outlineUnsafe: false };

function host() {
  const sent: boolean[] = [];
  let failing = false;
  return {
    sent,
    fail(on: boolean) {
      failing = on;
    },
    send: async (dirty: boolean) => {
      if (failing) throw 'The save state could not be located';
      sent.push(dirty);
    },
  };
}

describe('BufferBeacon', () => {
  it('sends each change once', async () => {
    const h = host();
    const b = new BufferBeacon(h.send);
    await b.run(clean);
    await b.run({ ...clean, status: 'dirty' });
    await b.run({ ...clean, status: 'saving', scriptDirty: true });
    await b.run({ ...clean, status: 'saved', materialsUnsafe: true });
    await b.run(clean);
    expect(h.sent).toEqual([true, false]);
  });

  it.each([['bannerUp'], ['materialsUnsafe'], ['outlineUnsafe'], ['scriptDirty']] as const)('counts %s as unsafe', async (key) => {
    const h = host();
    await new BufferBeacon(h.send).run({ ...clean, [key]: true });
    expect(h.sent).toEqual([true]);
  });

  it('sends a value again after its send failed', async () => {
    const h = host();
    const b = new BufferBeacon(h.send);
    h.fail(true);
    await b.run({ ...clean, status: 'dirty' });
    h.fail(false);
    await b.run({ ...clean, status: 'dirty' });
    expect(h.sent).toEqual([true]);
  });

  it('confirms even an unchanged value, past a stale status line, and passes a failure on', async () => {
    const h = host();
    const b = new BufferBeacon(h.send);
    await b.confirm({ ...clean, status: 'saving' });
    await b.confirm(clean);
    expect(h.sent).toEqual([false, false]);
    h.fail(true);
    await expect(b.confirm(clean)).rejects.toBe('The save state could not be located');
  });
});
