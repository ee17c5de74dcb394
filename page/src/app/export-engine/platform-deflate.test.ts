import { crc32 } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { zipEntries } from '../../wordproc/package';
import { entries } from '../../wordproc/test-support/unpack';
import { platformGzip } from './platform-deflate';

describe("the platform's compressor", () => {
  const page = new TextEncoder().encode('BT 1 0 0 1 108 700.5 Tm (\u0000\u0011) Tj ET\n'.repeat(3000));

  it('makes zip entries that read back with their checksums', async () => {
    const bytes = await zipEntries([{ path: 'mimetype', data: 'x', store: true }, { path: 'page.txt', data: page }], platformGzip);
    expect(entries(bytes)['page.txt']).toEqual(page);
    const view = new DataView(bytes.buffer, bytes.byteOffset);
    const second = 30 + 8 + 1;
    expect(view.getUint16(second + 8, true)).toBe(8);
    expect(view.getUint32(second + 14, true)).toBe(crc32(page));
  });
});
