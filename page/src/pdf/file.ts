// The file laid out by hand: every object kept as its finished bytes by its number, then the
// header, the objects, the cross-reference table and the trailer written in one pass. A long
// play is thousands of objects: a general writer's object model and its save cost more than
// drawing them, and loading that writer was much of the first export's wait.

/** Bytes of ASCII text. */
export function ascii(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
  return out;
}

/** A number as PDF syntax: in decimal, never in exponent form. */
export function pdfNumber(x: number): string {
  const s = String(x);
  if (!s.includes('e')) return s;
  // Exponent forms are of very small or very large values: fixed digits say them exactly enough.
  return Math.abs(x) < 1 ? x.toFixed(20).replace(/0+$/, '').replace(/\.$/, '') : BigInt(Math.round(x)).toString();
}

/** A name as PDF syntax: a delimiter, a blank or a byte outside printable ASCII as its hex code. */
export function pdfName(name: string): string {
  let out = '/';
  for (const b of new TextEncoder().encode(name)) {
    const c = String.fromCharCode(b);
    out += b < 0x21 || b > 0x7e || '#()<>[]{}/%'.includes(c) ? `#${b.toString(16).toUpperCase().padStart(2, '0')}` : c;
  }
  return out;
}

/** Text as a hex string a reader takes as UTF-16: the byte order mark, then each unit. */
export function pdfText(text: string): string {
  let hex = '<FEFF';
  for (let i = 0; i < text.length; i++) hex += text.charCodeAt(i).toString(16).toUpperCase().padStart(4, '0');
  return `${hex}>`;
}

/** A date as the file's properties write it, in UTC. */
export function pdfDate(d: Date): string {
  const two = (v: number) => String(v).padStart(2, '0');
  return `(D:${String(d.getUTCFullYear()).padStart(4, '0')}${two(d.getUTCMonth() + 1)}${two(d.getUTCDate())}${two(d.getUTCHours())}${two(d.getUTCMinutes())}${two(d.getUTCSeconds())}Z)`;
}

const HEADER = ascii('%PDF-1.7\n%\x81\x81\x81\x81\n\n');
const OBJ = ascii(' 0 obj\n');
const STREAM = ascii('\nstream\n');
const END_STREAM = ascii('\nendstream');
const END_OBJ = ascii('\nendobj\n\n');
const ENTRY_END = ascii(' 00000 n \n');

export class PdfFile {
  /** Each object's syntax (a stream's dictionary), by number from 1: bytes `from` up to `to` of it. */
  private readonly bodies: (Uint8Array | undefined)[] = [undefined];
  private readonly from: number[] = [0];
  private readonly to: number[] = [0];
  /** A stream's bytes as stored, by its number. */
  private readonly data: (Uint8Array | undefined)[] = [undefined];

  /** A number for an object written later. */
  nextRef(): number {
    this.bodies.push(undefined);
    this.from.push(0);
    this.to.push(0);
    this.data.push(undefined);
    return this.bodies.length - 1;
  }

  /** The object `ref` as its syntax. */
  set(ref: number, body: Uint8Array | string): void {
    const bytes = typeof body === 'string' ? ascii(body) : body;
    this.setPart(ref, bytes, 0, bytes.length);
  }

  /** The object `ref` as its syntax, bytes `from` up to `to` of `bytes`: many objects written into one run share it. */
  setPart(ref: number, bytes: Uint8Array, from: number, to: number): void {
    this.bodies[ref] = bytes;
    this.from[ref] = from;
    this.to[ref] = to;
  }

  /** A new object; its number. */
  add(body: Uint8Array | string): number {
    const ref = this.nextRef();
    this.set(ref, body);
    return ref;
  }

  /** A new stream of `data` as stored, `dict` its dictionary; its number. */
  stream(dict: string, data: Uint8Array): number {
    const ref = this.add(dict);
    this.data[ref] = data;
    return ref;
  }

  /** The whole file, `trailer` the entries of its trailer besides its size. */
  save(trailer: string): Uint8Array {
    const count = this.bodies.length;
    const bodies = this.bodies;
    const data = this.data;
    let size = HEADER.length;
    for (let ref = 1; ref < count; ref++) {
      const body = bodies[ref];
      if (!body) throw new Error(`object ${ref} was never written`);
      size += digits(ref) + OBJ.length + (this.to[ref]! - this.from[ref]!) + END_OBJ.length;
      const stream = data[ref];
      if (stream) size += STREAM.length + stream.length + END_STREAM.length;
    }
    const xrefAt = size;
    const tail = ascii(`trailer\n<<\n/Size ${count}\n${trailer}\n>>\n\nstartxref\n${xrefAt}\n%%EOF`);
    const head = ascii(`xref\n0 ${count}\n0000000000 65535 f \n`);
    size += head.length + 20 * (count - 1) + tail.length;
    const out = new Uint8Array(size);
    const offsets = new Float64Array(count);
    out.set(HEADER, 0);
    let at = HEADER.length;
    for (let ref = 1; ref < count; ref++) {
      offsets[ref] = at;
      at = putDigits(out, at, ref, digits(ref));
      at = copy(out, at, OBJ, 0, OBJ.length);
      at = copy(out, at, bodies[ref]!, this.from[ref]!, this.to[ref]!);
      const stream = data[ref];
      if (stream) {
        out.set(STREAM, at);
        at += STREAM.length;
        out.set(stream, at);
        at += stream.length;
        out.set(END_STREAM, at);
        at += END_STREAM.length;
      }
      at = copy(out, at, END_OBJ, 0, END_OBJ.length);
    }
    out.set(head, at);
    at += head.length;
    for (let ref = 1; ref < count; ref++) {
      // Ten digits of offset, then the generation and the kind: twenty bytes an entry.
      putDigits(out, at, offsets[ref]!, 10);
      out.set(ENTRY_END, at + 10);
      at += 20;
    }
    out.set(tail, at);
    return out;
  }
}

/** Bytes `from` up to `to` of `src` into `out` at `at`; where they end. Most objects are short: those are copied here, not through a view made of each. */
function copy(out: Uint8Array, at: number, src: Uint8Array, from: number, to: number): number {
  if (to - from > 64) {
    out.set(from === 0 && to === src.length ? src : src.subarray(from, to), at);
    return at + to - from;
  }
  for (let k = from; k < to; k++) out[at++] = src[k]!;
  return at;
}

/** How many decimal digits a whole number takes. */
function digits(n: number): number {
  let d = 1;
  for (let m = 10; n >= m; m *= 10) d++;
  return d;
}

/** `n` in `width` decimal digits at `at`, zeros before it; where they end. */
function putDigits(out: Uint8Array, at: number, n: number, width: number): number {
  for (let k = at + width - 1; k >= at; k--) {
    out[k] = 0x30 + (n % 10);
    n = Math.floor(n / 10);
  }
  return at + width;
}
