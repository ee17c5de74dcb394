// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { applyPatch, createSettingsStore, DEFAULT_SETTINGS, type Settings } from '../../storage/settings';
import type { AppInfo, UpdateState } from '../../storage/records';
import { ToastHost } from '../../ui/toast/ToastHost';
import { KitProvider } from '../../ui/kit-context';
import { PC_WORDS } from '../../ui/keys/system-words';
import { SettingsProvider } from '../../ui/settings/settings-context';
import { forgetAppInfo } from '../parts/settings-layout';
import { connectUpdates, resetUpdateStoreForTests } from './update-store';
import { NOT_A_KEY, UpdatesSlot } from './UpdatesSlot';

const said = vi.hoisted(() => [] as string[]);
vi.mock('../../ui/announce/announce', async (real) => ({
  ...(await real<typeof import('../../ui/announce/announce')>()),
  announce: (m: string) => said.push(m),
}));

afterEach(() => {
  said.length = 0;
  resetUpdateStoreForTests();
  forgetAppInfo();
});

const KEY = 'a'.repeat(42) + 'Z';

function renderSlot(opts: { state: UpdateState; info?: Partial<AppInfo>; settings?: Partial<Settings>; check?: UpdateState; toasts?: boolean }) {
  let stored: Settings = { ...DEFAULT_SETTINGS, ...opts.settings };
  const store = createSettingsStore(
    {
      get: async () => stored,
      update: async (patch) => {
        stored = applyPatch(stored, patch);
        return stored;
      },
    },
    null,
  );
  const notes = vi.fn(async (_version: string | null) => {});
  const check = vi.fn(async () => opts.check ?? ({ kind: 'upToDate', checkedAt: 1 } as UpdateState));
  connectUpdates({
    state: async () => opts.state,
    check,
    restart: async () => ({ kind: 'unsaved' }),
    onState: async () => () => undefined,
    openReleaseNotes: notes,
  });
  const info: AppInfo = { version: '1.4.0', arch: 'x86_64', channel: 'download', tracks: ['stable', 'beta', 'alpha'], ...opts.info };
  const errors: string[] = [];
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <SettingsProvider store={store}>
        {opts.toasts ? (
          <ToastHost onError={(code) => errors.push(code)}>
            <UpdatesSlot appInfo={async () => info} />
          </ToastHost>
        ) : (
          <UpdatesSlot appInfo={async () => info} />
        )}
      </SettingsProvider>
    </KitProvider>,
  );
  return { stored: () => stored, check, notes, errors };
}

const button = (name: string | RegExp) => screen.queryByRole('button', { name });

