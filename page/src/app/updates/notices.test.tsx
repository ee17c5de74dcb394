// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { UpdateState } from '../../storage/records';
import { ToastHost } from '../../ui/toast/ToastHost';
import { lockForUpdate } from './install-lock';
import { UpdateInstallSheet } from './UpdateInstallSheet';
import { connectUpdates, resetUpdateStoreForTests, type UpdatesPort } from './update-store';
import { forgetToldVersion, useUpdateNotices } from './use-update-notices';

let emit: (s: UpdateState) => void = () => undefined;
const port: UpdatesPort = {
  state: () => new Promise(() => undefined),
  check: async () => ({ kind: 'unconfigured' }),
  restart: async () => ({ kind: 'notReady' }),
  openReleaseNotes: async () => {},
  onState: async (cb) => {
    emit = cb;
    return () => undefined;
  },
};

function Notices() {
  useUpdateNotices(async () => ({ lost: [] }), async () => undefined);
  return null;
}

afterEach(() => {
  resetUpdateStoreForTests();
  forgetToldVersion();
});

const ready = (version: string): UpdateState => ({ kind: 'ready', version, notes: null, publishedAt: null });
const toastTitle = () => document.querySelector('[data-toast] .toast__title')?.textContent ?? null;

describe('the update notice', () => {
  test('tells of each downloaded version once', async () => {
    vi.useFakeTimers();
    connectUpdates(port);
    render(<ToastHost><Notices /></ToastHost>);
    await act(async () => undefined);
    act(() => emit(ready('1.0.5')));
    expect(toastTitle()).toBe('Vorlandine 1.0.5 is ready to install');
    expect(screen.getByRole('button', { name: 'Restart to Update' })).toBeTruthy();
    act(() => emit({ kind: 'installing', version: '1.0.5' }));
    act(() => emit(ready('1.0.5'))); // back after a failed install: no second notice
    act(() => vi.advanceTimersByTime(12_001));
    expect(toastTitle()).toBeNull();
    act(() => emit(ready('1.0.5')));
    expect(toastTitle()).toBeNull();
    act(() => emit(ready('1.0.6')));
    expect(toastTitle()).toBe('Vorlandine 1.0.6 is ready to install');
    vi.useRealTimers();
  });
});

describe('the install sheet', () => {
  test('shows while the window is locked, with nothing to press', () => {
    render(<UpdateInstallSheet />);
    expect(screen.queryByRole('dialog')).toBeNull();
    let unlock = () => undefined as void;
    act(() => {
      unlock = lockForUpdate(document);
    });
    const dialog = screen.getByRole('dialog', { name: 'Saving and installing the update…' });
    expect(dialog.textContent).toContain('Vorlandine will reopen when the update is installed.');
    expect(dialog.closest('[inert]')).toBeNull();
    expect(dialog.querySelectorAll('button').length).toBe(0);
    act(() => unlock());
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
