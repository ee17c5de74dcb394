import { deflateSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { platformInflate } from './platform-inflate';

describe('the platform inflater', () => {
  const data = new TextEncoder().encode('<w:p>Lights up.</w:p>'.repeat(5000));
  const raw = deflateSync(data);

  it.each([
    ['the declared size', data.length, data],
    ['a declared size it runs past', 1000, null],
    ['a declared size it stops short of', data.length + 1, null],
  ])('inflates to %s or answers null', async (_c, size, want) => {
    expect(await platformInflate(raw, size)).toEqual(want);
  });

  it('answers null for damaged data', async () => {
    expect(await platformInflate(new Uint8Array([0xff, 0xff, 0xff, 0x00]), 10)).toBeNull();
  });
});
