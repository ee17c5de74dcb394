// What a header or footer slot prints on one page. Act and scene numbers come
// from the headings as typed, so "ACT TWO, SCENE 8" prints 2 and 8.

import { plainField } from './field-text';

export interface PagePosition {
  act: string;
  scene: string;
  actNumber: number | null;
  sceneNumber: number | null;
}

export const START_POSITION: Readonly<PagePosition> = { act: '', scene: '', actNumber: null, sceneNumber: null };

const NUMBER_TOKENS = new Set(['actNumber', 'actRoman', 'sceneNumber']);
const TOKEN_NAMES = ['page', 'actNumber', 'actRoman', 'sceneNumber', 'title', 'author', 'draftDate', 'act', 'scene'] as const;
const TOKENS: ReadonlySet<string> = new Set(TOKEN_NAMES);

const UNITS = [
  'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten',
  'eleven', 'twelve', 'thirteen', 'fourteen', 'fifteen', 'sixteen', 'seventeen', 'eighteen', 'nineteen',
];
const TENS = ['twenty', 'thirty', 'forty', 'fifty', 'sixty', 'seventy', 'eighty', 'ninety'];

function numberWords(text: string): number | null {
  const words = text.toLowerCase().split(/[-\s]+/).filter((w) => w !== '');
  if (words.length === 1) {
    const u = UNITS.indexOf(words[0]!);
    if (u >= 0) return u + 1;
    const t = TENS.indexOf(words[0]!);
    return t >= 0 ? (t + 2) * 10 : null;
  }
  if (words.length === 2) {
    const t = TENS.indexOf(words[0]!);
    const u = UNITS.indexOf(words[1]!);
    if (t >= 0 && u >= 0 && u < 9) return (t + 2) * 10 + u + 1;
  }
  return null;
}

function romanValue(text: string): number | null {
  // Only I to XXXIX, so that words such as MIX or CIVIL are never numbers.
  if (text === '' || !/^X{0,3}(?:IX|IV|V?I{0,3})$/i.test(text)) return null;
  const value: Record<string, number> = { I: 1, V: 5, X: 10 };
  const up = text.toUpperCase();
  let n = 0;
  for (let i = 0; i < up.length; i++) {
    const v = value[up[i]!]!;
    const next = value[up[i + 1] ?? ''] ?? 0;
    n += next > v ? -v : v;
  }
  return n;
}

const HEADING_PATTERNS = {
  act: { numbered: headingPattern('act'), named: /\bact\b/i },
  scene: { numbered: headingPattern('scene'), named: /\bscene\b/i },
};

function headingPattern(keyword: string): RegExp {
  return new RegExp(`\\b${keyword}\\b[\\s:#.–—-]*(?:no\\.?\\s*)?([A-Za-z0-9]+)(?:[-\\s]+([A-Za-z]+))?`, 'i');
}

export function headingNumber(text: string, keyword: 'act' | 'scene'): { says: boolean; number: number | null } {
  const patterns = HEADING_PATTERNS[keyword];
  const m = patterns.numbered.exec(text);
  if (!m) return { says: patterns.named.test(text), number: null };
  const first = m[1]!;
  const second = m[2];
  let n: number | null;
  const digits = /^\d+/.exec(first);
  if (digits) n = parseInt(digits[0], 10);
  else n = (second ? numberWords(`${first} ${second}`) : null) ?? numberWords(first) ?? romanValue(first);
  return { says: true, number: n ? n : null };
}

export interface HeadingRef {
  type: string;
  text: string;
  sourceIndex: number;
}

export function numberHeadings(blocks: readonly HeadingRef[]): Map<number, number | null> {
  const out = new Map<number, number | null>();
  let acts = 0;
  let scenes = 0;
  for (const b of blocks) {
    if (b.type !== 'act' && b.type !== 'scene') continue;
    const h = headingNumber(b.text, b.type);
    const count = b.type === 'act' ? acts : scenes;
    const n = h.number ?? (h.says ? count + 1 : null);
    out.set(b.sourceIndex, n);
    if (b.type === 'act') {
      if (n != null) acts = n;
      scenes = 0;
    } else if (n != null) scenes = n;
  }
  return out;
}

