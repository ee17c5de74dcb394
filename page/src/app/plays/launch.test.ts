import { describe, expect, it } from 'vitest';
import { launchPlay, launchStep, leftOff, openPlay } from './launch';
import { frontInPlace } from './front';

const plays = [
  { id: 'p1', dir: 'Salt', title: 'Salt' },
  { id: 'p2', dir: 'Tide', title: 'Tide' },
];

describe('the launch decisions', () => {
  it.each([
    ['the play open, trailing separator and all', '/P/Salt/', '/P', 'p1'],
    ['the Plays folder itself', '/P/', '/P', null],
    ['a folder that is no play of it', '/Q/Salt', '/P', null],
    ['no Plays folder known', '/P/Salt', null, null],
    ['a Windows play', 'C:\\P\\Tide', 'C:\\P\\', 'p2'],
  ])('names the open play: %s', (_case, root, vaultRoot, id) => {
    expect(openPlay(root, vaultRoot, plays)?.id ?? null).toBe(id);
  });

  it.each([
    ['walks back into the last play of the same folder', 'lastPlay', 'p2', '/P', '/P/', 'p2'],
    ['stays on the Plays screen when asked to', 'plays', 'p2', '/P', '/P', null],
    ['does not walk into a play of another folder', 'lastPlay', 'p2', '/P', '/Elsewhere', null],
    ['does not walk with no folder reopened', 'lastPlay', 'p2', '/P', null, null],
    ['stays when the last play is gone', 'lastPlay', 'p9', '/P', '/P', null],
  ] as const)('%s', (_case, choice, last, vaultRoot, launchVault, id) => {
    expect(launchPlay(choice, last, vaultRoot, launchVault, plays)?.id ?? null).toBe(id);
  });

  const base = { booted: true, practicing: false, playOpen: false, root: '/P', mode: 'picker' as const, vaultRoot: '/P', settingsLoaded: true, launchVault: '/P' };
  it.each([
    ['a play opened from the file manager first', { playOpen: true, booted: false }, 'arrived'],
    ['practice', { practicing: true }, 'arrived'],
    ['still reopening the folder', { booted: false }, 'waiting'],
    ['no folder came back: Welcome', { root: null, vaultRoot: null }, 'arrived'],
    ['settings.json not answered yet', { settingsLoaded: false }, 'waiting'],
    ['the last Plays folder not asked yet', { launchVault: undefined }, 'waiting'],
    ['everything known', {}, 'decide'],
  ])('steps: %s', (_case, over, step) => {
    expect(launchStep({ ...base, ...over })).toBe(step);
  });

  it('remembers the play the writer is in, and forgets it only once the Plays screen has arrived', () => {
    expect(leftOff('p1', null, 'workspace', null)).toEqual({ left: 'p1', lastPlay: 'p1' });
    expect(leftOff('p1', 'p1', 'workspace', 'p1')).toEqual({ left: 'p1' });
    // On the way out the folder reopens before the Plays screen shows.
    expect(leftOff(null, 'p1', 'workspace', 'p1')).toEqual({ left: 'p1' });
    expect(leftOff(null, 'p1', 'picker', 'p1')).toEqual({ left: null, lastPlay: null });
    // A launch on the Plays screen that never entered a play leaves the setting alone.
    expect(leftOff(null, null, 'picker', 'p1')).toEqual({ left: null });
  });
});

describe('the front in place', () => {
  const mat = (id: string) => ({ kind: 'material', id });
  const at = (over: Partial<Parameters<typeof frontInPlace>[0]>) =>
    frontInPlace({ playSettled: true, error: false, drawn: [{ kind: 'script' }], hasBuffer: (id) => id === 'read', needsBuffer: (id) => id !== 'outline', ...over });
  it.each([
    ['a play still settling', { playSettled: false }, false],
    ['the script alone', {}, true],
    ['a drawn sheet still reading', { drawn: [{ kind: 'script' }, mat('reading')] }, false],
    ['a drawn sheet read', { drawn: [mat('read')] }, true],
    ['the outline notes, which have no buffer of their own', { drawn: [mat('outline')] }, true],
    ['an error: nothing more is coming', { error: true, drawn: [mat('reading')] }, true],
  ])('%s', (_case, over, inPlace) => {
    expect(at(over)).toBe(inPlace);
  });
});
