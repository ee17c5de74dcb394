import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { esc, familyNames, num, zipEntries } from './package';
import { format } from '../pdf/test-support/play';

describe('the zip package', () => {
  const files = [
    { path: 'mimetype', data: 'application/vnd.oasis.opendocument.text', store: true },
    { path: 'content.xml', data: '<a>é</a>'.repeat(100) },
    { path: 'b.bin', data: new Uint8Array([1, 2, 3]) },
  ];

  it('keeps the order, stores what it is told to and dates every entry 1 January 1980', () => {
    const bytes = zipEntries(files);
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

  it('makes the same bytes in any time zone', () => {
    const script = `import { zipEntries } from './src/wordproc/package.ts';
      process.stdout.write(Buffer.from(zipEntries(${JSON.stringify(files.slice(0, 2))})).toString('base64'));`;
    const run = (tz: string) =>
      execFileSync('npx', ['tsx', '-e', script], { cwd: process.cwd(), env: { ...process.env, TZ: tz }, encoding: 'utf8' });
    const here = Buffer.from(zipEntries(files.slice(0, 2))).toString('base64');
    expect(run('UTC')).toBe(here);
    expect(run('America/New_York')).toBe(here);
  });

  it('refuses a path listed twice', () => {
    expect(() => zipEntries([{ path: 'content.xml', data: 'a' }, { path: 'content.xml', data: 'b' }])).toThrow(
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
