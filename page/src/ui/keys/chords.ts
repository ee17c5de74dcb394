// Shortcuts are written once, in a Mac's glyphs; this module moves them to this system's chord
// and writes, binds and matches them. Pure: the key style is given, never looked up.
import type { KeyStyle } from '../../storage/capabilities';

export type { KeyStyle };

/** A Mac chord's PC form, still in Mac notation, where the two differ. */
export const PC_CHORDS: Readonly<Record<string, string>> = Object.freeze({
  '⌘⌥1': '⌘⇧1',
  '⌘⌥2': '⌘⇧2',
  '⌘⌥S': '⌘⇧S',
  '⌘⌥A': '⌘⇧A',
  '⌘⌥C': '⌘⇧C',
  '⌘⌥D': '⌘⇧D',
  '⌘⌥P': '⌘⇧P',
  '⌘⌥T': '⌘⇧T',
  '⌘⌥L': '⌘⇧L',
  '⌘⌥M': '⌘M',
  '⌘⇧C': '⌘⇧M',
  '⌘⌥F': '⌘H',
  '⌥⌘↑': '⌘PageUp',
  '⌥⌘↓': '⌘PageDown',
  '⌘⌥B': '⌘⇧B',
  '⌘⌥I': '⌘⇧I',
  '⌃⌘↑': '⌘⇧↑',
  '⌃⌘↓': '⌘⇧↓',
  '⌃⌘←': '⌘⇧←',
  '⌃⌘→': '⌘⇧→',
  '⌃⌘F': '⌘⇧F',
  '⌘⌥': '⌘⇧',
  '⌘⌫': '⌦',
});

const MODIFIERS = '⌃⌥⇧⌘';

/** A table's own entry; never one of the object's inherited members. */
export function own(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}

interface Parsed {
  ctrl: boolean; // ⌃
  alt: boolean; // ⌥
  shift: boolean; // ⇧
  cmd: boolean; // ⌘
  key: string;
}

function parse(chord: string): Parsed {
  let i = 0;
  const p: Parsed = { ctrl: false, alt: false, shift: false, cmd: false, key: '' };
  // A chord that is only modifiers keeps them all; otherwise the last character is the key even
  // when it is a glyph (⌘+ has the key "+").
  while (i < chord.length && MODIFIERS.includes(chord[i]!)) {
    const c = chord[i]!;
    if (c === '⌃') p.ctrl = true;
    else if (c === '⌥') p.alt = true;
    else if (c === '⇧') p.shift = true;
    else p.cmd = true;
    i++;
  }
  p.key = chord.slice(i);
  return p;
}

const alternatives = (chords: string): string[] => chords.split(' / ');

/** The chord this system uses for a Mac chord. */
export function chord(mac: string, style: KeyStyle): string {
  if (style !== 'pc') return mac;
  return own(PC_CHORDS, mac) ?? mac;
}

const PC_KEY_WORDS: Readonly<Record<string, string>> = {
  '⏎': 'Enter',
  Return: 'Enter',
  '⇥': 'Tab',
  '⌫': 'Backspace',
  '⌦': 'Delete',
  esc: 'Esc',
  '⎋': 'Esc',
};

function pcWords(alt: string): string {
  if (alt === '⏎⏎') return 'Enter Enter';
  const p = parse(chord(alt, 'pc'));
  const words: string[] = [];
  if (p.cmd || p.ctrl) words.push('Ctrl');
  if (p.alt) words.push('Alt');
  if (p.shift) words.push('Shift');
  if (p.key !== '') words.push(own(PC_KEY_WORDS, p.key) ?? p.key);
  return words.join('+');
}

/** A shortcut as this system writes it. */
export function keys(mac: string, style: KeyStyle): string {
  if (style !== 'pc') return mac;
  return alternatives(mac).map(pcWords).join(' / ');
}

const MAC_CAPS: Readonly<Record<string, string>> = {
  Return: '⏎ Return',
  Tab: '⇥ Tab',
  Escape: 'esc',
  '⇧Return': '⇧⏎',
  '⌘Return': '⌘⏎',
  Shift: '⇧ Shift',
};
const PC_CAPS: Readonly<Record<string, string>> = { Return: 'Enter', Tab: 'Tab', Escape: 'Esc', Shift: 'Shift' };

