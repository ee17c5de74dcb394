import { describe, expect, test, vi } from 'vitest';
import { FormatRegistry } from '../format/registry';
import { copyDiagnostics, errorShown, formatForReports, formatSaved, formatsInUse, pdfExported, playOpened, reportFormatsBy, reportThrough, surfaceShown, workspaceErrorToast } from './index';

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

  test('a writer\'s format that takes a built-in id is reported as "user", by the registry as published', () => {
    const mine = { isBuiltin: (id: string) => id !== 'dg-modern' && FormatRegistry.withBuiltins().isBuiltin(id) };
    const unbind = reportFormatsBy(() => mine);
    expect(formatForReports('dg-modern')).toBe('user');
    expect(formatForReports('stage-uk')).toBe('stage-uk');
    expect(formatsInUse(['dg-modern', 'stage-uk'])).toEqual(['user', 'stage-uk']);
    unbind();
    expect(formatForReports('dg-modern')).toBe('dg-modern');
  });

  test('Copy Diagnostics\' failure says the reason, not an error\'s type', async () => {
    const failed = vi.fn();
    copyDiagnostics(() => Promise.reject(new Error('the clipboard is busy')), [], failed);
    await vi.waitFor(() => expect(failed).toHaveBeenCalled());
    expect(failed.mock.calls[0]![0].detail).toBe('the clipboard is busy');
  });

  test.each([
    ["“Low Tide.fountain” couldn't be saved. Your words are still here.", 'E-SAVE'],
    ['This play changed on disk — the format choice wasn\'t saved.', 'E-CHANGED-ON-DISK'],
    ['Something nobody planned for.', 'E-WORKSPACE'],
  ])('a workspace sentence is shown with its code: %s', (sentence, code) => {
    expect(workspaceErrorToast(sentence)).toEqual({ kind: 'error', title: sentence, code });
  });

  test('a workspace error that carries its code keeps it', () => {
    expect(workspaceErrorToast({ title: 'T', detail: 'D', code: 'E-SAVE-LOCKED' })).toEqual({ kind: 'error', title: 'T', detail: 'D', code: 'E-SAVE-LOCKED', ms: 12_000 });
  });

  test('a client that throws never reaches the caller', () => {
    const unbind = reportThrough(() => {
      throw new Error('host gone');
    });
    expect(() => errorShown('E-OTHER')).not.toThrow();
    unbind();
  });
});

