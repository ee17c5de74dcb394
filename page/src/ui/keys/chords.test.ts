import { describe, expect, test } from 'vitest';
import { ariaKeys, binding, chord, keyCap, keys, pressed, type KeyLike } from './chords';
import { MAC_WORDS, PC_WORDS, systemWordsFor } from './system-words';
import { DESKTOP_WORDS } from '../../storage/capabilities';

const ev = (e: Partial<KeyLike>): KeyLike => ({ key: '', ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...e });

describe('writing chords', () => {
  test.each([
    ['⌘⇧E', 'Ctrl+Shift+E'],
    ['⌥⌘↑', 'Ctrl+PageUp'],
    ['⌘+ / ⌘−', 'Ctrl++ / Ctrl+−'],
    ['⌘⌥', 'Ctrl+Shift'],
    ['⏎⏎', 'Enter Enter'],
    ['⌘⌫', 'Delete'],
    ['⌘⌥F', 'Ctrl+H'],
    ['⌃⌥⇧X', 'Ctrl+Alt+Shift+X'],
    ['esc', 'Esc'],
    ['⇧⏎', 'Shift+Enter'],
  ])('on a PC %s is %s', (mac, pc) => expect(keys(mac, 'pc')).toBe(pc));

  test('a Mac writes the chord as given', () => expect(keys('⌘⌥F', 'mac')).toBe('⌘⌥F'));

  test('names that an object inherits are not chords', () => {
    expect(chord('constructor', 'pc')).toBe('constructor');
    expect(systemWordsFor(PC_WORDS).chipName('toString')).toBeNull();
  });

  test.each([
    ['⌘⌥C', 'pc', 'Mod-Shift-c'],
    ['⌘⌥C', 'mac', 'Mod-Alt-c'],
    ['⇧⏎', 'pc', 'Shift-Enter'],
    ['⌘↑', 'mac', 'Mod-ArrowUp'],
  ] as const)('binding of %s on %s is %s', (mac, style, b) => expect(binding(mac, style)).toBe(b));

  test.each([
    ['⌘⌥C', 'pc', 'Control+Shift+c'],
    ['⌘⌥C', 'mac', 'Alt+Meta+c'],
    ['⌘+ / ⌘−', 'pc', 'Control++ Control+−'],
  ] as const)('ariaKeys of %s on %s is %s', (mac, style, a) => expect(ariaKeys(mac, style)).toBe(a));

  test.each([
    ['Return', 'mac', '⏎ Return'],
    ['Escape', 'mac', 'esc'],
    ['⌘Return', 'mac', '⌘⏎'],
    ['Return', 'pc', 'Enter'],
    ['Escape', 'pc', 'Esc'],
    ['⌘Return', 'pc', 'Ctrl+Enter'],
    ['F6', 'pc', 'F6'],
  ] as const)('keyCap of %s on %s is %s', (name, style, cap) => expect(keyCap(name, style)).toBe(cap));
});

describe('matching chords', () => {
  test.each<[string, Partial<KeyLike>, string, boolean]>([
    ['Ctrl+1 is ⌘1', { ctrlKey: true, code: 'Digit1', key: '1' }, '⌘1', true],
    ['Ctrl+Shift+1 is not ⌘1', { ctrlKey: true, shiftKey: true, code: 'Digit1', key: '!' }, '⌘1', false],
    ['Ctrl+Shift+1 is ⌘⌥1 on a PC', { ctrlKey: true, shiftKey: true, code: 'Digit1', key: '!' }, '⌘⌥1', true],
    ['the Windows key never matches', { ctrlKey: true, metaKey: true, code: 'KeyS', key: 's' }, '⌘S', false],
    ['AZERTY: the A key (code KeyQ) matches ⌘A by character', { ctrlKey: true, code: 'KeyQ', key: 'a' }, '⌘A', true],
    ['AZERTY: the same key also matches ⌘Q by its place', { ctrlKey: true, code: 'KeyQ', key: 'a' }, '⌘Q', true],
    ['AZERTY: the top-row 1 (key "&") matches ⌘1 by place', { ctrlKey: true, code: 'Digit1', key: '&' }, '⌘1', true],
    ['Cyrillic layout: a letter matches by its physical key', { ctrlKey: true, code: 'KeyB', key: 'и' }, '⌘B', true],
    ['Delete is ⌘⌫ on a PC', { key: 'Delete', code: 'Delete' }, '⌘⌫', true],
    ['Ctrl+PageUp is ⌥⌘↑', { ctrlKey: true, key: 'PageUp' }, '⌥⌘↑', true],
    ['Alt must match', { ctrlKey: true, altKey: true, code: 'KeyS', key: 's' }, '⌘S', false],
    ['Escape by its glyph', { key: 'Escape' }, '⎋', true],
  ])('on a PC: %s', (_, e, mac, want) => expect(pressed(ev(e), mac, 'pc')).toBe(want));

  test('on a Mac Command and Control are apart', () => {
    expect(pressed(ev({ metaKey: true, code: 'KeyS', key: 's' }), '⌘S', 'mac')).toBe(true);
    expect(pressed(ev({ ctrlKey: true, code: 'KeyS', key: 's' }), '⌘S', 'mac')).toBe(false);
    expect(pressed(ev({ ctrlKey: true, metaKey: true, code: 'KeyF', key: 'f' }), '⌃⌘F', 'mac')).toBe(true);
  });
});

