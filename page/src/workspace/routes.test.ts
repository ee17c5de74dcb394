import { describe, expect, it } from 'vitest';
import { classifyOpened, inPlaysFolder, isInside, type OpenedFacts } from './routes';

const lear = { dir: 'C:\\Plays\\Lear', playFiles: ['Lear.vorlandine'] };
const facts = (path: string, more: Partial<OpenedFacts> = {}): OpenedFacts => ({
  path,
  exists: true,
  isDir: false,
  playDirs: [],
  ...more,
});
const learAt = { playDir: 'C:\\Plays\\Lear', playsFolder: 'C:\\Plays', dirName: 'Lear' };

describe('classifyOpened', () => {
  it.each<[string, OpenedFacts, object]>([
    ['a path that is gone', facts('C:\\Plays\\Lear\\Lear.vorlandine', { exists: false, playDirs: [lear] }), { kind: 'unknown', name: 'Lear.vorlandine' }],
    ['a play folder', facts('C:\\Plays\\Lear\\', { isDir: true, playDirs: [lear] }), { kind: 'play', ...learAt }],
    ['a folder inside a play', facts('C:\\Plays\\Lear\\Notes', { isDir: true, playDirs: [lear] }), { kind: 'unknown', name: 'Notes' }],
    ['a .pages package inside a play', facts('C:\\Plays\\Lear\\Old.PAGES', { isDir: true, playDirs: [lear] }), { kind: 'document-import', inPlay: learAt }],
    ['a .scriv folder outside any play', facts('/Users/w/Draft.scriv', { isDir: true }), { kind: 'document-import', inPlay: null }],
    ['the play file in its folder', facts('C:\\Plays\\Lear\\Hamlet.vorlandine', { playDirs: [lear] }), { kind: 'play', ...learAt }],
    ['a play file in a subfolder of the play', facts('C:\\Plays\\Lear\\Old\\Hamlet.vorlandine', { playDirs: [lear] }), { kind: 'unknown' }],
    ['a script deeper in a play', facts('C:\\Plays\\Lear\\Acts\\Draft.FOUNTAIN', { playDirs: [lear] }), { kind: 'script-in-play', script: 'Acts/Draft.FOUNTAIN', ...learAt }],
    ['a loose script', facts('/dev/outside/Draft.fountain'), { kind: 'loose-script', name: 'Draft.fountain' }],
    ['a Final Draft file outside any play', facts('/dev/outside/Hamlet.fdx'), { kind: 'final-draft', inPlay: null }],
    ['a Word document inside a play', facts('C:\\Plays\\Lear\\x.docx', { playDirs: [lear] }), { kind: 'document-import', inPlay: learAt }],
    ['a PDF, explained by the import', facts('/a/b.pdf'), { kind: 'document-import' }],
    ['an image', facts('/a/b.png'), { kind: 'unknown', name: 'b.png' }],
    ['a name without extension', facts('/a/README'), { kind: 'unknown' }],
  ])('%s', (_name, input, route) => {
    expect(classifyOpened(input)).toMatchObject(route);
  });

  it('skips folders whose listed files are no play files', () => {
    const route = classifyOpened(facts('/p/Lear/Acts/x.fountain', {
      playDirs: [{ dir: '/p/Lear/Acts', playFiles: ['.vorlandine'] }, { dir: '/p/Lear', playFiles: ['Lear.vorlandine'] }],
    }));
    expect(route).toMatchObject({ kind: 'script-in-play', playDir: '/p/Lear', playsFolder: '/p', script: 'Acts/x.fountain' });
  });
});

describe('isInside and inPlaysFolder', () => {
  it.each([
    ['C:\\Plays\\Lear', 'c:\\plays', true],
    ['C:\\Plays', 'C:\\Plays\\', false],
    ['C:\\PlaysX', 'C:\\Plays', false],
    ['/a', '/', true],
  ])('isInside(%j, %j) is %j', (child, folder, inside) => {
    expect(isInside(child, folder)).toBe(inside);
  });

  it('compares the play\'s Plays folder with the open one by path key', () => {
    expect(inPlaysFolder(learAt, 'c:/plays/')).toBe(true);
    expect(inPlaysFolder(learAt, null)).toBe(false);
    expect(inPlaysFolder(learAt, 'C:\\Other')).toBe(false);
  });
});