/** A key cap for a key that a sentence names by word. */
export function keyCap(name: string, style: KeyStyle): string {
  if (style !== 'pc') return own(MAC_CAPS, name) ?? name;
  return own(PC_CAPS, name) ?? keys(name.replaceAll('Return', '⏎'), 'pc');
}

const ARROWS: Readonly<Record<string, string>> = {
  '↑': 'ArrowUp',
  '↓': 'ArrowDown',
  '←': 'ArrowLeft',
  '→': 'ArrowRight',
};
const NAMED_KEYS: Readonly<Record<string, string>> = { '⏎': 'Enter', '⇥': 'Tab', '⌫': 'Backspace', ...ARROWS };
// Keys whose event name is a word, for matching and for assistive technology.
const EVENT_KEYS: Readonly<Record<string, string>> = { ...NAMED_KEYS, '⌦': 'Delete', '⎋': 'Escape', esc: 'Escape' };

function singleChar(key: string): boolean {
  return [...key].length === 1;
}

/** The chord as the rich-text editor's key map binds it ("Mod-Shift-c"). */
export function binding(mac: string, style: KeyStyle): string {
  const p = parse(chord(mac, style));
  const parts: string[] = [];
  if (p.cmd) parts.push('Mod');
  if (p.ctrl) parts.push('Ctrl');
  if (p.alt) parts.push('Alt');
  if (p.shift) parts.push('Shift');
  const named = own(NAMED_KEYS, p.key);
  parts.push(named ?? (singleChar(p.key) ? p.key.toLowerCase() : p.key));
  return parts.join('-');
}

/** The key fields `pressed` and `commandKey` read. */
export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** Whether the command modifier is held as this system has it. */
export function commandKey(event: KeyLike, style: KeyStyle): boolean {
  return style === 'pc' ? event.ctrlKey && !event.metaKey : event.metaKey;
}

/** Whether a key event is this system's chord for a Mac chord, every modifier exactly. */
export function pressed(event: KeyLike, mac: string, style: KeyStyle): boolean {
  const p = parse(chord(mac, style));
  if (style === 'pc') {
    if (event.metaKey) return false;
    if (event.ctrlKey !== (p.cmd || p.ctrl)) return false;
  } else {
    if (event.ctrlKey !== p.ctrl || event.metaKey !== p.cmd) return false;
  }
  if (event.altKey !== p.alt || event.shiftKey !== p.shift) return false;
  const named = own(EVENT_KEYS, p.key);
  if (named) return event.key === named;
  if (singleChar(p.key)) {
    const upper = p.key.toUpperCase();
    if (/^[A-Z]$/.test(upper) && event.code === `Key${upper}`) return true;
    if (/^[0-9]$/.test(p.key) && event.code === `Digit${p.key}`) return true;
    return event.key.toLowerCase() === p.key.toLowerCase();
  }
  return event.key === p.key;
}

/** The chord as an assistive-technology shortcut attribute says it ("Control+Shift+c"). */
export function ariaKeys(mac: string, style: KeyStyle): string {
  return alternatives(mac)
    .map((alt) => {
      const p = parse(chord(alt, style));
      const parts: string[] = [];
      if (p.ctrl || (p.cmd && style === 'pc')) parts.push('Control');
      if (p.alt) parts.push('Alt');
      if (p.shift) parts.push('Shift');
      if (p.cmd && style !== 'pc') parts.push('Meta');
      if (p.key !== '') parts.push(own(EVENT_KEYS, p.key) ?? (singleChar(p.key) ? p.key.toLowerCase() : p.key));
      return parts.join('+');
    })
    .join(' ');
}

/** Every function above, bound to one key style. */
export function keysFor(style: KeyStyle) {
  return {
    style,
    chord: (mac: string) => chord(mac, style),
    keys: (mac: string) => keys(mac, style),
    keyCap: (name: string) => keyCap(name, style),
    binding: (mac: string) => binding(mac, style),
    commandKey: (event: KeyLike) => commandKey(event, style),
    pressed: (event: KeyLike, mac: string) => pressed(event, mac, style),
    ariaKeys: (mac: string) => ariaKeys(mac, style),
  };
}

export type Keys = ReturnType<typeof keysFor>;
