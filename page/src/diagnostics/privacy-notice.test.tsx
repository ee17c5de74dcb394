// @vitest-environment jsdom
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import { PRIVACY_NOTICE, usePrivacyNotice, type PrivacyNoticeDeps } from './privacy-notice';

function deps(over: Partial<PrivacyNoticeDeps> = {}): PrivacyNoticeDeps {
  return {
    configured: async () => true,
    settingsLoaded: true,
    noticeSeen: false,
    markSeen: vi.fn(),
    toast: vi.fn(),
    openPrivacySettings: vi.fn(),
    ...over,
  };
}

describe('the privacy notice for a writer who never meets the Welcome screen', () => {
  test('raised once as a toast, marked seen only when it is on screen', async () => {
    const d = deps();
    const { result, rerender } = renderHook((p: { root: boolean }) => usePrivacyNotice(true, p.root, d), { initialProps: { root: true } });
    expect(result.current).toBe(true);
    await waitFor(() => expect(d.toast).toHaveBeenCalledTimes(1));
    const spec = vi.mocked(d.toast).mock.calls[0]![0];
    expect(spec.title).toBe(PRIVACY_NOTICE);
    expect(d.markSeen).not.toHaveBeenCalled();
    act(() => spec.onShown!());
    expect(d.markSeen).toHaveBeenCalledTimes(1);
    spec.action!.run();
    expect(d.openPrivacySettings).toHaveBeenCalled();
    rerender({ root: false });
    rerender({ root: true });
    expect(d.toast).toHaveBeenCalledTimes(1);
  });

  const cases: [string, Partial<PrivacyNoticeDeps>, boolean][] = [
    ['no report endpoint in this build', { configured: async () => false }, true],
    ['the endpoint question fails', { configured: () => Promise.reject(new Error('no host')) }, true],
    ['already seen', { noticeSeen: true }, false],
    ['settings not yet loaded', { settingsLoaded: false }, false],
  ];
  test.each(cases)('no toast when %s', async (_name, over, due) => {
    const d = deps(over);
    const { result } = renderHook(() => usePrivacyNotice(true, true, d));
    await act(async () => undefined);
    expect(d.toast).not.toHaveBeenCalled();
    expect(result.current).toBe(due);
  });

  test('no toast while no folder is open: the Welcome screen says it', async () => {
    const d = deps();
    renderHook(() => usePrivacyNotice(true, false, d));
    await act(async () => undefined);
    expect(d.toast).not.toHaveBeenCalled();
  });
});
