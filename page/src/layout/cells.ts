// How many grid cells a character takes. Nearly all of a play is one cell a
// code unit, and that stays the quick path; East Asian wide characters take two
// cells, as the fallback face draws them, and marks that sit on the character
// before them (combining accents, the soft hyphen, the second half of a pair
// beyond the first plane) take none.

const ZERO = /^[\p{Mn}\p{Me}\u00ad\u200b-\u200f\u2060-\u2064\ufeff]$/u;

/** Code points of the East Asian wide and full-width blocks. */
function wideCode(c: number): boolean {
  return (
    (c >= 0x1100 && c <= 0x115f) ||
    (c >= 0x2e80 && c <= 0x303e) ||
    (c >= 0x3041 && c <= 0x33ff) ||
    (c >= 0x3400 && c <= 0x4dbf) ||
    (c >= 0x4e00 && c <= 0x9fff) ||
    (c >= 0xa000 && c <= 0xa4cf) ||
    (c >= 0xa960 && c <= 0xa97f) ||
    (c >= 0xac00 && c <= 0xd7a3) ||
    (c >= 0xf900 && c <= 0xfaff) ||
    (c >= 0xfe30 && c <= 0xfe4f) ||
    (c >= 0xff00 && c <= 0xff60) ||
    (c >= 0xffe0 && c <= 0xffe6) ||
    (c >= 0x1f300 && c <= 0x1f64f) ||
    (c >= 0x1f900 && c <= 0x1f9ff) ||
    (c >= 0x20000 && c <= 0x3fffd)
  );
}

// Each code unit's width, worked out the first time it is met: 0 unknown, else width + 1.
const known = new Uint8Array(0x10000);

/** The cells of one code point (0, 1 or 2). */
export function codePointCells(c: number): number {
  if (c < 0x300) return c === 0xad ? 0 : 1;
  if (wideCode(c)) return 2;
  return ZERO.test(String.fromCodePoint(c)) ? 0 : 1;
}

/** The cells of the code unit at `i`: a pair beyond the first plane counts at its first half. */
export function cellAt(text: string, i: number): number {
  const c = text.charCodeAt(i);
  if (c < 0x300) return c === 0xad ? 0 : 1;
  if (c >= 0xd800 && c < 0xe000) {
    if (c >= 0xdc00) return i > 0 && (text.charCodeAt(i - 1) & 0xfc00) === 0xd800 ? 0 : 1;
    const next = text.charCodeAt(i + 1);
    return (next & 0xfc00) === 0xdc00 ? codePointCells(text.codePointAt(i)!) : 1;
  }
  let w = known[c]!;
  if (w === 0) known[c] = w = codePointCells(c) + 1;
  return w - 1;
}

// What may be other than one cell; the rest of a play's text is most of it, and is looked over natively.
const MAYBE_NOT_ONE = /[^\u0000-\u00ac\u00ae-\u02ff]/;

/** Whether every code unit of the text is one cell: the text's offsets are its cells. */
export function plainCells(text: string): boolean {
  if (!MAYBE_NOT_ONE.test(text)) return true;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if ((c >= 0x300 || c === 0xad) && cellAt(text, i) !== 1) return false;
  }
  return true;
}

/** The cells from `from` to `to` (offsets in code units). */
export function cellsOf(text: string, from = 0, to = text.length): number {
  let n = 0;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    n += c < 0x300 ? (c === 0xad ? 0 : 1) : cellAt(text, i);
  }
  return n;
}
