// The five accents and the system accent's seven tokens, derived by arithmetic so every pairing
// stays readable by day and by night. Pure.
import type { AccentId } from '../../storage/settings';

export interface Accent {
  id: AccentId;
  name: string;
  swatch: string;
}

/** In Settings order. The system accent's name comes from the system words. */
export const ACCENTS: readonly Accent[] = Object.freeze([
  { id: 'gilt', name: 'Gilt', swatch: '#c9a227' },
  { id: 'velvet', name: 'Velvet', swatch: '#7a3b6a' },
  { id: 'inkblue', name: 'Ink', swatch: '#34508c' },
  { id: 'iris', name: 'Iris', swatch: '#5b4e9e' },
  { id: 'system', name: 'System', swatch: '#0a66e0' },
]);
export const DEFAULT_ACCENT: AccentId = 'gilt';

export interface AccentTokens {
  accent: string;
  accentDeep: string;
  accentSoft: string;
  accentSofter: string;
  accentRing: string;
  accentText: string;
  onAccent: string;
}

export interface SystemAccent {
  swatch: string;
  warm: boolean;
  light: AccentTokens;
  dark: AccentTokens;
}

export const ACCENT_FLOOR = 4.5;
const INK = '#1f2933';
const CREAM = '#fcf8ef';
const NIGHT_INK = '#1a1613';
const DAY_SURFACES = ['#fffdf8', '#fcf8ef', '#f4ecd8', '#f0e7d2', '#ebe1c9', '#dcd2c0'];
const NIGHT_SURFACES = ['#3a342d', '#332e28', '#2e2a25', '#262320', '#191714'];
const NIGHT_LIGHTNESS = 0.72;
const STEP = 0.01;

type Rgb = [number, number, number]; // sRGB, 0..1

