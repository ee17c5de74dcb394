// ZIP archives read under the import's bounds. The central directory is read first and every
// entry counted and its declared size summed before anything is inflated; an entry is then
// inflated a slice at a time and stopped as soon as it passes what it declared, so a header that
// lies about its size gets no further than the bound. Every entry read is held to its CRC-32, so a
// damaged stored entry is refused instead of read as other letters.

import { Inflate } from 'fflate';
import { assertDocumentSize, fail, ImportError, MAX_DOCUMENT_BYTES, MAX_EXPANDED_BYTES, MAX_ZIP_ENTRIES } from './limits';

export const ZIP_TOO_COMPLEX = 'This archive is too large or complex. Export a smaller document.';
export const ZIP_EXPANDS = 'This archive expands beyond the import limit. Export a smaller document.';
export const ZIP_DAMAGED = 'This file is not a readable ZIP archive, or it is damaged. Export a fresh copy and try again.';
export const ZIP_UNKNOWN_METHOD = 'This archive uses a compression or encryption that Vorlandine cannot read. Export an unprotected copy.';

/** The ZIP reader's own failures, told apart so that a reader can say what they mean for its format. */
export class ZipError extends ImportError {
  constructor(
    message: string,
    readonly reason: 'damaged' | 'method',
  ) {
    super(message);
  }
}

const damaged = (): never => {
  throw new ZipError(ZIP_DAMAGED, 'damaged');
};

interface Entry {
  name: string;
  flags: number;
  method: number;
  compressed: number;
  size: number;
  offset: number;
  crc: number;
}

const u16 = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8);
const u32 = (b: Uint8Array, at: number) => (b[at]! | (b[at + 1]! << 8) | (b[at + 2]! << 16)) + b[at + 3]! * 0x1000000;
const u64 = (b: Uint8Array, at: number) => u32(b, at) + u32(b, at + 4) * 0x100000000;

const names = new TextDecoder('utf-8');

