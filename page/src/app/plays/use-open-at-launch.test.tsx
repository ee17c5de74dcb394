// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IN_PLACE_PATIENCE_MS, LAUNCH_PATIENCE_MS } from './launch';
import { useOpenAtLaunch, type LaunchInputs } from './use-open-at-launch';

type Play = { id: string; dir: string; title: string };
const salt: Play = { id: 'p1', dir: 'Salt', title: 'Salt' };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A launch over a stand-in workspace whose inputs the test moves along. */
function launch(over: Partial<LaunchInputs<Play>> = {}) {
  let inputs: LaunchInputs<Play> = {
    booted: false,
    practicing: false,
    mode: 'picker',
    root: null,
    vaultRoot: null,
    plays: [],
    enterPlay: vi.fn(async () => undefined),
    inPlace: false,
    settingsLoaded: true,
    openAtLaunch: 'lastPlay',
    lastPlay: 'p1',
    setLastPlay: vi.fn(),
    getLastVault: async () => '/P',
    warm: () => undefined,
    ...over,
  };
  const view = renderHook((p: LaunchInputs<Play>) => useOpenAtLaunch(p), { initialProps: inputs });
  const move = async (next: Partial<LaunchInputs<Play>>) => {
    inputs = { ...inputs, ...next };
    await act(async () => view.rerender(inputs));
  };
  const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
  return { view, move, wait, inputs: () => inputs };
}
const listed = { booted: true, root: '/P', vaultRoot: '/P', plays: [salt] } as const;
const inSalt = { mode: 'workspace', root: '/P/Salt' } as const;
// The workspace's opening settles once the play is open (or could not be).
let opened: () => void;
const opens = () => vi.fn(() => new Promise<void>((r) => (opened = r)));

describe('the launch', () => {
  it('walks into the last play and keeps the launch screen up until the play is in place', async () => {
    const l = launch({ enterPlay: opens() });
    await act(async () => undefined);
    expect(l.view.result.current).toEqual({ launching: true, opening: null });
    await l.move(listed);
    expect(l.inputs().enterPlay).toHaveBeenCalledWith(salt);
    expect(l.view.result.current).toEqual({ launching: true, opening: 'Salt' });
    await l.move(inSalt);
    await act(async () => opened());
    await l.wait(IN_PLACE_PATIENCE_MS - 1);
    expect(l.view.result.current.launching).toBe(true);
    await l.move({ inPlace: true });
    expect(l.view.result.current.launching).toBe(false);
    // Arrived is final: coming back to the Plays screen later walks nowhere.
    await l.move({ mode: 'picker', root: '/P', inPlace: false });
    expect(l.inputs().enterPlay).toHaveBeenCalledTimes(1);
    expect(l.view.result.current.launching).toBe(false);
  });

  it('shows a play that never settles ten seconds after the walk entered it', async () => {
    const l = launch({ enterPlay: opens() });
    await act(async () => undefined);
    await l.move(listed);
    await l.move(inSalt);
    await act(async () => opened());
    await l.wait(IN_PLACE_PATIENCE_MS - 1);
    expect(l.view.result.current.launching).toBe(true);
    await l.wait(1);
    expect(l.view.result.current.launching).toBe(false);
  });

  it('gives way as soon as the play is in place, while the walk still reads what follows the open', async () => {
    const l = launch({ enterPlay: opens() });
    await act(async () => undefined);
    await l.move(listed);
    await l.move(inSalt);
    expect(l.view.result.current.launching).toBe(true);
    await l.move({ inPlace: true });
    expect(l.view.result.current.launching).toBe(false);
    // A buffer asked for meanwhile brings no launch screen back.
    await l.move({ inPlace: false });
    expect(l.view.result.current.launching).toBe(false);
    await act(async () => opened());
    expect(l.view.result.current.launching).toBe(false);
  });

  it('arrives at once on the Plays screen when the play could not be opened', async () => {
    const l = launch({ enterPlay: opens() });
    await act(async () => undefined);
    await l.move(listed);
    await act(async () => opened());
    expect(l.view.result.current.launching).toBe(false);
  });

  it.each([
    ['the Plays screen asked for', { openAtLaunch: 'plays' as const }],
    ['a last play of another folder', { getLastVault: async () => '/Elsewhere' }],
  ])('arrives at once on %s, as soon as the plays are listed', async (_case, over) => {
    const l = launch(over);
    await act(async () => undefined);
    await l.move(listed);
    expect(l.inputs().enterPlay).not.toHaveBeenCalled();
    expect(l.view.result.current.launching).toBe(false);
  });

  it('takes no walk when a play opened from the file manager got there first', async () => {
    const l = launch();
    await act(async () => undefined);
    await l.move({ ...listed, ...inSalt });
    expect(l.inputs().enterPlay).not.toHaveBeenCalled();
    expect(l.view.result.current.launching).toBe(false);
  });

  it('gives way after its patience when the plays are listed and the settings never answer', async () => {
    const l = launch({ settingsLoaded: false });
    await act(async () => undefined);
    await l.move(listed);
    await l.wait(LAUNCH_PATIENCE_MS - 1);
    expect(l.view.result.current.launching).toBe(true);
    await l.wait(1);
    expect(l.view.result.current.launching).toBe(false);
    expect(l.inputs().enterPlay).not.toHaveBeenCalled();
  });

  it('follows the workspace’s own walk into the play left, deciding nothing itself', async () => {
    const l = launch();
    await act(async () => undefined);
    await l.move({ root: '/P/Salt', vaultRoot: '/P', plays: [salt], walkedBack: { title: 'Salt', done: false } });
    expect(l.view.result.current).toEqual({ launching: true, opening: 'Salt' });
    await l.move({ ...inSalt, booted: true });
    await l.move({ walkedBack: { title: 'Salt', done: true } });
    expect(l.view.result.current.launching).toBe(true);
    await l.move({ inPlace: true });
    expect(l.view.result.current.launching).toBe(false);
    expect(l.inputs().enterPlay).not.toHaveBeenCalled();
  });

  it('keeps the last play current, and practice changes nothing', async () => {
    const l = launch({ lastPlay: null, openAtLaunch: 'plays' });
    await act(async () => undefined);
    await l.move({ ...listed, ...inSalt });
    expect(l.inputs().setLastPlay).toHaveBeenLastCalledWith('p1');
    await l.move({ lastPlay: 'p1', mode: 'picker', root: '/P', practicing: true });
    expect(l.inputs().setLastPlay).toHaveBeenCalledTimes(1);
    await l.move({ practicing: false });
    expect(l.inputs().setLastPlay).toHaveBeenLastCalledWith(null);
  });
});