function parseHex(text: string): Rgb | null {
  const m = /^#?([0-9a-f]{6})$/i.exec(text.trim());
  if (!m) return null;
  const n = parseInt(m[1]!, 16);
  return [(n >> 16) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

const hex2 = (c: number) => Math.round(c * 255).toString(16).padStart(2, '0');
const toHex = (c: Rgb) => `#${c.map(hex2).join('')}`;
const channels = (c: Rgb) => c.map((x) => Math.round(x * 255));

const toLinear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const fromLinear = (c: number) => (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055);

function luminance(c: Rgb): number {
  const [r, g, b] = c.map(toLinear) as Rgb;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast(a: Rgb, b: Rgb): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

interface Lch {
  l: number;
  c: number;
  h: number; // degrees
}

function toOklch(rgb: Rgb): Lch {
  const [r, g, b] = rgb.map(toLinear) as Rgb;
  const l_ = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m_ = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s_ = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const L = 0.2104542553 * l_ + 0.793617785 * m_ - 0.0040720468 * s_;
  const A = 1.9779984951 * l_ - 2.428592205 * m_ + 0.4505937099 * s_;
  const B = 0.0259040371 * l_ + 0.7827717662 * m_ - 0.808675766 * s_;
  const h = (Math.atan2(B, A) * 180) / Math.PI;
  return { l: L, c: Math.hypot(A, B), h: h < 0 ? h + 360 : h };
}

function oklchToLinear({ l, c, h }: Lch): Rgb {
  const a = c * Math.cos((h * Math.PI) / 180);
  const b = c * Math.sin((h * Math.PI) / 180);
  const l_ = (l + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m_ = (l - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s_ = (l - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l_ - 3.3077115913 * m_ + 0.2309699292 * s_,
    -1.2684380046 * l_ + 2.6097574011 * m_ - 0.3413193965 * s_,
    -0.0041960863 * l_ - 0.7034186147 * m_ + 1.707614701 * s_,
  ];
}

const inGamut = (lin: Rgb) => lin.every((x) => x >= -0.0001 && x <= 1.0001);

/** The colour that ships: each channel clamped and rounded to 8 bits. */
function shipped(lin: Rgb): Rgb {
  return lin.map((x) => Math.round(Math.min(1, Math.max(0, fromLinear(x))) * 255) / 255) as Rgb;
}

function derive(base: Rgb): SystemAccent {
  const { l: L, c: C, h } = toOklch(base);

  const at = (lightness: number): Rgb => {
    const l = Math.min(1, Math.max(0, lightness));
    let lin = oklchToLinear({ l, c: C, h });
    if (!inGamut(lin)) {
      let lo = 0;
      let hi = C;
      for (let i = 0; i < 24; i++) {
        const mid = (lo + hi) / 2;
        if (inGamut(oklchToLinear({ l, c: mid, h }))) lo = mid;
        else hi = mid;
      }
      lin = oklchToLinear({ l, c: lo, h });
    }
    return shipped(lin);
  };

  const walk = (start: number, up: boolean, ok: (c: Rgb) => boolean): Rgb => {
    for (let k = 0; ; k++) {
      const l = start + (up ? k : -k) * STEP;
      if (l < 0 || l > 1) break;
      const c = at(l);
      if (ok(c)) return c;
    }
    return at(up ? 1 : 0);
  };

  const deeper = (fill: Rgb, on: Rgb): Rgb => {
    const lf = toOklch(fill).l;
    for (const l of [lf - 0.05, lf + 0.05]) {
      const c = at(l);
      if (contrast(c, on) >= ACCENT_FLOOR) return c;
    }
    return fill;
  };

  const least = (c: Rgb, surfaces: Rgb[]) => Math.min(...surfaces.map((s) => contrast(c, s)));
  const rgba = (c: Rgb, alpha: number) => `rgba(${channels(c).join(', ')}, ${alpha})`;
  const ink = parseHex(INK)!;
  const cream = parseHex(CREAM)!;
  const nightInk = parseHex(NIGHT_INK)!;
  const day = DAY_SURFACES.map((s) => parseHex(s)!);
  const night = NIGHT_SURFACES.map((s) => parseHex(s)!);

  const creamOn = contrast(base, cream) >= contrast(base, ink);
  const on = creamOn ? cream : ink;
  const fill = walk(L, !creamOn, (c) => contrast(c, on) >= ACCENT_FLOOR);
  const [soft, softer, ring] = creamOn ? [0.13, 0.07, 0.35] : [0.2, 0.1, 0.5];
  const light: AccentTokens = {
    accent: toHex(fill),
    accentDeep: toHex(deeper(fill, on)),
    accentSoft: rgba(fill, soft),
    accentSofter: rgba(fill, softer),
    accentRing: rgba(fill, ring),
    accentText: toHex(walk(L, false, (c) => least(c, day) >= ACCENT_FLOOR)),
    onAccent: toHex(on),
  };

  const nightFill = walk(Math.max(L, NIGHT_LIGHTNESS), true, (c) => contrast(c, nightInk) >= ACCENT_FLOOR);
  // The lightness of the colour that ships, not of the step the walk stopped at.
  const ln = toOklch(nightFill).l;
  const dark: AccentTokens = {
    accent: toHex(nightFill),
    accentDeep: toHex(deeper(nightFill, nightInk)),
    accentSoft: rgba(nightFill, 0.18),
    accentSofter: rgba(nightFill, 0.09),
    accentRing: rgba(nightFill, 0.4),
    accentText: toHex(walk(ln, true, (c) => least(c, night) >= ACCENT_FLOOR)),
    onAccent: NIGHT_INK,
  };

  return { swatch: toHex(base), warm: C >= 0.06 && h >= 45 && h <= 105, light, dark };
}

/** The system accent for a colour text ("#rrggbb", the "#" optional), or null. */
export function deriveSystemAccent(text: string | null | undefined): SystemAccent | null {
  const base = typeof text === 'string' ? parseHex(text) : null;
  return base ? derive(base) : null;
}

const TOKEN_NAMES: Record<keyof AccentTokens, string> = {
  accent: 'accent',
  accentDeep: 'accent-deep',
  accentSoft: 'accent-soft',
  accentSofter: 'accent-softer',
  accentRing: 'accent-ring',
  accentText: 'accent-text',
  onAccent: 'on-accent',
};

/** The fourteen custom properties, day then night. */
export function systemAccentProperties(accent: SystemAccent): [string, string][] {
  const names = Object.keys(TOKEN_NAMES) as (keyof AccentTokens)[];
  return [
    ...names.map((k): [string, string] => [`--sys-${TOKEN_NAMES[k]}`, accent.light[k]]),
    ...names.map((k): [string, string] => [`--sys-night-${TOKEN_NAMES[k]}`, accent.dark[k]]),
  ];
}

export const SYSTEM_ACCENT_PROPERTIES: readonly string[] = Object.freeze(
  systemAccentProperties(derive([0, 0, 0])).map(([name]) => name),
);