function directory(bytes: Uint8Array): Entry[] {
  const n = bytes.length;
  if (n < 22) damaged();
  let eocd = -1;
  for (let at = n - 22; at >= Math.max(0, n - 22 - 0xffff); at--) {
    if (bytes[at] === 0x50 && bytes[at + 1] === 0x4b && bytes[at + 2] === 0x05 && bytes[at + 3] === 0x06) {
      eocd = at;
      break;
    }
  }
  if (eocd < 0) damaged();
  let count = u16(bytes, eocd + 10);
  let start = u32(bytes, eocd + 16);
  // A ZIP64 record takes over when the classic fields are full.
  if ((count === 0xffff || start === 0xffffffff) && eocd >= 20 && u32(bytes, eocd - 20) === 0x07064b50) {
    const at = u64(bytes, eocd - 12);
    if (at + 56 > n || u32(bytes, at) !== 0x06064b50) damaged();
    count = u64(bytes, at + 32);
    start = u64(bytes, at + 48);
  }
  if (count > MAX_ZIP_ENTRIES) fail(ZIP_TOO_COMPLEX);
  const entries: Entry[] = [];
  let total = 0;
  let at = start;
  for (let i = 0; i < count; i++) {
    if (at + 46 > n || u32(bytes, at) !== 0x02014b50) damaged();
    const nameLen = u16(bytes, at + 28);
    const extraLen = u16(bytes, at + 30);
    const commentLen = u16(bytes, at + 32);
    if (at + 46 + nameLen + extraLen + commentLen > n) damaged();
    let compressed = u32(bytes, at + 20);
    let size = u32(bytes, at + 24);
    let offset = u32(bytes, at + 42);
    // ZIP64 sizes, in the order the classic fields that are full.
    for (let e = at + 46 + nameLen; e + 4 <= at + 46 + nameLen + extraLen; ) {
      const id = u16(bytes, e);
      const len = u16(bytes, e + 2);
      if (id === 0x0001) {
        let p = e + 4;
        const take = () => {
          if (p + 8 > e + 4 + len) damaged();
          const v = u64(bytes, p);
          p += 8;
          return v;
        };
        if (size === 0xffffffff) size = take();
        if (compressed === 0xffffffff) compressed = take();
        if (offset === 0xffffffff) offset = take();
      }
      e += 4 + len;
    }
    if (size > MAX_DOCUMENT_BYTES) fail(ZIP_TOO_COMPLEX);
    total += size;
    if (total > MAX_EXPANDED_BYTES) fail(ZIP_EXPANDS);
    entries.push({
      name: names.decode(bytes.subarray(at + 46, at + 46 + nameLen)),
      flags: u16(bytes, at + 8),
      method: u16(bytes, at + 10),
      compressed,
      size,
      offset,
      crc: u32(bytes, at + 16),
    });
    at += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

const SLICE = 8192;

let crcTable: Uint32Array | null = null;

function crc32(data: Uint8Array): number {
  let table = crcTable;
  if (!table) {
    table = crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
  }
  let c = 0xffffffff;
  for (let i = 0; i < data.length; i++) c = table[(c ^ data[i]!) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const checked = (e: Entry, data: Uint8Array): Uint8Array => (crc32(data) === e.crc ? data : damaged());

function inflate(data: Uint8Array, size: number): Uint8Array {
  const out = new Uint8Array(size);
  let got = 0;
  let done = false;
  const inflater = new Inflate((chunk, final) => {
    if (got + chunk.length > size) fail(ZIP_EXPANDS);
    out.set(chunk, got);
    got += chunk.length;
    if (final) done = true;
  });
  try {
    for (let at = 0; at < data.length && !done; at += SLICE) inflater.push(data.subarray(at, at + SLICE), at + SLICE >= data.length);
  } catch (e) {
    if (e instanceof ImportError) throw e;
    damaged();
  }
  if (got !== size) damaged();
  return out;
}

/** The archive's entry names, in archive order, after its bounds are checked. */
export function zipNames(bytes: Uint8Array): string[] {
  assertDocumentSize(bytes.length);
  return directory(bytes).map((e) => e.name);
}

/** An entry's stored bytes, or null when its local header does not stand where the directory says. */
function storedBytes(bytes: Uint8Array, e: Entry): Uint8Array | null {
  const at = e.offset;
  if (at + 30 > bytes.length || u32(bytes, at) !== 0x04034b50) return null;
  const data = at + 30 + u16(bytes, at + 26) + u16(bytes, at + 28);
  if (data + e.compressed > bytes.length) return null;
  return bytes.subarray(data, data + e.compressed);
}

/**
 * Inflates raw deflate data to exactly `size` bytes, or answers null: data that is damaged, or
 * that runs past or stops short of `size`, where it must stop as soon as it passes it.
 */
export type RawInflate = (raw: Uint8Array, size: number) => Promise<Uint8Array | null>;

/**
 * The wanted entries inflated ahead by another inflater (the platform's own, which runs far faster
 * than ours), under the same directory bounds. Whatever it cannot do is left out, so that
 * `zipParts` reads that entry itself and says what is wrong with it.
 */
export async function inflateAhead(bytes: Uint8Array, wanted: ReadonlySet<string>, inflate: RawInflate): Promise<Map<string, Uint8Array>> {
  const out = new Map<string, Uint8Array>();
  let entries: Entry[];
  try {
    assertDocumentSize(bytes.length);
    entries = directory(bytes);
  } catch {
    return out;
  }
  const seen = new Set<string>();
  for (const e of entries) {
    if (!wanted.has(e.name) || seen.has(e.name)) continue;
    seen.add(e.name);
    if (e.flags & 1 || e.method !== 8) continue;
    const raw = storedBytes(bytes, e);
    if (!raw) continue;
    try {
      const got = await inflate(raw, e.size);
      // What fails its CRC-32 is read again by our own inflater, which says it is damaged.
      if (got && got.length === e.size && crc32(got) === e.crc) out.set(e.name, got);
    } catch {
      // Left to our own inflater.
    }
  }
  return out;
}

/**
 * The contents of the wanted entries, by name; entries that are not wanted are never inflated.
 * `ahead` holds entries already inflated by `inflateAhead`.
 */
export function zipParts(
  bytes: Uint8Array,
  wanted: ReadonlySet<string> | ((name: string) => boolean),
  ahead?: ReadonlyMap<string, Uint8Array>,
): Map<string, Uint8Array> {
  assertDocumentSize(bytes.length);
  const test = typeof wanted === 'function' ? wanted : (name: string) => wanted.has(name);
  const out = new Map<string, Uint8Array>();
  for (const e of directory(bytes)) {
    if (!test(e.name) || out.has(e.name)) continue;
    if (e.flags & 1) throw new ZipError(ZIP_UNKNOWN_METHOD, 'method');
    const raw = storedBytes(bytes, e) ?? damaged();
    const done = e.method === 8 ? ahead?.get(e.name) : undefined;
    if (done && done.length === e.size) out.set(e.name, done);
    else if (e.method === 0) {
      if (e.compressed !== e.size) damaged();
      out.set(e.name, checked(e, raw.slice()));
    } else if (e.method === 8) out.set(e.name, checked(e, inflate(raw, e.size)));
    else throw new ZipError(ZIP_UNKNOWN_METHOD, 'method');
  }
  return out;
}
