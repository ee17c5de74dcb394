import { describe, expect, it } from 'vitest';
import { revalidateFiles, type RevalidatedChange } from './revalidate';
import { createOwnWrites } from './own-writes';

const H = 'sha256:' + 'a'.repeat(64);

async function run(read: (p: string) => Promise<{ hash: string }>, paths = ['a.fountain']) {
  const emitted: RevalidatedChange[] = [];
  await revalidateFiles(paths, read, (c) => emitted.push(c), () => true);
  return emitted;
}

describe('revalidateFiles', () => {
  it.each([
    ['No such file or directory', [{ relPath: 'a.fountain', hash: null, revalidated: true }]],
    ['ENOENT: gone', [{ relPath: 'a.fountain', hash: null, revalidated: true }]],
    ['gone (os error 2)', [{ relPath: 'a.fountain', hash: null, revalidated: true }]],
    ['Permission denied', []],
    ['the bytes are not downloaded (os error 22)', []],
  ])('a read failing with %j emits %j', async (text, expected) => {
    expect(await run(() => Promise.reject(text))).toEqual(expected);
  });

  it('emits each distinct path once and stops when the workspace changed', async () => {
    expect(await run(async () => ({ hash: H }), ['a', 'b', 'a'])).toEqual([
      { relPath: 'a', hash: H, revalidated: true },
      { relPath: 'b', hash: H, revalidated: true },
    ]);
    let open = true;
    const emitted: RevalidatedChange[] = [];
    await revalidateFiles(['a', 'b'], async () => { open = false; return { hash: H }; }, (c) => emitted.push(c), () => open);
    expect(emitted).toEqual([]);
  });

  it('skips a path with a write out, or one sent during the read', async () => {
    const writes = createOwnWrites();
    const landed = writes.sendingWrite('out', 'x');
    const emitted: RevalidatedChange[] = [];
    await revalidateFiles(
      ['out', 'during', 'quiet'],
      async (p) => {
        if (p === 'during') writes.sendingWrite('during', 'y')(true);
        return { hash: H };
      },
      (c) => emitted.push(c),
      () => true,
      writes.writeState,
    );
    landed(true);
    expect(emitted.map((c) => c.relPath)).toEqual(['quiet']);
  });
});
