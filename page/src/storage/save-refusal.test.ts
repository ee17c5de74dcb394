import { describe, expect, it } from 'vitest';
import { isSaveRefusal, saveProblem, saveRefusal, subjectOf } from './save-refusal';
import { VaultWriteError } from './vault-write-error';

const ACT = { kind: 'script' as const, name: 'Act One', folder: 'Scripts' };

describe('saveRefusal', () => {
  it.each([
    ['locked: Permission denied', 'locked'],
    ['folder-locked: Permission denied', 'folder-locked'],
    ['folder-gone: No such file or directory', 'folder-gone'],
    ['unfinished-save: a save is half done', 'unfinished-save'],
    ['in-use: The file is open in another program', 'in-use'],
    ['boom: Permission denied', 'no-permission'],
    ['write failed (os error 28)', 'disk-full'],
    ['permission denied (os error 99)', 'unknown'],
    ['x (os error 1)', 'not-allowed'],
    ['x (os error 20)', 'folder-gone'],
    ['x (os error 60)', 'unreachable'],
    ['x (os error 13)', 'no-permission'],
    ['x (os error 30)', 'read-only'],
    ['Operation not permitted', 'not-allowed'],
    ['Permission denied', 'no-permission'],
    ['No space left on device', 'disk-full'],
    ['Disk quota exceeded', 'disk-full'],
    ['Read-only file system', 'read-only'],
    ['No such file or directory', 'folder-gone'],
    ['Not a directory', 'folder-gone'],
    ['Input/output error', 'unreachable'],
    ['Stale NFS file handle', 'unreachable'],
    ['File exists', 'unknown'],
  ])('%j reads as %s', (text, kind) => {
    expect(saveRefusal(new VaultWriteError(text))).toBe(kind);
    expect(saveRefusal(text)).toBe(kind);
  });

  it('knows exactly the eleven words', () => {
    expect(['locked', 'unknown', 'in-use'].every(isSaveRefusal)).toBe(true);
    expect([' locked', 'Locked', 3, null].some(isSaveRefusal)).toBe(false);
  });
});

describe('saveProblem', () => {
  it.each([
    ['disk-full', 'saving', false, 'The disk is full.', 'Your words are still here, in this window. \u201CAct One\u201D will save once there is room on the disk.', 'E-SAVE-DISK-FULL'],
    ['unknown', 'saving', false, '\u201CAct One\u201D couldn\'t be saved.', 'Your words are still here, and a copy is being kept. Vorlandine keeps trying as you write.', 'E-SAVE'],
    ['unknown', 'change', false, '\u201CAct One\u201D couldn\'t be saved.', 'Nothing in \u201CAct One\u201D was changed. Try again in a moment.', 'E-SAVE'],
    ['locked', 'saving', true, '\u201CAct One\u201D is marked Read-only.', 'Your words are still here, and a copy is being kept. It will save once you clear Read-only in its Properties in File Explorer.', 'E-SAVE-LOCKED'],
    ['locked', 'quitting', false, '\u201CAct One\u201D is locked in Finder.', 'If Vorlandine quits now, what was typed is lost. It will save once you unlock it in Finder\'s Get Info window.', 'E-SAVE-LOCKED'],
    ['folder-locked', 'saving', true, 'The folder \u201CScripts\u201D is locked in Finder.', 'Your words are still here, and a copy is being kept. \u201CAct One\u201D will save once you unlock the folder in Finder\'s Get Info window.', 'E-SAVE-LOCKED'],
    ['no-permission', 'change', true, 'Windows isn\'t letting Vorlandine change the folder \u201CScripts\u201D.', 'Nothing in \u201CAct One\u201D was changed. Once Vorlandine may make changes there (the folder\'s Properties › Security, or Windows Security › Controlled folder access), try again.', 'E-SAVE-PERMISSION'],
    ['not-allowed', 'change', false, 'macOS isn\'t letting Vorlandine save \u201CAct One\u201D.', 'Nothing in \u201CAct One\u201D was changed. If its folder was shared with you, it may be view-only; if not, choose your Plays folder again in Settings › General.', 'E-SAVE-NOT-ALLOWED'],
    // A PC's keys on a desktop that is not Windows: its own places, never Windows' or Finder's.
    ['locked', 'saving', 'desktop', '\u201CAct One\u201D is marked read-only.', 'Your words are still here, and a copy is being kept. It will save once you allow changes to it in its Properties › Permissions in Files.', 'E-SAVE-LOCKED'],
    ['no-permission', 'change', 'desktop', 'You don\'t have permission to change the folder \u201CScripts\u201D.', 'Nothing in \u201CAct One\u201D was changed. Once you can make changes in that folder (its Properties › Permissions in Files), try again.', 'E-SAVE-PERMISSION'],
    ['not-allowed', 'saving', 'desktop', 'This computer isn\'t letting Vorlandine save \u201CAct One\u201D.', 'Your words are still here, and a copy is being kept. If its folder was shared with you, it may be view-only; if not, choose your Plays folder again in Settings › General.', 'E-SAVE-NOT-ALLOWED'],
  ] as const)('%s while %s (pc %s)', (kind, what, pc, title, detail, code) => {
    expect(saveProblem(kind, ACT, what, pc)).toEqual({ title, detail, code });
  });

  it('names the folder a file is in, else the play folder', () => {
    expect(subjectOf('script', 'Scripts/Act One.fountain', 'Lamp')).toEqual(ACT);
    expect(subjectOf('document', 'Notes.md', 'Lamp')).toEqual({ kind: 'document', name: 'Notes', folder: 'Lamp' });
  });
});
