import { expect, test } from 'vitest';
import { createOwnWrites } from './own-writes';

test('a landed write is reported with the play it was sent to, once, and only when it landed', () => {
  const { onOwnWrite, sendingWrite, vaultOpenedAt, writeState } = createOwnWrites();
  const heard: unknown[] = [];
  const stopThrower = onOwnWrite(() => {
    throw new Error('a follower that fails');
  });
  const stop = onOwnWrite((w) => heard.push(w));

  vaultOpenedAt('PLAY-A');
  const first = sendingWrite('S.fountain', 'one');
  vaultOpenedAt('PLAY-B'); // another play opens while the write is out
  const second = sendingWrite('S.fountain', 'two');
  expect(writeState('S.fountain')).toEqual({ sent: 2, out: true });

  first(true);
  first(true);
  expect(writeState('S.fountain')).toEqual({ sent: 2, out: true });
  second(false);
  expect(writeState('S.fountain')).toEqual({ sent: 2, out: false });
  expect(heard).toEqual([{ playId: 'PLAY-A', rel: 'S.fountain', content: 'one' }]);

  vaultOpenedAt(null); // the Plays folder itself: its writes are not reported
  sendingWrite('x.md', 'x')(true);
  stop();
  stopThrower();
  vaultOpenedAt('PLAY-A');
  sendingWrite('y.md', 'y')(true);
  expect(heard).toHaveLength(1);
  expect(writeState('never.md')).toEqual({ sent: 0, out: false });
});

test('two registries keep their notes apart', () => {
  const a = createOwnWrites();
  const b = createOwnWrites();
  const heard: string[] = [];
  b.onOwnWrite((w) => heard.push(w.rel));
  a.vaultOpenedAt('PLAY-A');
  a.sendingWrite('S.fountain', 'one')(true);
  expect(b.writeState('S.fountain')).toEqual({ sent: 0, out: false });
  expect(heard).toEqual([]);
});
