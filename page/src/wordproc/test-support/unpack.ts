// A package read back: its entries in order, and an XML part as a document.
import { DOMParser, type Document, type Element } from '@xmldom/xmldom';
import { strFromU8, unzipSync } from 'fflate';

export function entries(bytes: Uint8Array): Record<string, Uint8Array> {
  return unzipSync(bytes);
}

export function xml(bytes: Uint8Array, path: string): Document {
  const part = entries(bytes)[path];
  if (!part) throw new Error(`no ${path}`);
  return new DOMParser().parseFromString(strFromU8(part), 'text/xml');
}

export function text(bytes: Uint8Array, path: string): string {
  return strFromU8(entries(bytes)[path]!);
}

export function all(doc: Document | Element, tag: string): Element[] {
  return Array.from(doc.getElementsByTagName(tag));
}
