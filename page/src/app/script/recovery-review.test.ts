import { describe, expect, it } from 'vitest';
import { parse, serialize } from '../../fountain';
import { encodeSnapshot } from '../../storage/recovery-envelope';
import { decideRecovery, reviewRecoveryFiles, sameScriptText, type ReviewIO } from './recovery-review';

const canonical = (t: string) => serialize(parse(t));

describe('deciding on an abandoned snapshot', () => {
  it.each([
    [{ snapshotAtMs: 5, fileModifiedMs: 9, sameContent: true }, 'delete'],
    [{ snapshotAtMs: 5, fileModifiedMs: null, sameContent: false }, 'offer'],
    [{ snapshotAtMs: 10, fileModifiedMs: 9, sameContent: false }, 'offer'],
    // The same millisecond: something wrote the file after the words were taken.
    [{ snapshotAtMs: 9, fileModifiedMs: 9, sameContent: false }, 'ignore'],
    [{ snapshotAtMs: 8, fileModifiedMs: 9, sameContent: false }, 'ignore'],
  ] as const)('%o is %s', (facts, decision) => {
    expect(decideRecovery(facts)).toBe(decision);
  });

  it('reads a trailing space the canonical form removes as the same words, and a failing canonical form as different', () => {
    const file = 'INT. ROOM - DAY\n\nQuiet. \n';
    expect(sameScriptText(canonical(file), file, canonical)).toBe(true);
    expect(sameScriptText('Other.\n', file, canonical)).toBe(false);
    expect(
      sameScriptText('x', 'y', () => {
        throw new Error('no');
      }),
    ).toBe(false);
  });
});

function io(over: Partial<ReviewIO> = {}) {
  const removed: string[] = [];
  const kept: string[] = [];
  const base: ReviewIO = {
    fileModifiedMs: 1000,
    sameContent: (t) => t === 'on disk',
    keep: async (t) => {
      kept.push(t);
      return `v${kept.length}`;
    },
    remove: async (owner) => void removed.push(owner),
    ...over,
  };
  return { io: base, removed, kept };
}

const file = (owner: string, content: string, savedAtMs: number) => ({ scriptId: 'S', owner, content: encodeSnapshot({ path: 'P', savedAtMs, content }) });

describe('reviewing the snapshots of a script', () => {
  it('deletes words already on disk, keeps the rest in Versions, and offers the newer ones newest first', async () => {
    const t = io();
    const offers = await reviewRecoveryFiles(
      [file('same', 'on disk', 2000), file('old', 'older words', 500), file('a', 'first', 2000), file('b', 'second', 3000), { scriptId: 'S', owner: 'alien', content: 'not ours' }],
      t.io,
    );
    expect(offers.map((o) => [o.owner, o.words, o.versionName])).toEqual([
      ['b', 'second', 'v3'],
      ['a', 'first', 'v2'],
    ]);
    expect(t.kept).toEqual(['older words', 'first', 'second']);
    // The alien file is left where it is.
    expect(t.removed.sort()).toEqual(['a', 'b', 'old', 'same']);
  });

  it('never removes a snapshot whose version could not be written, and still offers it', async () => {
    const t = io({
      keep: async () => {
        throw new Error('No space left on device');
      },
    });
    const offers = await reviewRecoveryFiles([file('a', 'words', 2000), file('b', 'more', 2500)], t.io);
    expect(offers.map((o) => [o.owner, o.versionName])).toEqual([
      ['b', null],
      ['a', null],
    ]);
    expect(t.removed).toEqual([]);
  });
});
