// Hostile inputs, shared by the tests and the benchmark: each must be refused by a bound.
import { zipSync } from 'fflate';
import { docx, utf8, wp, wstyle } from './fixtures';

/** Sets every central-directory entry's declared uncompressed size. */
export function declare(bytes: Uint8Array, size: (index: number) => number): Uint8Array {
  const out = bytes.slice();
  let k = 0;
  for (let i = 0; i + 46 <= out.length; i++) {
    if (out[i] === 0x50 && out[i + 1] === 0x4b && out[i + 2] === 0x01 && out[i + 3] === 0x02) {
      const v = size(k++);
      out[i + 24] = v & 255;
      out[i + 25] = (v >>> 8) & 255;
      out[i + 26] = (v >>> 16) & 255;
      out[i + 27] = (v >>> 24) & 255;
    }
  }
  return out;
}

/** A Word document whose body inflates to `inflated` bytes while its header declares `declared`. */
export function zipBomb(inflated: number, declared: number): Uint8Array {
  const xml = new Uint8Array(inflated).fill(0x20);
  const bytes = zipSync({ 'word/document.xml': [xml, { level: 9 }] });
  return declare(bytes, () => declared);
}

export const manyEntries = (n: number) => zipSync(Object.fromEntries(Array.from({ length: n }, (_, i) => [`f${i}`, new Uint8Array(0)])));

export const billionLaughs = () =>
  utf8(
    '<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">' +
      Array.from({ length: 9 }, (_, i) => `<!ENTITY lol${i + 1} "${`&lol${i || ''};`.repeat(10)}">`).join('') +
      ']><FinalDraft><Content><Paragraph><Text>&lol9;</Text></Paragraph></Content></FinalDraft>',
  );

export const deepXml = (depth: number) => utf8('<FinalDraft><Content>' + '<a>'.repeat(depth) + '</a>'.repeat(depth) + '</Content></FinalDraft>');
export const wideXml = (nodes: number) => utf8('<FinalDraft><Content>' + '<a/>'.repeat(nodes) + '</Content></FinalDraft>');
export const nestedRtf = (groups: number) => utf8('{\\rtf1 ' + '{'.repeat(groups) + 'x' + '}'.repeat(groups) + '}');

/** A Pages archive whose one Snappy block declares more than the whole document may expand to. */
export function snappyBomb(): Uint8Array {
  const block = [0x80, 0x80, 0x80, 0x80, 0x08]; // 2^31 bytes declared
  const iwa = new Uint8Array([0, block.length, 0, 0, ...block]);
  return zipSync({ 'Index/Document.iwa': [iwa, { level: 0 }] });
}


/** An OpenDocument text whose one paragraph's style stands on a chain of `depth` parent styles. */
export function deepOdtStyles(depth: number): Uint8Array {
  const ns =
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"';
  const styles = Array.from({ length: depth }, (_, i) => `<style:style style:name="s${i}"${i ? ` style:parent-style-name="s${i - 1}"` : ''}/>`).join('');
  return zipSync({
    'content.xml': utf8(`<office:document-content ${ns}><office:body><office:text><text:p text:style-name="s${depth - 1}">Hello.</text:p></office:text></office:body></office:document-content>`),
    'styles.xml': utf8(`<office:document-styles ${ns}><office:styles>${styles}</office:styles></office:document-styles>`),
  });
}

/** Short distinct attribute names, the shortest first: a, b, … z, aa, ab, … */
const attrName = (i: number) => {
  let s = '';
  for (i++; i > 0; i = Math.floor((i - 1) / 26)) s = String.fromCharCode(97 + ((i - 1) % 26)) + s;
  return s;
};

/** A Final Draft file with `count` attributes on one element, and at the end one given twice when `repeat`. */
export function manyAttributes(count: number, repeat = false): Uint8Array {
  const parts: string[] = [];
  for (let i = 0; i < count; i++) parts.push(` ${attrName(i)}=""`);
  if (repeat) parts.push(` ${attrName(0)}=""`);
  return utf8(`<FinalDraft><Content><Paragraph${parts.join('')}><Text>x</Text></Paragraph></Content></FinalDraft>`);
}

/** A Word document of `paragraphs` paragraphs, each in its own style on a chain of `depth` styles. */
export function deepWordStyles(depth: number, paragraphs = 1): Uint8Array {
  const styles = Array.from({ length: depth }, (_, i) => wstyle(`s${i}`, null, i ? { basedOn: `s${i - 1}` } : {})).join('');
  return docx(Array.from({ length: paragraphs }, (_, i) => wp(`s${depth - 1 - i}`, 'Hello.')).join(''), { styles });
}
