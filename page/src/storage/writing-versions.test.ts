import { describe, expect, it } from 'vitest';
import { keepWritingVersion, WritingVersions } from './writing-versions';
import { ScriptedClock, settled } from './test-support/scripted';

function keeper(failFirst = false) {
  const clock = new ScriptedClock();
  const taken: string[] = [];
  let fail = failFirst;
  const v = new WritingVersions(
    async (playId, id, content) => {
      taken.push(`${playId}/${id}:${content}`);
      if (fail) {
        fail = false;
        throw 'disk full';
      }
    },
    300_000,
    120_000,
    () => clock.now(),
    clock,
  );
  return { clock, taken, v };
}

describe('WritingVersions', () => {
  it('keeps the first save, none inside the bucket, and the first at or after 300 s', async () => {
    const { clock, taken, v } = keeper();
    await v.landed('P', 'a', 's0', 'fountain');
    for (let t = 1; t < 5; t++) {
      clock.advance(60_000 - 1);
      await v.landed('P', 'a', `s${t}`, 'fountain');
    }
    expect(taken).toEqual(['P/a:s0']);
    clock.advance(300_000 - clock.now());
    await v.landed('P', 'a', 's5', 'fountain');
    expect(taken).toEqual(['P/a:s0', 'P/a:s5']);
  });

  it('keeps a held save after 120 s of quiet, once, and a newer save restarts the wait', async () => {
    const { clock, taken, v } = keeper();
    await v.landed('P', 'a', 'one', 'fountain');
    clock.advance(10_000);
    await v.landed('P', 'a', 'two', 'fountain');
    clock.advance(100_000);
    await v.landed('P', 'a', 'three', 'fountain');
    clock.advance(119_999);
    expect(taken).toEqual(['P/a:one']);
    clock.advance(1);
    clock.advance(500_000);
    await settled();
    expect(taken).toEqual(['P/a:one', 'P/a:three']);
  });

  it.each([
    ['a first save from other words keeps them first, even when that fails', 'before', true, ['P/a:before', 'P/a:after']],
    ['a before equal to the content keeps no start version', 'after', false, ['P/a:after']],
  ])('%s', async (_name, before, failFirst, expected) => {
    const { taken, v } = keeper(failFirst);
    await v.landed('P', 'a', 'after', 'fountain', before);
    expect(taken).toEqual(expected);
  });

  it('takes a start version after a change from outside, and resets on reopen and play load', async () => {
    const { taken, v } = keeper();
    await v.landed('P', 'a', 'mine', 'fountain', 'old');
    await v.landed('P', 'a', 'mine 2', 'fountain', 'mine');
    await v.landed('P', 'a', 'mine 3', 'fountain', 'theirs');
    expect(taken).toEqual(['P/a:old', 'P/a:mine', 'P/a:theirs', 'P/a:mine 3']);

    taken.length = 0;
    await v.landed('P', 'b', 'held b', 'md');
    await v.landed('P', 'b', 'held b 2', 'md');
    await v.landed('P', 'a', 'held a', 'fountain');
    await v.flush();
    expect(taken).toEqual(['P/b:held b', 'P/b:held b 2', 'P/a:held a']);
    await v.reset('a');
    await v.landed('P', 'a', 'reopened', 'fountain');
    expect(taken.at(-1)).toBe('P/a:reopened');
  });

  it('keeps nothing from the workspace with no play open', async () => {
    const { taken, v } = keeper();
    await keepWritingVersion(v, null, 'a', 'x', 'fountain');
    await keepWritingVersion(v, 'P', 'a', 'y', 'fountain');
    expect(taken).toEqual(['P/a:y']);
  });
});
