import { describe, expect, test } from 'vitest';
import { ERROR_CODES, errorCodeOf, workspaceErrorCode } from './error-codes';

describe('error codes', () => {
  test('the list the host holds, in its order', () => {
    expect(ERROR_CODES).toHaveLength(37);
    expect([ERROR_CODES[0], ERROR_CODES[33], ERROR_CODES[36]]).toEqual(['E-BOOT', 'E-UPDATE-RESTART', 'E-OTHER']);
    expect(errorCodeOf('E-SAVE')).toBe('E-SAVE');
    for (const bad of ['e-save', 'E-SAVE ', 'E-SAVE-']) expect(errorCodeOf(bad)).toBeNull();
  });

  test.each([
    ['PDF export failed:\nthe page\nthe font Courier is missing', 'E-EXPORT-FONT'],
    ['PDF export failed: the page would not draw', 'E-EXPORT-PDF'],
    ['There is no script open to print.', 'E-PRINT'],
    ['.docx export failed: the archive', 'E-OTHER'],
    ["Choose a folder that isn't inside a play.", 'E-FOLDER-REFUSED'],
    ['“Act One” changed on disk while you were typing.', 'E-CHANGED-ON-DISK'],
    ["Your words couldn't be saved, so they were put in Versions.", 'E-SAVE'],
    ["Your words couldn't be kept in Versions.", 'E-VERSIONS'],
    ['What you typed in “Notes” couldn’t be kept', 'E-WORKSPACE'],
    ["What you typed in “Notes” couldn't be kept.", 'E-SAVE'],
    ['This play could not be opened.', 'E-PLAY-OPEN'],
    ['“Act One” is already there, so it was left alone.', 'E-PLAY-CREATE'],
    ['The file was refused (os error 13)', 'E-VAULT-PERMISSION'],
    ['The file is gone (os error 2)', 'E-VAULT-READ'],
    ['The file is a folder (os error 21)', 'E-WORKSPACE'],
    ['Something else went wrong.', 'E-WORKSPACE'],
  ])('%s', (sentence, code) => {
    expect(workspaceErrorCode(sentence)).toBe(code);
  });
});
