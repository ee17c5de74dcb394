// Objects written as finished syntax: a long play's pages and structure are
// thousands of objects, and the writer's own dictionaries cost many objects each.
import { PDFObject } from 'pdf-lib';

/** Bytes of ASCII text. */
function ascii(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
  return out;
}

/** An object written as it stands, from the bytes of its syntax. */
export class RawPdfObject extends PDFObject {
  constructor(private readonly bytes: Uint8Array) {
    super();
  }
  /** The object of a text of ASCII characters. */
  static of(text: string): RawPdfObject {
    return new RawPdfObject(ascii(text));
  }
  override clone(): RawPdfObject {
    return new RawPdfObject(this.bytes.slice());
  }
  override toString(): string {
    let s = '';
    for (const b of this.bytes) s += String.fromCharCode(b);
    return s;
  }
  override sizeInBytes(): number {
    return this.bytes.length;
  }
  override copyBytesInto(buffer: Uint8Array, offset: number): number {
    buffer.set(this.bytes, offset);
    return this.bytes.length;
  }
}

const STREAM = ascii('\nstream\n');
const END_STREAM = ascii('\nendstream');

/** A stream: its dictionary's syntax and its bytes as they are stored. */
export class RawPdfStream extends PDFObject {
  private readonly head: Uint8Array;
  constructor(
    private readonly dict: string,
    private readonly data: Uint8Array,
  ) {
    super();
    this.head = ascii(dict);
  }
  override clone(): RawPdfStream {
    return new RawPdfStream(this.dict, this.data.slice());
  }
  override toString(): string {
    return this.dict;
  }
  override sizeInBytes(): number {
    return this.head.length + STREAM.length + this.data.length + END_STREAM.length;
  }
  override copyBytesInto(buffer: Uint8Array, offset: number): number {
    let at = offset;
    buffer.set(this.head, at);
    at += this.head.length;
    buffer.set(STREAM, at);
    at += STREAM.length;
    buffer.set(this.data, at);
    at += this.data.length;
    buffer.set(END_STREAM, at);
    at += END_STREAM.length;
    return at - offset;
  }
}
