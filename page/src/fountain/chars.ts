// Character classes by code, for the loops that read every character of a script: a regular
// expression test per character costs more than the rest of the loop.

/** Whether the code is one that `\s` matches. */
export function isSpaceCode(c: number): boolean {
  if (c <= 32) return c === 32 || (c >= 9 && c <= 13);
  if (c < 160) return false;
  return (
    c === 160 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

/** Whether s[from, to) is only white space other than a line feed. */
export function onlyHorizontalSpace(s: string, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const c = s.charCodeAt(i);
    if (c === 10 || !isSpaceCode(c)) return false;
  }
  return true;
}

/** The index of the first character at or after `from` that is not white space, or `s.length`. */
export function skipSpace(s: string, from = 0): number {
  let i = from;
  while (i < s.length && isSpaceCode(s.charCodeAt(i))) i++;
  return i;
}

/** `s.trim()`; where neither end is white space (most lines), without calling out to the engine. */
export function trimmed(s: string): string {
  const n = s.length;
  return n > 0 && !isSpaceCode(s.charCodeAt(0)) && !isSpaceCode(s.charCodeAt(n - 1)) ? s : s.trim();
}

/** `s.trim() === ''`, without making the trimmed string. */
export function isAllSpace(s: string): boolean {
  for (let i = 0; i < s.length; i++) if (!isSpaceCode(s.charCodeAt(i))) return false;
  return true;
}