describe('Settings › Updates', () => {
  test('a store copy shows its version line and the release notes, nothing it cannot do', async () => {
    const s = renderSlot({ state: { kind: 'unavailable' }, info: { channel: 'store' } });
    await screen.findByText('Vorlandine 1.4.0. Updates for this copy come from the Microsoft Store.');
    expect(screen.queryByText('Automatic updates')).toBeNull();
    expect(button('Check Now')).toBeNull();
    await userEvent.click(screen.getByRole('link', { name: 'Release notes' }));
    expect(s.notes).toHaveBeenCalledWith(null);
  });

  test('a copy built here says so, with no button', async () => {
    renderSlot({ state: { kind: 'unavailable' }, info: { channel: 'local' } });
    await screen.findByText('Vorlandine 1.4.0, built on this PC. It doesn’t update itself.');
    expect(button('Check Now')).toBeNull();
  });

  test.each([
    ['checking', false, { kind: 'checking' }],
    ['downloading', false, { kind: 'downloading', version: '1.5.0', received: 1, total: 2 }],
    ['installing', false, { kind: 'installing', version: '1.5.0' }],
    ['unconfigured', false, { kind: 'unconfigured' }],
    ['up to date', true, { kind: 'upToDate', checkedAt: 1 }],
    ['failed', true, { kind: 'failed', reason: 'offline', checkedAt: 1 }],
  ] as [string, boolean, UpdateState][])('Check Now while %s: enabled %s', async (_n, enabled, state) => {
    renderSlot({ state });
    const b = await waitFor(() => {
      const found = button('Check Now');
      expect(found).not.toBeNull();
      return found as HTMLButtonElement;
    });
    await waitFor(() => expect(b.disabled).toBe(!enabled));
  });

  test('ready: Restart to Update in place of Check Now, and a restart that did not happen says why', async () => {
    const s = renderSlot({ state: { kind: 'ready', version: '1.5.0' } });
    const restart = await screen.findByRole('button', { name: 'Restart to Update' });
    expect(button('Check Now')).toBeNull();
    await userEvent.click(restart);
    // No workspace has confirmed its saves here, so the restart stays put and says so.
    expect((await screen.findByRole('status')).textContent).toMatch(/^The update couldn’t be installed: /);
    await userEvent.click(screen.getByRole('link', { name: 'What’s new in 1.5.0' }));
    expect(s.notes).toHaveBeenCalledWith('1.5.0');
  });

  test('a check asked here ends in a sentence the writer hears', async () => {
    const s = renderSlot({ state: { kind: 'idle' }, check: { kind: 'upToDate', checkedAt: Date.UTC(2026, 0, 5, 9, 30) } });
    await userEvent.click(await screen.findByRole('button', { name: 'Check Now' }));
    expect(s.check).toHaveBeenCalled();
    await waitFor(() => expect(said.some((m) => m.startsWith('Vorlandine 1.4.0 is up to date.'))).toBe(true));
  });

  test('on stable without a key only Stable and Beta are offered; a key adds Alpha', async () => {
    const s = renderSlot({ state: { kind: 'idle' } });
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: /Track/ }));
    expect(screen.getAllByRole('menuitemradio').map((m) => m.textContent)).toEqual(['Stable', 'Beta']);
    await user.keyboard('{Escape}');

    await user.click(screen.getByRole('button', { name: 'Have a key?' }));
    const field = screen.getByRole('textbox', { name: 'Key' });
    expect(document.activeElement).toBe(field);
    for (const bad of ['a'.repeat(42), 'a'.repeat(42) + '+', 'a'.repeat(42) + '/']) {
      await user.clear(field);
      await user.type(field, `${bad}{Enter}`);
      expect(screen.getByText(NOT_A_KEY)).toBeTruthy();
      expect(s.stored().hasUpdateTrackKey).toBe(false);
    }
    await user.type(field, 'x');
    expect(screen.queryByText(NOT_A_KEY)).toBeNull();
    await user.clear(field);
    await user.type(field, `  ${KEY}  {Enter}`);
    await waitFor(() => expect(s.stored().hasUpdateTrackKey).toBe(true));
    expect(said).toContain('Key added. Alpha is now a track you can choose.');
    await user.click(screen.getByRole('button', { name: /Track/ }));
    expect(screen.getAllByRole('menuitemradio').map((m) => m.textContent)).toEqual(['Stable', 'Beta', 'Alpha']);
  });

  test('alpha without a key offers Use Stable, which sets the track and says so', async () => {
    const s = renderSlot({ state: { kind: 'failed', reason: 'noKey' }, settings: { updateTrack: 'alpha' } });
    await screen.findByText('Alpha needs a key, and this copy doesn’t have one, so Vorlandine isn’t checking for updates.');
    await userEvent.click(screen.getByRole('button', { name: 'Use Stable' }));
    await waitFor(() => expect(s.stored().updateTrack).toBe('stable'));
    expect(said).toContain('Track set to Stable.');
    await screen.findByText('Each new release.');
  });

  test('a build published on one track shows Stable as text and the Intel note, with no key entry', async () => {
    renderSlot({ state: { kind: 'idle' }, info: { tracks: ['stable'] } });
    await screen.findByText('Each new release. Test versions are made for Macs with Apple silicon only.');
    expect(button(/Track/)).toBeNull();
    expect(button('Have a key?')).toBeNull();
  });

  test('a beta version moved back to stable is told when stable updates will install', async () => {
    renderSlot({ state: { kind: 'idle' }, info: { version: '1.0.5-beta.2' } });
    await screen.findByText('Vorlandine never installs an older version, so Stable updates install once one is newer than 1.0.5-beta.2.');
  });

  test('the switch writes the setting, and its note follows the track', async () => {
    const s = renderSlot({ state: { kind: 'idle' }, settings: { updateTrack: 'alpha', hasUpdateTrackKey: true } });
    await screen.findByText(/Checks when Vorlandine opens and every hour/);
    await act(async () => {
      await userEvent.click(screen.getByRole('switch', { name: 'Check for updates automatically' }));
    });
    await waitFor(() => expect(s.stored().checkForUpdates).toBe(false));
  });
});

// Last: the toast host leaves its announcer behind in the document.
describe('Settings › Updates, told', () => {
  test('release notes that nothing can open say so', async () => {
    const s = renderSlot({ state: { kind: 'unavailable' }, info: { channel: 'store' }, toasts: true });
    s.notes.mockRejectedValueOnce(new Error('The desktop could not open it (no app is set up to open it)'));
    await userEvent.click(await screen.findByRole('link', { name: 'Release notes' }));
    await screen.findByText('The release notes could not be opened.');
    expect(screen.getByText('The desktop could not open it (no app is set up to open it)')).toBeTruthy();
    expect(s.errors).toEqual(['E-OTHER']);
  });
});
