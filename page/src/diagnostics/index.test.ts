import { describe, expect, test, vi } from 'vitest';
import { copyDiagnostics, formatsInUse } from './index';

describe('diagnostics', () => {
  test('formats in use are named as reports name them, each once', () => {
    expect(formatsInUse(['dg-modern', null, '', 'mine', 'dg-modern', 'other'])).toEqual(['dg-modern', 'user']);
    expect(formatsInUse(['DG-MODERN'])).toEqual(['user']);
    expect(formatsInUse(undefined)).toEqual([]);
  });

  test('Copy Diagnostics says what it did, or why not', async () => {
    const toast = vi.fn();
    const copy = vi.fn(async () => 'text');
    copyDiagnostics(copy, ['stage-uk', 'Mine'], toast);
    await vi.waitFor(() => expect(toast).toHaveBeenCalled());
    expect(copy).toHaveBeenCalledWith(['stage-uk', 'user']);
    expect(toast.mock.calls[0]![0]).toMatchObject({ kind: 'ok', title: 'Diagnostics copied' });

    const failed = vi.fn();
    copyDiagnostics(() => Promise.reject('the clipboard would not take the diagnostics'), [], failed);
    await vi.waitFor(() => expect(failed).toHaveBeenCalled());
    expect(failed.mock.calls[0]![0]).toEqual({
      kind: 'error',
      title: 'The diagnostics could not be copied.',
      detail: 'the clipboard would not take the diagnostics',
      code: 'E-OTHER',
    });
  });
});
