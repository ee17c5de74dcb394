import { describe, expect, it } from 'vitest';
import { deferred, settled } from '../../storage/test-support/scripted';
import { Revalidation } from './revalidation';

describe('revalidation', () => {
  it('runs one pass at a time, with one more pass for any number asked meanwhile, and drops a pass the workspace left', async () => {
    const reads: ReturnType<typeof deferred<{ hash: string }>>[] = [];
    const heard: string[] = [];
    let walks = 0;
    let generation = 1;
    const r = new Revalidation({
      read: () => {
        const d = deferred<{ hash: string }>();
        reads.push(d);
        return d.promise;
      },
      generation: () => generation,
      paths: () => ['a.fountain', 'a.fountain'],
      judge: (c) => heard.push(`${c.relPath} ${c.hash}`),
      walk: async () => void walks++,
    });
    const first = r.run();
    const second = r.run();
    void r.run();
    await settled();
    reads[0]!.resolve({ hash: 'h1' });
    await settled();
    reads[1]!.resolve({ hash: 'h2' });
    await Promise.all([first, second]);
    expect([reads.length, heard, walks]).toEqual([2, ['a.fountain h1', 'a.fountain h2'], 2]);

    const third = r.run();
    await settled();
    generation = 2;
    reads[2]!.resolve({ hash: 'h3' });
    await third;
    expect([heard.length, walks]).toEqual([2, 2]);
  });
});
