// A face whose tables are not read here, embedded through the font library and the PDF library's
// embedder, which are loaded only for such a face. Their objects take numbers in the file's own
// run and are carried into it as finished bytes.
import type fontkit from '@pdf-lib/fontkit';
import type { PdfFile } from './file';
import { zlibFast } from './deflate';

/** A face embedded as a subset: the code of each glyph drawn, and its objects written once drawing ends. */
export interface LibraryFace {
  ref: number;
  /** The glyph's code, `letter` being the text a reader copies for it. */
  include(glyph: number, letter: number): number;
  write(): Promise<void>;
}

export interface LibraryWriter {
  /**
   * The face of `bytes` as a subset named `name`, its font program written by `program` from the
   * glyphs asked of it (or made by the library's `serialize`), its default width `defaultWidth`.
   */
  embed(
    fonts: typeof fontkit,
    bytes: Uint8Array,
    name: string,
    defaultWidth: number,
    program: (glyphs: number[], serialize: () => Promise<Uint8Array>) => Promise<number>,
  ): Promise<LibraryFace>;
  /** Carries the objects written into the file: once every face is written. */
  finish(): void;
}

/** What the embedder keeps; reached so that letters are never shaped. */
interface SubsetEmbedder {
  font: { getGlyph(id: number, codePoints?: number[]): FontkitGlyph };
  subset: { includeGlyph(glyph: FontkitGlyph): number; glyphs: number[] };
  glyphs: FontkitGlyph[];
  glyphIdMap: Map<number, number>;
  glyphCache: { invalidate(): void };
  serializeFont(): Promise<Uint8Array>;
  embedFontStream(context: unknown): Promise<unknown>;
  embedIntoContext(context: unknown, ref: unknown): Promise<unknown>;
}
interface FontkitGlyph {
  id: number;
  codePoints: number[];
}

export async function libraryWriter(file: PdfFile): Promise<LibraryWriter> {
  const lib = await import('pdf-lib');
  const ctx = lib.PDFContext.create();
  // Its objects are numbered in the file's own run, among the file's other objects.
  ctx.nextRef = () => lib.PDFRef.of(file.nextRef());
  // What it compresses (the character maps) goes through the pages' compressor, already running by then.
  ctx.flateStream = (contents, dict = {}) =>
    ctx.stream(zlibFast(typeof contents === 'string' ? Uint8Array.from(contents, (c) => c.charCodeAt(0)) : contents), { ...dict, Filter: 'FlateDecode' });
  return {
    async embed(fonts, bytes, name, defaultWidth, program) {
      const e = (await lib.CustomFontSubsetEmbedder.for(fonts, bytes, name)) as unknown as SubsetEmbedder;
      const ref = ctx.nextRef();
      e.embedFontStream = async () => lib.PDFRef.of(await program(e.subset.glyphs, () => e.serializeFont()));
      return {
        ref: ref.objectNumber,
        include: (id, c) => {
          // Made with no letters, so that the library does not look them up for shaping: the letter is set below.
          const glyph = e.font.getGlyph(id, []);
          // The text a reader copies is the letter drawn.
          if (!glyph.codePoints.includes(c)) glyph.codePoints = [c, ...glyph.codePoints];
          const code = e.subset.includeGlyph(glyph);
          e.glyphs[code - 1] = glyph;
          e.glyphIdMap.set(glyph.id, code);
          e.glyphCache.invalidate();
          return code;
        },
        write: async () => {
          await e.embedIntoContext(ctx, ref);
          // The default width is the one glyph no width is listed for, the face's missing-letter box.
          const descendant = ctx.lookup(ref, lib.PDFDict).lookup(lib.PDFName.of('DescendantFonts'), lib.PDFArray).lookup(0, lib.PDFDict);
          descendant.set(lib.PDFName.of('DW'), lib.PDFNumber.of(defaultWidth));
        },
      };
    },
    finish() {
      for (const [ref, obj] of ctx.enumerateIndirectObjects()) {
        const bytes = new Uint8Array(obj.sizeInBytes());
        obj.copyBytesInto(bytes, 0);
        file.set(ref.objectNumber, bytes);
      }
    },
  };
}
