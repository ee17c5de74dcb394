// A fast zlib stream for page contents: one pass, the nearest earlier match of
// four bytes found through one hash table, coded with the fixed Huffman codes.
// A page's drawing repeats itself line after line, so this packs it nearly as
// well as a full compressor does, and a long play has hundreds of pages: a
// general compressor readies its tables anew for each one.

const WINDOW = 32768;
const MAX_MATCH = 258;
const HASH_BITS = 15;

// Fixed literal/length codes, bit-reversed for writing from the low bit.
const LIT_CODE = new Uint16Array(288);
const LIT_LEN = new Uint8Array(288);
function reverse(code: number, len: number): number {
  let r = 0;
  for (let i = 0; i < len; i++) r |= ((code >> i) & 1) << (len - 1 - i);
  return r;
}
for (let s = 0; s < 288; s++) {
  const [base, start, len] = s < 144 ? [0x30, 0, 8] : s < 256 ? [0x190, 144, 9] : s < 280 ? [0, 256, 7] : [0xc0, 280, 8];
  LIT_LEN[s] = len;
  LIT_CODE[s] = reverse(base + s - start, len);
}
const DIST_CODE = new Uint8Array(30);
for (let d = 0; d < 30; d++) DIST_CODE[d] = reverse(d, 5);

const LEN_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const LEN_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DIST_BASE = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385,
  24577,
];
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];

// The symbol of every match length, and of every distance (by itself up to 256, then by 128s).
const LEN_SYMBOL = new Uint8Array(MAX_MATCH + 1);
for (let c = 0; c < 29; c++) for (let l = LEN_BASE[c]!; l < (c < 28 ? LEN_BASE[c + 1]! : 259); l++) LEN_SYMBOL[l] = c;
const DIST_SMALL = new Uint8Array(257);
const DIST_LARGE = new Uint8Array(256);
for (let c = 0; c < 30; c++) {
  const end = c < 29 ? DIST_BASE[c + 1]! : WINDOW + 1;
  for (let d = DIST_BASE[c]!; d < end; d++) {
    if (d <= 256) DIST_SMALL[d] = c;
    else DIST_LARGE[(d - 1) >> 7] = c;
  }
}

// Positions in the hash table are offset by a running base, so the table is never cleared:
// an entry from an earlier stream stands below the base and is no match.
const head = new Int32Array(1 << HASH_BITS);
let base = 1;

/** `data` as a zlib stream (RFC 1950) of one fixed-Huffman block. */
export function zlibFast(data: Uint8Array): Uint8Array {
  const n = data.length;
  if (base > 0x3fffffff - n) {
    head.fill(0);
    base = 1;
  }
  const out = new Uint8Array(n + (n >> 3) + 16);
  out[0] = 0x78;
  out[1] = 0x01;
  let o = 2;
  // The bits not yet written, from the low end: `count` of them. The one block comes first: final, fixed codes.
  let bits = 0b011;
  let count = 3;
  let i = 0;
  while (i < n) {
    let sym: number;
    let len = 0;
    let cand = -1;
    if (i + 4 <= n) {
      const word = data[i]! | (data[i + 1]! << 8) | (data[i + 2]! << 16) | (data[i + 3]! << 24);
      const h = Math.imul(word, 0x9e3779b1) >>> (32 - HASH_BITS);
      cand = head[h]! - base;
      head[h] = i + base;
      if (cand >= 0 && i - cand <= WINDOW && data[cand] === data[i] && data[cand + 1] === data[i + 1] && data[cand + 2] === data[i + 2] && data[cand + 3] === data[i + 3]) {
        len = 4;
        const most = Math.min(MAX_MATCH, n - i);
        while (len < most && data[cand + len] === data[i + len]) len++;
      }
    }
    if (len === 0) {
      sym = data[i]!;
      bits |= LIT_CODE[sym]! << count;
      count += LIT_LEN[sym]!;
      i++;
    } else {
      const ls = LEN_SYMBOL[len]!;
      sym = 257 + ls;
      bits |= LIT_CODE[sym]! << count;
      count += LIT_LEN[sym]!;
      bits |= (len - LEN_BASE[ls]!) << count;
      count += LEN_EXTRA[ls]!;
      while (count >= 8) {
        out[o++] = bits & 0xff;
        bits >>>= 8;
        count -= 8;
      }
      const dist = i - cand;
      const ds = dist <= 256 ? DIST_SMALL[dist]! : DIST_LARGE[(dist - 1) >> 7]!;
      bits |= DIST_CODE[ds]! << count;
      count += 5;
      bits |= (dist - DIST_BASE[ds]!) << count;
      count += DIST_EXTRA[ds]!;
      // The positions inside the match are left out of the table: fewer, and as good for text that repeats.
      i += len;
    }
    while (count >= 8) {
      out[o++] = bits & 0xff;
      bits >>>= 8;
      count -= 8;
    }
  }
  bits |= LIT_CODE[256]! << count;
  count += LIT_LEN[256]!;
  while (count > 0) {
    out[o++] = bits & 0xff;
    bits >>>= 8;
    count -= 8;
  }
  base += n + WINDOW + 1;
  // Adler-32 of the data, high byte first.
  let a = 1;
  let b = 0;
  for (let k = 0; k < n; ) {
    const end = Math.min(n, k + 5552);
    for (; k < end; k++) {
      a += data[k]!;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  out[o++] = b >>> 8;
  out[o++] = b & 0xff;
  out[o++] = a >>> 8;
  out[o++] = a & 0xff;
  return out.subarray(0, o);
}
