import { PDFDocument, PDFHexString, PDFName, PDFRawStream } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { PdfFile, pdfName, pdfNumber, pdfText } from './file';
import { tool, withFile } from './test-support/outside';

describe('the file laid out by hand', () => {
  it('finds every object at the offset its table gives, streams included, in any order of writing', async () => {
    const file = new PdfFile();
    const pages = file.nextRef();
    const catalog = file.add(`<</Type/Catalog/Pages ${pages} 0 R>>`);
    const page = file.nextRef();
    const contents = file.stream('<</Length 11>>', new TextEncoder().encode('0 0 m 9 9 l'));
    file.set(page, `<</Type/Page/Parent ${pages} 0 R/MediaBox[0 0 99 99]/Contents ${contents} 0 R/Resources<<>>>>`);
    file.set(pages, `<</Type/Pages/Kids[${page} 0 R]/Count 1>>`);
    const bytes = file.save(`/Root ${catalog} 0 R`);
    withFile('f.pdf', bytes, (path) => {
      const check = tool('qpdf', ['--check', path]);
      expect(check).toMatch(/No syntax or stream encoding errors found/);
      expect(check).not.toMatch(/WARNING/);
    });
    const pdf = await PDFDocument.load(bytes, { throwOnInvalidObject: true });
    expect(pdf.getPageCount()).toBe(1);
    expect(new TextDecoder().decode((pdf.context.lookup(pdf.getPage(0).node.get(PDFName.of('Contents'))) as PDFRawStream).contents)).toBe('0 0 m 9 9 l');
  });

  it('refuses to lay out a file with a number given and never written', () => {
    const file = new PdfFile();
    file.nextRef();
    expect(() => file.save('')).toThrow('object 1 was never written');
  });

  it.each([
    [0.5, '0.5'],
    [-0.25, '-0.25'],
    [1e-7, '0.0000001'],
    [1.5e21, '1500000000000000000000'],
  ])('writes %s as %s, never in exponent form', (x, text) => {
    expect(pdfNumber(x)).toBe(text);
  });

  it.each(['CourierPrime-Regular', 'Odd Name(1)#/x'])('writes the name %s as the PDF library does', (name) => {
    expect(pdfName(name)).toBe(PDFName.of(name).toString());
  });

  it.each(['', 'The Salt Road', 'Мы — 港 😀'])('writes the text %j as the PDF library does', (text) => {
    expect(pdfText(text)).toBe(PDFHexString.fromText(text).toString());
  });
});
