import { describe, expect, it } from 'vitest';
import {
  describeUpdates,
  offeredTracks,
  restartProblem,
  slowerTrackNote,
  stableOnly,
  trackOfVersion,
} from './update-words';

describe('the words for where updates stand', () => {
  it.each([
    [{ kind: 'idle' }, '1.0.4', 'Vorlandine 1.0.4.'],
    [{ kind: 'idle' }, null, 'This version.'],
    [{ kind: 'unconfigured' }, '1.0.4', 'Vorlandine 1.0.4. This copy can’t check for updates.'],
    [{ kind: 'unavailable' }, '1.0.4', 'Vorlandine 1.0.4. Updates for this copy come from the Microsoft Store.'],
    [{ kind: 'checking' }, '1.0.4', 'Checking for updates…'],
    [{ kind: 'downloading', version: '1.0.5', received: 50, total: 200 }, '1.0.4', 'Downloading Vorlandine 1.0.5… 25%'],
    [{ kind: 'downloading', version: '1.0.5', received: 50, total: null }, '1.0.4', 'Downloading Vorlandine 1.0.5…'],
    [{ kind: 'downloading', version: '1.0.5', received: 50, total: 0 }, '1.0.4', 'Downloading Vorlandine 1.0.5…'],
    [{ kind: 'ready', version: '1.0.5' }, '1.0.4', 'Vorlandine 1.0.5 is ready to install.'],
    [{ kind: 'installing', version: '1.0.5' }, '1.0.4', 'Installing Vorlandine 1.0.5…'],
    [{ kind: 'failed', reason: 'noKey', message: 'x', checkedAt: 0 }, '1.0.4', 'Vorlandine 1.0.4. Alpha needs a key, so this copy didn’t check for updates.'],
    [{ kind: 'failed', reason: 'signature', message: 'x', checkedAt: 0 }, null, 'An update failed Vorlandine’s security check and was discarded. Nothing was installed.'],
    [{ kind: 'failed', reason: 'other', message: 'No update endpoints', checkedAt: 0 }, null, 'Couldn’t check for updates: No update endpoints'],
  ])('%j', (state, version, sentence) => {
    expect(describeUpdates(state, version)).toBe(sentence);
  });

  it('tells when a check was made in the local time', () => {
    const at = new Date(2026, 0, 5, 9, 7).getTime(); // a Monday
    expect(describeUpdates({ kind: 'upToDate', checkedAt: at }, '1.0.4', undefined, 'en-US')).toBe(
      'Vorlandine 1.0.4 is up to date. Checked Monday 9:07 AM.',
    );
    expect(describeUpdates({ kind: 'failed', reason: 'offline', checkedAt: at }, '1.0.4', undefined, 'en-US')).toBe(
      'Couldn’t connect to check for updates. Tried Monday 9:07 AM.',
    );
  });

  it('says why a restart did not happen', () => {
    expect(restartProblem('unsaved')).toBe('Your latest changes haven’t finished saving, so Vorlandine didn’t restart. Try again in a moment.');
    expect(restartProblem('notReady')).toBe('There’s no downloaded update to install yet.');
    expect(restartProblem('installing')).toBe('Vorlandine is already installing the update.');
    expect(restartProblem({ failed: 'the disk said no' })).toBe('The update couldn’t be installed: the disk said no');
  });
});

describe('the tracks', () => {
  it('offers alpha only with a key or to a copy already on it', () => {
    const all = ['stable', 'beta', 'alpha'];
    expect(offeredTracks(all, 'stable', false)).toEqual(['stable', 'beta']);
    expect(offeredTracks(all, 'stable', true)).toEqual(['stable', 'beta', 'alpha']);
    expect(offeredTracks(all, 'alpha', false)).toEqual(['stable', 'beta', 'alpha']);
    expect(offeredTracks(['stable'], 'stable', true)).toEqual(['stable']);
    expect(offeredTracks(null, 'stable', true)).toEqual(['stable', 'beta', 'alpha']);
    expect(stableOnly(['stable'])).toBe(true);
    expect(stableOnly(null)).toBe(false);
  });

  it('knows the track of a version and when a slower track waits', () => {
    expect(trackOfVersion('1.0.5-alpha.3')).toBe('alpha');
    expect(trackOfVersion('1.0.5-beta.2')).toBe('beta');
    expect(trackOfVersion('1.0.5')).toBe('stable');
    expect(trackOfVersion('1.0.5-rc.1')).toBe('stable');
    expect(slowerTrackNote('stable', '1.0.5-beta.2')).toBe(
      'Vorlandine never installs an older version, so Stable updates install once one is newer than 1.0.5-beta.2.',
    );
    expect(slowerTrackNote('beta', '1.0.5-beta.2')).toBeNull();
    expect(slowerTrackNote('alpha', '1.0.5-beta.2')).toBeNull();
    expect(slowerTrackNote('stable', null)).toBeNull();
  });
});
