import { gzipSync } from 'fflate';
import { crc32 } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { esc, familyNames, num, scriptGzip, TextParts, zipEntries, type Gzip } from './package';
import { entries } from './test-support/unpack';
import { format } from '../pdf/test-support/play';

describe('the zip package', () => {
  const files = [
    { path: 'mimetype', data: 'application/vnd.oasis.opendocument.text', store: true },
    { path: 'content.xml', data: '<a>é</a>'.repeat(100) },
    { path: 'b.bin', data: new Uint8Array([1, 2, 3]) },
  ];

  it('keeps the order, stores what it is told to and dates every entry 1 January 1980', async () => {
    const bytes = await zipEntries(files);
    const view = new DataView(bytes.buffer, bytes.byteOffset);
    expect(view.getUint32(0, true)).toBe(0x04034b50);
    expect(view.getUint16(8, true)).toBe(0); // stored
    expect(new TextDecoder().decode(bytes.subarray(30, 38))).toBe('mimetype');
    expect(new TextDecoder().decode(bytes.subarray(38, 38 + 39))).toBe('application/vnd.oasis.opendocument.text');
    // DOS time 00:00:00, date 1980-01-01.
    expect([view.getUint16(10, true), view.getUint16(12, true)]).toEqual([0, (0 << 9) | (1 << 5) | 1]);
    const second = 30 + 8 + 39;
    expect(view.getUint16(second + 8, true)).toBe(8); // deflated
  });

  it('makes the same bytes in any time zone', async () => {
    const before = process.env.TZ;
    const zipped = async (tz: string) => {
      process.env.TZ = tz;
      return Buffer.from(await zipEntries(files)).toString('base64');
    };
    try {
      expect(await zipped('America/New_York')).toBe(await zipped('UTC'));
      expect(await zipped('Asia/Kolkata')).toBe(await zipped('UTC'));
    } finally {
      if (before === undefined) delete process.env.TZ;
      else process.env.TZ = before;
    }
  });

  // Large enough to go to the compressor given, not the one for small parts.
  const face = new Uint8Array(40_000).map((_, i) => (i * 7919) % 251);
  it.each([
    ['the script compressor', scriptGzip],
    // A gzip header may name the file and carry a comment: the entry is what follows them.
    ['a compressor that names the file', (async (data) => gzipSync(data, { filename: 'a.xml', mtime: 0 })) as Gzip],
  ])('reads back whole with %s, each entry with its checksum, a face deflated once', async (_name, gzip) => {
    const bytes = await zipEntries([...files, { path: 'face.ttf', data: face }], gzip);
    const back = entries(bytes);
    expect(Object.keys(back)).toEqual(['mimetype', 'content.xml', 'b.bin', 'face.ttf']);
    expect(back['face.ttf']).toEqual(face);
    // Each local header's checksum against its data read back.
    const view = new DataView(bytes.buffer, bytes.byteOffset);
    let o = 0;
    for (const data of Object.values(back)) {
      expect(view.getUint32(o + 14, true)).toBe(crc32(data));
      o += 30 + view.getUint16(o + 26, true) + view.getUint32(o + 18, true);
    }
    let calls = 0;
    const counted: Gzip = (data) => (calls++, gzip(data));
    await zipEntries([{ path: 'face.ttf', data: face }], counted);
    await zipEntries([{ path: 'face.ttf', data: face }, { path: 'x.xml', data: '<x/>' }], counted);
    expect(calls).toBe(1);
  });

  it('writes a text given in pieces as the UTF-8 of the whole, wide characters included', async () => {
    // Past the room made for ASCII: two-, three- and four-byte characters across several pieces.
    const pieces = ['<p>', 'Пётр ', '日本語'.repeat(3000), '\ud83c\udfad', '\ud83c\udfad</p>'];
    const parts = new TextParts('<?x?>');
    for (const p of pieces) parts.add(p);
    const whole = `<?x?>${pieces.join('')}<end/>`;
    const back = entries(await zipEntries([{ path: 'a.xml', data: parts.end('<end/>') }, { path: 'b.xml', data: whole }]));
    expect(back['a.xml']).toEqual(back['b.xml']);
    expect(new TextDecoder().decode(back['a.xml'])).toBe(whole);
  });

  it('refuses a path listed twice', async () => {
    await expect(zipEntries([{ path: 'content.xml', data: 'a' }, { path: 'content.xml', data: 'b' }])).rejects.toThrow(
      'the package lists content.xml twice',
    );
  });
});

describe('XML text and numbers', () => {
  it('drops what XML cannot carry and escapes the rest', () => {
    expect(esc('a\u000cb\ud800c\ufffe\ud83c\udfadd\t\n')).toBe('abc\ud83c\udfadd\t\n');
    expect(esc('&lt; "x" <y> \'z\'')).toBe('&amp;lt; &quot;x&quot; &lt;y&gt; \'z\'');
    expect(esc('\udc00lone')).toBe('lone');
  });

  it.each([
    [1.5, '1.5'],
    [2, '2'],
    [1 / 3, '0.3333'],
    [1e-7, '0'],
    [-0.00001, '0'],
    [72.00004, '72'],
  ])('writes %d as %s', (value, text) => expect(num(value)).toBe(text));

  it('reads the family names of a format', () => {
    const spec = format('stage-us-modern');
    expect(familyNames({ ...spec, type: { ...spec.type, family: "'Courier Prime', monospace" } })).toEqual({ primary: 'Courier Prime', fallback: 'Courier New' });
    expect(familyNames({ ...spec, type: { ...spec.type, family: 'monospace' } })).toEqual({ primary: 'Courier Prime', fallback: 'Courier New' });
    expect(familyNames(spec)).toEqual({ primary: 'Courier Prime', fallback: 'Courier New' });
  });
});
