// A page's content stream (or any run of PDF syntax) written straight into bytes: a long play draws tens of
// thousands of text objects, and building each as a string first costs more than
// drawing it.

/** One byte of a literal string as written at `at` (the delimiters and the escape escaped, line ends named); where it ends. */
function putStringByte(buf: Uint8Array, at: number, b: number): number {
  if (b === 0x28 || b === 0x29 || b === 0x5c) {
    buf[at++] = 0x5c;
    buf[at++] = b;
  } else if (b === 0x0a) {
    buf[at++] = 0x5c;
    buf[at++] = 0x6e;
  } else if (b === 0x0d) {
    buf[at++] = 0x5c;
    buf[at++] = 0x72;
  } else buf[at++] = b;
  return at;
}

export class ContentBytes {
  private buf: Uint8Array;
  private len = 0;

  /** `size`: the bytes it is expected to take, room made for them at once. */
  constructor(size = 1 << 15) {
    this.buf = new Uint8Array(size);
  }

  private room(n: number): void {
    if (this.len + n <= this.buf.length) return;
    let size = this.buf.length * 2;
    while (size < this.len + n) size *= 2;
    const grown = new Uint8Array(size);
    grown.set(this.buf.subarray(0, this.len));
    this.buf = grown;
  }

  byte(b: number): this {
    this.room(1);
    this.buf[this.len++] = b;
    return this;
  }

  /** Text of ASCII characters as it stands. */
  raw(s: string): this {
    this.room(s.length);
    const buf = this.buf;
    let at = this.len;
    for (let i = 0; i < s.length; i++) buf[at++] = s.charCodeAt(i);
    this.len = at;
    return this;
  }

  /** A whole number not below zero, in decimal, written without making its text. */
  int(n: number): this {
    this.room(16);
    const buf = this.buf;
    if (n < 10) {
      buf[this.len++] = 0x30 + n;
      return this;
    }
    let digits = 1;
    for (let m = n; m >= 10; m = Math.floor(m / 10)) digits++;
    let at = this.len + digits;
    this.len = at;
    for (let m = n; at > this.len - digits; m = Math.floor(m / 10)) buf[--at] = 0x30 + (m % 10);
    return this;
  }

  /** Bytes as they stand. */
  bytes(b: Uint8Array): this {
    const n = b.length;
    this.room(n);
    // Most pieces are a few bytes of kept syntax: copied here, not through the general copy.
    if (n > 32) this.buf.set(b, this.len);
    else {
      const buf = this.buf;
      for (let i = 0, at = this.len; i < n; i++) buf[at++] = b[i]!;
    }
    this.len += n;
    return this;
  }

  /** A line of operators: lines stand apart by a line feed. */
  push(line: string): void {
    if (this.len) this.byte(0x0a);
    this.raw(line);
  }

  /** Begins a line that is written in pieces. */
  line(): this {
    if (this.len) this.byte(0x0a);
    return this;
  }

  /**
   * The glyphs of `text` as one literal string, each a code of two bytes, high first, from `codes`;
   * a character beyond the first plane is one glyph.
   */
  glyphs(text: string, codes: { of(c: number): number }): this {
    // Each unit of the text is at most one code, each of its bytes at most two when escaped.
    this.room(4 * text.length + 2);
    const buf = this.buf;
    let at = this.len;
    buf[at++] = 0x28;
    for (let i = 0; i < text.length; i++) {
      let c = text.charCodeAt(i);
      if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length) c = text.codePointAt(i++)!;
      const code = codes.of(c);
      // Most codes are below 256 and most bytes need no escape: those go straight in.
      const hi = code >> 8;
      const lo = code & 0xff;
      if (hi === 0) buf[at++] = 0;
      else at = putStringByte(buf, at, hi);
      if (lo > 0x29 && lo !== 0x5c) buf[at++] = lo;
      else at = putStringByte(buf, at, lo);
    }
    buf[at++] = 0x29;
    this.len = at;
    return this;
  }

  /** How many bytes are written. */
  get size(): number {
    return this.len;
  }

  /** The bytes written so far, kept; good until anything more is written. */
  written(): Uint8Array {
    return this.buf.subarray(0, this.len);
  }

  /** The stream written so far, to be read before anything else is written; the writer begins again. */
  take(): Uint8Array {
    const out = this.buf.subarray(0, this.len);
    this.len = 0;
    return out;
  }
}
