// The archive layer under a Pages document: chunks of raw Snappy blocks, the protocol-buffer
// wire format and the object table, by their published descriptions. Every length is checked
// against one budget of decompressed bytes for the whole document before anything is allocated.

import { fail, MAX_EXPANDED_BYTES, MAX_XML_NODES } from './limits';

export const DAMAGED =
  'This Pages document is damaged or incomplete. Open it in Pages and save it again, or choose File › Export To › Word and import the Word copy.';
export const PAGES_TOO_LARGE = 'This Pages document expands beyond the import limit. Export a smaller section to Word and import that.';
export const PAGES_TOO_COMPLEX = 'This Pages document is too complex to import. Export it to Word and import that.';
export const MAX_OBJECTS = MAX_XML_NODES;

export interface Budget {
  left: number;
}

export const newBudget = (): Budget => ({ left: MAX_EXPANDED_BYTES });

export interface IwaObject {
  type: number;
  data: Uint8Array;
}

/** A field's values in the order met: a varint, or the bytes of any other wire type. */
export type Value = number | Uint8Array;
export type Message = Map<number, Value[]>;

const damaged = (): never => fail(DAMAGED);

/** A varint at `at`: its value (exact up to 2^53, the identifiers' range), and where the next byte is. */
export function varint(b: Uint8Array, at: number): [number, number] {
  let value = 0;
  let scale = 1;
  for (let k = 0; k < 10; k++) {
    if (at >= b.length) return damaged();
    const byte = b[at++]!;
    value += (byte & 0x7f) * scale;
    scale *= 128;
    if (!(byte & 0x80)) return [value, at];
  }
  return damaged();
}

/** One raw Snappy block. */
export function unsnappy(block: Uint8Array, budget: Budget): Uint8Array {
  const [length, start] = varint(block, 0);
  if (length > budget.left) fail(PAGES_TOO_LARGE);
  budget.left -= length;
  const out = new Uint8Array(length);
  let o = 0;
  let i = start;
  const n = block.length;
  while (i < n) {
    const tag = block[i++]!;
    const kind = tag & 3;
    if (kind === 0) {
      let len = tag >> 2;
      if (len >= 60) {
        const bytes = len - 59;
        if (i + bytes > n) damaged();
        len = 0;
        for (let k = 0; k < bytes; k++) len += block[i + k]! * 2 ** (8 * k);
        i += bytes;
      }
      len += 1;
      if (i + len > n || o + len > length) damaged();
      out.set(block.subarray(i, i + len), o);
      i += len;
      o += len;
      continue;
    }
    let len: number;
    let offset: number;
    if (kind === 1) {
      if (i + 1 > n) damaged();
      len = 4 + ((tag >> 2) & 7);
      offset = ((tag >> 5) << 8) | block[i++]!;
    } else if (kind === 2) {
      if (i + 2 > n) damaged();
      len = 1 + (tag >> 2);
      offset = block[i]! | (block[i + 1]! << 8);
      i += 2;
    } else {
      if (i + 4 > n) damaged();
      len = 1 + (tag >> 2);
      offset = block[i]! + block[i + 1]! * 0x100 + block[i + 2]! * 0x10000 + block[i + 3]! * 0x1000000;
      i += 4;
    }
    if (offset === 0 || offset > o || o + len > length) damaged();
    if (offset >= len) out.copyWithin(o, o - offset, o - offset + len);
    else for (let k = 0; k < len; k++) out[o + k] = out[o + k - offset]!;
    o += len;
  }
  if (o !== length) damaged();
  return out;
}

/** One archive's chunks, decompressed and joined. */
export function iwaStream(file: Uint8Array, budget: Budget): Uint8Array {
  const parts: Uint8Array[] = [];
  let total = 0;
  let at = 0;
  while (at < file.length) {
    if (at + 4 > file.length || file[at] !== 0) damaged();
    const len = file[at + 1]! | (file[at + 2]! << 8) | (file[at + 3]! << 16);
    at += 4;
    if (at + len > file.length) damaged();
    const block = unsnappy(file.subarray(at, at + len), budget);
    parts.push(block);
    total += block.length;
    at += len;
  }
  if (parts.length === 1) return parts[0]!;
  const out = new Uint8Array(total);
  let o = 0;
  for (const p of parts) {
    out.set(p, o);
    o += p.length;
  }
  return out;
}

/** The fields of a protocol-buffer message. */
export function message(b: Uint8Array): Message {
  const fields: Message = new Map();
  let at = 0;
  while (at < b.length) {
    const [key, next] = varint(b, at);
    at = next;
    const field = Math.floor(key / 8);
    const wire = key % 8;
    let value: Value;
    if (wire === 0) {
      [value, at] = varint(b, at);
    } else if (wire === 2) {
      const [len, from] = varint(b, at);
      if (from + len > b.length) damaged();
      value = b.subarray(from, from + len);
      at = from + len;
    } else if (wire === 1 || wire === 5) {
      const len = wire === 1 ? 8 : 4;
      if (at + len > b.length) damaged();
      value = b.subarray(at, at + len);
      at += len;
    } else return damaged();
    const list = fields.get(field);
    if (list) list.push(value);
    else fields.set(field, [value]);
  }
  return fields;
}

/** Every object of the document's archives (given in name order), by identifier. */
export function iwaObjects(files: readonly Uint8Array[]): Map<number, IwaObject> {
  const budget = newBudget();
  const objects = new Map<number, IwaObject>();
  for (const file of files) {
    const stream = iwaStream(file, budget);
    let at = 0;
    while (at < stream.length) {
      const [headerLen, from] = varint(stream, at);
      if (from + headerLen > stream.length) damaged();
      const header = message(stream.subarray(from, from + headerLen));
      at = from + headerLen;
      const id = header.get(1)?.[0];
      // Two identifiers past 2^53 could fall together.
      if (typeof id !== 'number' || id > Number.MAX_SAFE_INTEGER) return damaged();
      let first: IwaObject | null = null;
      for (const info of header.get(2) ?? []) {
        if (typeof info === 'number') return damaged();
        const fields = message(info);
        const type = fields.get(1)?.[0];
        const length = fields.get(3)?.[0];
        if (typeof type !== 'number' || typeof length !== 'number') return damaged();
        if (at + length > stream.length) damaged();
        if (!first) first = { type, data: stream.subarray(at, at + length) };
        at += length;
      }
      if (first && !objects.has(id)) {
        if (objects.size >= MAX_OBJECTS) fail(PAGES_TOO_COMPLEX);
        objects.set(id, first);
      }
    }
  }
  return objects;
}
