// Stands in for the PDF library's fourteen standard fonts when the page is built: the play is set
// in embedded faces alone, and their metrics (decompressed as the library loads) would cost the
// first export more than anything it draws. Only the names are kept: the library checks a font's
// name against them before embedding it.
export enum FontNames {
  Courier = 'Courier',
  CourierBold = 'Courier-Bold',
  CourierOblique = 'Courier-Oblique',
  CourierBoldOblique = 'Courier-BoldOblique',
  Helvetica = 'Helvetica',
  HelveticaBold = 'Helvetica-Bold',
  HelveticaOblique = 'Helvetica-Oblique',
  HelveticaBoldOblique = 'Helvetica-BoldOblique',
  TimesRoman = 'Times-Roman',
  TimesRomanBold = 'Times-Bold',
  TimesRomanItalic = 'Times-Italic',
  TimesRomanBoldItalic = 'Times-BoldItalic',
  Symbol = 'Symbol',
  ZapfDingbats = 'ZapfDingbats',
}

const NOT_BUILT = 'The standard fonts are not part of this build.';

// A standard font's encoding is read only on the way to loading its metrics, which throws.
export const Encodings: Record<string, never> = {};

export const Font = {
  load(): never {
    throw new Error(NOT_BUILT);
  },
};
