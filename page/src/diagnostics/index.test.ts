import { describe, expect, test, vi } from 'vitest';
import { copyDiagnostics, errorShown, formatSaved, formatsInUse, pdfExported, playOpened, reportThrough, surfaceShown } from './index';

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

  test('each reporting function hands its event to the bound client, a writer\'s format as "user"', () => {
    const record = vi.fn();
    const unbind = reportThrough(record);
    errorShown('E-SAVE');
    surfaceShown('board');
    playOpened(3);
    pdfExported('range', 'my-own-format');
    pdfExported('sides', 'dg-modern');
    formatSaved();
    expect(record.mock.calls.map((c) => c[0])).toEqual([
      { name: 'error_shown', code: 'E-SAVE' },
      { name: 'surface_shown', surface: 'board' },
      { name: 'play_opened', playsInFolder: 3 },
      { name: 'pdf_exported', kind: 'range', format: 'user' },
      { name: 'pdf_exported', kind: 'sides', format: 'dg-modern' },
      { name: 'format_saved' },
    ]);
    unbind();
    formatSaved();
    expect(record).toHaveBeenCalledTimes(6);
  });

  test('a client that throws never reaches the caller', () => {
    const unbind = reportThrough(() => {
      throw new Error('host gone');
    });
    expect(() => errorShown('E-OTHER')).not.toThrow();
    unbind();
  });
});