describe('system words', () => {
  const pc = systemWordsFor(PC_WORDS);
  const mac = systemWordsFor(MAC_WORDS);

  test('a PC says its sentences its own way', () => {
    expect(pc.forThisSystem('Press ⌘⇧E, then Return.')).toBe('Press Ctrl+Shift+E, then Enter.');
    expect(pc.forThisSystem('Kept on this Mac and on your other Macs.')).toBe('Kept on this PC and on your other PCs.');
    expect(pc.forThisSystem('Press ⌘Return to send; Shift–Return breaks the line.')).toBe(
      'Press Ctrl+Enter to send; Shift–Enter breaks the line.',
    );
    expect(pc.forThisSystem('Returning (⌘⌥F)')).toBe('Returning (Ctrl+H)');
    expect(mac.forThisSystem('Press ⌘⇧E, then Return.')).toBe('Press ⌘⇧E, then Return.');
  });

  test('a Linux desktop says a PC\'s keys in its own names, and no word of another system', () => {
    const desk = systemWordsFor(DESKTOP_WORDS);
    const said = [
      desk.moveToTrash, desk.theTrash, desk.trashPlace, desk.followSystem, desk.accentSettings, desk.folderPanel,
      desk.saveAndPrintWindows, desk.storeName,
      desk.forThisSystem("Export PDF… opens the Mac's Save window and Print… its Print window; kept on this Mac and on your other Macs. Press ⌘⇧E, then Return."),
    ];
    expect(said).toEqual([
      'Move to Trash', 'the Trash', 'the Trash', 'Follow Desktop', 'your desktop’s Appearance settings', 'the desktop’s folder picker',
      "the desktop's Save window", 'your software store',
      "Export PDF… opens the desktop's Save window and Print… its Print window; kept on this computer and on your other computers. Press Ctrl+Shift+E, then Enter.",
    ]);
    for (const s of said) expect(s).not.toMatch(/Windows|Mac|Finder|Explorer|Recycle|Microsoft|\bPCs?\b|Control-click/);
  });

  test('names', () => {
    expect([pc.moveToTrash, pc.followSystem, pc.storeName]).toEqual([
      'Move to the Recycle Bin',
      'Follow Windows',
      'the Microsoft Store',
    ]);
    expect(mac.trashPlace).toBe("the Finder's Trash");
    expect(pc.chipName('aarch64')).toBe('Arm64');
    expect(mac.chipName('x86_64')).toBe('Intel');
    expect(pc.chipName('riscv64')).toBeNull();
    expect(pc.accentName({ id: 'system', name: 'x' })).toBe('Follow Windows');
    expect(pc.accentName({ id: 'velvet', name: 'Velvet' })).toBe('Velvet');
  });

  test('a desktop neither a Mac nor Windows speaks in the words its host gives', () => {
    const desktop = systemWordsFor({ machine: 'computer', system: 'Linux', fileManager: 'Files', trash: 'Trash' });
    expect([desktop.moveToTrash, desktop.theTrash, desktop.followSystem, desktop.folderPanel]).toEqual([
      'Move to Trash',
      'the Trash',
      'Follow Desktop',
      'the desktop’s folder picker',
    ]);
    expect(desktop.forThisSystem('Kept on this Mac and on your other Macs; press ⌘S.')).toBe(
      'Kept on this computer and on your other computers; press Ctrl+S.',
    );
    expect(desktop.chipName('x86_64')).toBe('x64');
  });
});
