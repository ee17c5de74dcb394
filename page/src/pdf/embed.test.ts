// Faces embedded from their own tables: the same objects and values as the font library's
// embedding, which stays the road for a face whose tables are not read here.
import { inflateSync } from 'node:zlib';
import fontkit from '@pdf-lib/fontkit';
import { PDFDict, PDFDocument, PDFName, PDFRawStream } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { block, doc } from '../layout/fixtures';
import { faceDescriptor } from './embed';
import { renderScriptPdf } from './render';
import { testFallbackFonts, testFonts } from './test-support/fonts';
import { format } from './test-support/play';

const faces = (): [string, Uint8Array][] => {
  const b = testFallbackFonts();
  return [...Object.entries(testFonts()), ...Object.entries(b.mono).map(([k, v]) => [`mono ${k}`, v] as [string, Uint8Array]), ['wide', b.wide]];
};

describe('faceDescriptor', () => {
  it.each(faces())('%s: the values the font library reads', (_, bytes) => {
    const d = faceDescriptor(bytes)!;
    const f = fontkit.create(bytes) as unknown as Record<string, any>;
    const os2 = f['OS/2'];
    expect(d).toEqual({
      unitsPerEm: f.unitsPerEm,
      bbox: [f.bbox.minX, f.bbox.minY, f.bbox.maxX, f.bbox.maxY],
      italicAngle: f.italicAngle,
      ascent: f.ascent,
      descent: f.descent,
      ...(os2.version >= 2 ? { capHeight: f.capHeight, xHeight: f.xHeight } : {}),
      fixedPitch: !!f.post.isFixedPitch,
      familyClass: os2.sFamilyClass,
      italic: !!f.head.macStyle.italic,
      postscriptName: f.postscriptName,
    });
  });
});

/** The face with its names in British English and French only, which the tables here do not take. */
function withoutNames(face: Uint8Array): Uint8Array {
  const out = face.slice();
  const view = new DataView(out.buffer);
  for (let i = 0; i < view.getUint16(4); i++) {
    const at = 12 + 16 * i;
    if (String.fromCharCode(...out.subarray(at, at + 4)) !== 'name') continue;
    const table = view.getUint32(at + 8);
    for (let r = 0; r < view.getUint16(table + 2); r++) {
      const rec = table + 6 + 12 * r;
      if (view.getUint16(rec) === 3 && view.getUint16(rec + 4) === 0x409) view.setUint16(rec + 4, 0x809);
      if (view.getUint16(rec) === 1) view.setUint16(rec + 4, 1);
    }
  }
  return out;
}

/** Every font object's syntax, and each character map's text, by object number. */
async function fontObjects(bytes: Uint8Array): Promise<Record<string, string>> {
  const pdf = await PDFDocument.load(bytes);
  const out: Record<string, string> = {};
  for (const [ref, obj] of pdf.context.enumerateIndirectObjects()) {
    if (obj instanceof PDFDict && ['/Font', '/FontDescriptor'].includes(obj.get(PDFName.of('Type'))?.toString() ?? '')) out[ref.toString()] = obj.toString();
    if (obj instanceof PDFRawStream && inflateSync(obj.contents).toString('latin1').startsWith('/CIDInit')) out[ref.toString()] = inflateSync(obj.contents).toString('latin1');
  }
  return out;
}

it('writes the faces as the font library does, and leaves a face it cannot read to the library', async () => {
  const play = { doc: doc(block('action', 'Vex jab, quiz: “Ω ж ñ” — fin.'), block('character', 'MARA'), block('dialogue', '*Quietly* now.')), spec: format('stage-us-modern'), meta: {} };
  const fonts = testFonts();
  const own = await renderScriptPdf(play, fonts, testFallbackFonts());
  const byLibrary = await renderScriptPdf(play, { ...fonts, regular: withoutNames(fonts.regular) }, testFallbackFonts());
  const objects = await fontObjects(own);
  expect(Object.keys(objects).length).toBeGreaterThan(4);
  expect(await fontObjects(byLibrary)).toEqual(objects);
});