export function enterHeading(position: PagePosition, heading: { type: string; text: string }, number: number | null): PagePosition {
  if (heading.type === 'act') return { act: heading.text, actNumber: number, scene: '', sceneNumber: null };
  return { ...position, scene: heading.text, sceneNumber: number };
}

export function toRoman(n: number): string {
  const table: [number, string][] = [
    [1000, 'M'], [900, 'CM'], [500, 'D'], [400, 'CD'], [100, 'C'], [90, 'XC'],
    [50, 'L'], [40, 'XL'], [10, 'X'], [9, 'IX'], [5, 'V'], [4, 'IV'], [1, 'I'],
  ];
  let out = '';
  let rest = Math.floor(n);
  for (const [v, s] of table) {
    while (rest >= v) {
      out += s;
      rest -= v;
    }
  }
  return out;
}

export interface SlotInput {
  pageNumber: number;
  at: PagePosition;
  title?: string;
  author?: string;
  draftDate?: string;
}

export function slotValues(input: SlotInput): Record<string, string> {
  return slotValuesWith(input, oneLineDate(input.draftDate));
}

/** A slot has one line. */
export function oneLineDate(draftDate: string | undefined): string {
  return (draftDate ?? '')
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '')
    .join(' ');
}

/** The slot values with the draft date already on one line: a long play has hundreds of pages. */
export function slotValuesWith(input: SlotInput, draftDate: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const name of TOKEN_NAMES) out[name] = slotValue(name, input, draftDate);
  return out;
}

/** One slot value (see slotValues). */
export function slotValue(name: string, input: SlotInput, draftDate: string): string {
  const { at } = input;
  switch (name) {
    case 'page':
      return String(input.pageNumber);
    case 'actNumber':
      return at.actNumber != null ? String(at.actNumber) : '';
    case 'actRoman':
      return at.actNumber != null ? toRoman(at.actNumber) : '';
    case 'sceneNumber':
      return at.sceneNumber != null ? String(at.sceneNumber) : '';
    case 'title':
      return plainField(input.title);
    case 'author':
      return plainField(input.author);
    case 'draftDate':
      return draftDate;
    case 'act':
      return at.act;
    case 'scene':
      return at.scene;
    default:
      return '';
  }
}

const SEPARATOR = /^[\s.:/·–—-]{1,3}$/;

export function fillSlot(template: string, values: Record<string, string>): string {
  return compileSlot(template).fill(values);
}

export interface CompiledSlot {
  /** The slot values it reads. */
  tokens: readonly string[];
  fill(values: Record<string, string>): string;
}

/** A slot template read once, filled per page. */
export function compileSlot(template: string): CompiledSlot {
  const literals: string[] = [];
  const names: string[] = [];
  let rest = template;
  for (;;) {
    const m = /\{[^}]*\}/.exec(rest);
    if (!m) break;
    literals.push(rest.slice(0, m.index));
    names.push(m[0]);
    rest = rest.slice(m.index + m[0].length);
  }
  literals.push(rest);
  if (names.length === 0) return { tokens: [], fill: () => literals[0]! };
  const keys = names.map((t) => t.slice(1, -1));
  const known = keys.map((k) => TOKENS.has(k));
  const numeric = keys.map((k) => NUMBER_TOKENS.has(k));
  const valueOf = (values: Record<string, string>, i: number) => (known[i] ? values[keys[i]!] ?? '' : names[i]!);
  const fill = (values: Record<string, string>) => {
    // An empty number token takes its separator with it.
    let own: string[] | null = null;
    for (let i = 0; i < keys.length; i++) {
      if (!numeric[i] || valueOf(values, i) !== '') continue;
      own ??= literals.slice();
      if (i < keys.length - 1 && SEPARATOR.test(own[i + 1]!)) own[i + 1] = '';
      else if (i > 0 && SEPARATOR.test(own[i]!)) own[i] = '';
    }
    const lits = own ?? literals;
    let out = lits[0]!;
    for (let i = 0; i < keys.length; i++) out += valueOf(values, i) + lits[i + 1]!;
    return out;
  };
  return { tokens: keys.filter((_, i) => known[i]), fill };
}
