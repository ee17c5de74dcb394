import { describe, expect, test } from 'vitest';
import {
  baseName,
  isWindowsPath,
  joinPath,
  matchingPath,
  parentOf,
  pathKey,
  relativeTo,
  replacePathPrefix,
  samePath,
  trimSeparators,
} from './path-key';

const nfd = 'Ame\u0301lie';
const nfc = 'Am\u00e9lie';

describe('whole paths', () => {
  test.each([
    ['C:\\Plays', true],
    ['c:/plays', true],
    ['\\\\server\\share', true],
    ['/Users/w', false],
    ['C:', false],
    ['Plays\\Act', false],
  ])('isWindowsPath(%j) = %j', (path, want) => {
    expect(isWindowsPath(path)).toBe(want);
  });

  test.each([
    ['C:\\\\\\', 'C:\\'],
    ['C:/', 'C:\\'],
    ['/', '/'],
    ['///', '/'],
    ['/Users///', '/Users'],
    ['C:\\Plays\\/', 'C:\\Plays'],
    ['/Users/w/A\\', '/Users/w/A\\'],
    ['', ''],
  ])('trimSeparators(%j) = %j', (path, want) => {
    expect(trimSeparators(path)).toBe(want);
  });

  test.each([
    ['C:\\Plays', 'C:\\', 'Plays'],
    ['C:\\Plays\\Act\\', 'C:\\Plays', 'Act'],
    ['C:/Plays/Act', 'C:/Plays', 'Act'],
    ['C:\\', 'C:\\', ''],
    ['/Plays', '/', 'Plays'],
    ['/Users/w/Plays/', '/Users/w', 'Plays'],
    ['/', '/', ''],
    ['/Users/w/A\\B', '/Users/w', 'A\\B'],
    ['Plays', '/', 'Plays'],
  ])('%j: parent %j, base name %j', (path, parent, base) => {
    expect(parentOf(path)).toBe(parent);
    expect(baseName(path)).toBe(base);
  });

  test.each([
    ['C:\\Plays', 'Act/Act.fountain', 'C:\\Plays\\Act\\Act.fountain'],
    ['C:\\Plays\\', 'a.md', 'C:\\Plays\\a.md'],
    ['C:\\', 'a.md', 'C:\\a.md'],
    ['/', 'a', '/a'],
    ['/Users/w/Plays/', 'Act/x.md', '/Users/w/Plays/Act/x.md'],
  ])('joinPath(%j, %j) = %j', (folder, inside, want) => {
    expect(joinPath(folder, inside)).toBe(want);
  });
});

describe('path keys', () => {
  test('Windows separators, case and trailing separators do not change the key', () => {
    expect(pathKey('C:\\Plays\\Act\\')).toBe(pathKey('c:/plays/act'));
    expect(pathKey('C:\\Plays\\Act\\')).toBe('c:/plays/act');
  });

  test.each([
    ['/', ''],
    ['C:\\', 'c:'],
    ['/Users/w/A\\B', '/users/w/a\\b'],
    [`/Plays/${nfd}`, `/plays/${nfc.toLowerCase()}`],
    // Full Unicode lower-casing, then NFC again.
    ['/ÉCOLE/İ', '/école/i̇'],
  ])('pathKey(%j) = %j', (path, want) => {
    expect(pathKey(path)).toBe(want);
  });

  test('NFD and NFC spellings are the same path; a Mac backslash is a character', () => {
    expect(samePath(`/Plays/${nfd}.md`, `/plays/${nfc}.MD`)).toBe(true);
    expect(samePath('/Users/w/A\\B', '/Users/w/A/B')).toBe(false);
  });

  test.each([
    ['C:\\PLAYS\\Act\\x.md', 'c:\\plays', 'Act/x.md'],
    ['C:\\Plays\\Act', 'C:\\Plays\\', 'Act'],
    ['c:/plays', 'C:\\Plays', null],
    ['C:\\Plays', 'C:\\Plays', null],
    ['C:\\Playsx\\a', 'C:\\Plays', null],
    ['/a/b', '/', 'a/b'],
    ['C:\\x', 'C:\\', 'x'],
    [`/Plays/${nfd}/S.fountain`, '/plays', `${nfd}/S.fountain`],
    ['/Plays/A\\B/c', '/Plays', 'A\\B/c'],
  ])('relativeTo(%j, %j) = %j', (child, folder, want) => {
    expect(relativeTo(child, folder)).toBe(want);
  });
});

describe('play-relative helpers', () => {
  test.each([
    ['Act One/Scene.fountain', 'Act One', 'Act 1', 'Act 1/Scene.fountain'],
    ['act one/Scene.fountain', 'Act One', 'Act 1', 'Act 1/Scene.fountain'],
    ['Act One', 'Act One', 'Act 1', 'Act 1'],
    ['Act Ones/x.md', 'Act One', 'Act 1', 'Act Ones/x.md'],
    ['A/B/c.md', 'A/B', 'D', 'D/c.md'],
    ['A/c.md', 'A/B', 'D', 'A/c.md'],
    // NFD and NFC differ in length: a character prefix would cut the name in the wrong place.
    [`${nfd}/x.md`, nfc, 'New', 'New/x.md'],
  ])('replacePathPrefix(%j, %j, %j) = %j', (path, from, to, want) => {
    expect(replacePathPrefix(path, from, to)).toBe(want);
  });

  test.each([
    ['A.MD', ['A.md', 'a.md'], undefined],
    ['a.md', ['A.md', 'a.md'], 'a.md'],
    ['a.md', ['A.md', 'A.md'], 'A.md'],
    ['b.md', ['A.md', 'a.md'], undefined],
    [`${nfc}.md`, [`${nfd}.md`], `${nfd}.md`],
    ['a.md', ['A.md', 'x.md', 'a.md'], 'a.md'],
  ])('matchingPath(%j, %j) = %j', (path, candidates, want) => {
    expect(matchingPath(path, candidates)).toBe(want);
  });
});
