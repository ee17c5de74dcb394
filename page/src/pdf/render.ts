// The play's PDF: the layout engine's pages drawn one to one, in Courier Prime
// on the engine's character grid, with a logical structure for readers. No
// layout decision is taken here: rows, breaks and columns are the engine's.
import type fontkit from '@pdf-lib/fontkit';
import type { Doc, FrontMatter } from '../fountain/document';
import { charAdvanceIn, pageSizeIn, textBlockWidthIn } from '../format/geometry';
import type { FormatSpec } from '../format/types';
import { paginateFrontMatter, type FrontMatterLine, type FrontMatterPage } from '../layout/front-matter';
import { paginateDoc, type HeaderText, type LayoutMeta, type LayoutPage, type LayoutResult } from '../layout/paginate';
import type { StyleRun } from '../layout/prepare';
import { cellsOf, codePointCells, plainCells } from '../layout/cells';
import { plainField } from '../layout/field-text';
import { FRONT_SHEET_LABEL, fontBase, selectFrontMatter, selectPages, styleSegments, type FrontSheet } from './plan';
import { ContentBytes } from './content';
import { zlibFast } from './deflate';
import { canSubset, subsetTrueType } from './subset';
import { faceMetrics, type FaceMetrics } from './cmap';
import { FaceSubset, faceDescriptor, writeSubsetFace, type FaceDescriptor } from './embed';
import { PdfFile, ascii, pdfDate, pdfText } from './file';
import { libraryWriter, type LibraryWriter } from './library-face';
import { placesNaming, stillNamesMessage } from './withheld';
import { TaggedPdf, type PageSink, type PdfElement, type WrittenPage } from './tagged';
import { formsOf, needsOrdering, storedLetter, visualLine } from './visual-order';

/** A page being drawn, with the text state its stream has set so far. */
interface DrawSink extends PageSink {
  page: WrittenPage;
  ops: ContentBytes;
  /** The font keys this page uses, to the fonts' references. */
  keys: Map<string, string>;
  font: string | null;
  spacing: number;
}

export interface PdfFontBytes {
  regular: Uint8Array;
  bold: Uint8Array;
  italic: Uint8Array;
  boldItalic: Uint8Array;
}

/**
 * The faces drawn where Courier Prime has no letter: a monospaced face of wide coverage in the
 * same four styles, and a face of the East Asian scripts, drawn across two cells.
 */
export interface FallbackFontBytes {
  mono: PdfFontBytes;
  wide: Uint8Array;
}

/** The fallback faces, or what loads them: fetched only for a play that needs them. */
export type FallbackFonts = FallbackFontBytes | (() => Promise<FallbackFontBytes>);

export interface ScriptPdfArgs {
  doc: Doc;
  spec: FormatSpec;
  meta: LayoutMeta;
  frontMatter?: FrontMatter | null;
  frontSheets?: FrontSheet[] | null;
  language?: string;
  pages?: number[] | null;
  /** An anonymous copy's names and contact lines: the finished file must hold none of them. */
  withhold?: readonly string[] | null;
}

export interface RenderPdfInput {
  layout: LayoutResult;
  spec: FormatSpec;
  meta: LayoutMeta;
  frontMatter?: FrontMatter | null;
  frontSheets?: FrontSheet[] | null;
  language?: string;
  fonts: PdfFontBytes;
  fallback?: FallbackFonts | null;
  /** An anonymous copy's names and contact lines: the finished file must hold none of them. */
  withhold?: readonly string[] | null;
}

export const DEFAULT_PLAY_LANGUAGE = 'en-US';
export const NO_PAGES_SELECTED = 'No pages selected.';
export const INVALID_LANGUAGE = 'Invalid play language.';

/** A language tag in its canonical form, or null when it has none. */
export function canonicalTag(value: string): string | null {
  const t = value.trim();
  if (t === '' || t.length > 100) return null;
  try {
    return Intl.getCanonicalLocales(t)[0] ?? null;
  } catch {
    return null;
  }
}

const ASCENDER = 1600 / 2048;
const DESCENDER = 700 / 2048;

/** The layout the export draws: the whole play laid out, then filtered. */
export function layoutForPdf(args: ScriptPdfArgs): { layout: LayoutResult; meta: LayoutMeta; frontMatter: FrontMatter | null } {
  const frontMatter = args.frontMatter !== undefined ? args.frontMatter : (args.meta.frontMatter ?? null);
  const meta: LayoutMeta = { ...args.meta, frontMatter };
  const layout = selectPages(paginateDoc(args.doc, args.spec, meta), args.pages);
  if (layout.pages.length === 0) throw new Error(NO_PAGES_SELECTED);
  return { layout, meta, frontMatter };
}

export async function renderScriptPdf(
  args: ScriptPdfArgs,
  fonts: PdfFontBytes | (() => Promise<PdfFontBytes>),
  fallback?: FallbackFonts | null,
): Promise<Uint8Array> {
  const { layout, meta, frontMatter } = layoutForPdf(args);
  const faces = typeof fonts === 'function' ? await fonts() : fonts;
  return renderPdf({ layout, spec: args.spec, meta, frontMatter, frontSheets: args.frontSheets, language: args.language, fonts: faces, fallback, withhold: args.withhold });
}

// Reading a face's tables and readying its shaping cost more than drawing a long play: a face's
// bytes are read once. Each export makes its own subset of the face that was read.
const parsedFaces = new WeakMap<Uint8Array, ReturnType<typeof fontkit.create>>();
// The font library, loaded only for a face whose tables are not read here.
let library: typeof fontkit | null = null;
const cachedFontkit = () => {
  const lib = library!;
  return {
    ...lib,
    create(bytes: Uint8Array, postscriptName?: string) {
      if (postscriptName !== undefined) return lib.create(bytes, postscriptName);
      let face = parsedFaces.get(bytes);
      if (!face) parsedFaces.set(bytes, (face = lib.create(bytes)));
      return face;
    },
  } as typeof fontkit;
};

/** A face embedded here, from its own tables, not through the font library. */
function ownFace(bytes: Uint8Array): FaceDescriptor | null {
  const d = faceDescriptor(bytes);
  return d && d.postscriptName !== null && faceMetrics(bytes) && canSubset(bytes) ? d : null;
}
/** The face's PostScript name, from its own tables where they are read here. */
const postscriptName = (bytes: Uint8Array): string | null | undefined => ownFace(bytes)?.postscriptName ?? tablesOf(bytes).font.postscriptName;
/** Loads the font library if any of `faces` needs it. */
async function libraryFor(faces: readonly Uint8Array[]): Promise<void> {
  if (library || faces.every((f) => ownFace(f))) return;
  library = (await import('@pdf-lib/fontkit')).default;
}

type Face = 'regular' | 'bold' | 'italic' | 'boldItalic';
const FACES: readonly Face[] = ['regular', 'bold', 'italic', 'boldItalic'];
const FONT_KEYS: Record<Face, string> = { regular: '/F1', bold: '/F2', italic: '/F3', boldItalic: '/F4' };
const SUBSET_TAGS: Record<Face, string> = { regular: 'VLDNRA', bold: 'VLDNRB', italic: 'VLDNRC', boldItalic: 'VLDNRD' };
const PS_NAMES: Record<Face, string> = {
  regular: 'CourierPrime-Regular',
  bold: 'CourierPrime-Bold',
  italic: 'CourierPrime-Italic',
  boldItalic: 'CourierPrime-BoldItalic',
};

/**
 * Where a letter is drawn from: Courier Prime, the monospaced fallback, the wide face, or the
 * monospaced fallback's regular face for an emphasised letter only it has (its bold and oblique
 * faces lack Arabic, say): the letter printed plain rather than the play not printed at all.
 */
type Family = 'courier' | 'mono' | 'wide' | 'plain';
const MONO_KEYS: Record<Face, string> = { regular: '/F5', bold: '/F6', italic: '/F7', boldItalic: '/F8' };
const MONO_TAGS: Record<Face, string> = { regular: 'VLDNRE', bold: 'VLDNRF', italic: 'VLDNRG', boldItalic: 'VLDNRH' };
const WIDE_KEY = '/F9';
const WIDE_TAG = 'VLDNRI';

interface FaceTables extends FaceMetrics {
  /** The font library's reading of the face, made when first asked for. */
  readonly font: ReturnType<typeof fontkit.create>;
}
const faceTables = new WeakMap<Uint8Array, FaceTables>();
/** A face's letters and metrics, read once for its bytes. */
function tablesOf(bytes: Uint8Array): FaceTables {
  let t = faceTables.get(bytes);
  if (!t) {
    const read = faceMetrics(bytes);
    if (read) {
      t = { glyphs: read.glyphs, unitsPerEm: read.unitsPerEm, advance: read.advance, get font() { return cachedFontkit().create(bytes); } };
    } else {
      // A character map of a kind not read here: the font library reads it.
      const font = cachedFontkit().create(bytes);
      const glyphs = new Map<number, number>();
      for (const c of font.characterSet) {
        const id = font.glyphForCodePoint(c).id;
        if (id !== 0) glyphs.set(c, id);
      }
      t = { glyphs, unitsPerEm: font.unitsPerEm, advance: (g) => font.getGlyph(g).advanceWidth, font };
    }
    faceTables.set(bytes, t);
  }
  return t;
}
/** A glyph's advance at `size`, in points. */
const advanceAt = (t: FaceTables, glyph: number, size: number) => (t.advance(glyph) / t.unitsPerEm) * size;
const commonLetters = new WeakMap<Uint8Array, Set<number>>();
/** The letters every Courier face has: a line of these alone needs no other face. */
function courierLetters(fonts: PdfFontBytes): Set<number> {
  let set = commonLetters.get(fonts.regular);
  if (!set) {
    set = new Set([...tablesOf(fonts.regular).glyphs.keys()].filter((c) => FACES.every((f) => tablesOf(fonts[f]).glyphs.has(c))));
    commonLetters.set(fonts.regular, set);
  }
  return set;
}

const NOT_ASCII = /[^\u0000-\u007f]/;

/** Characters that take no cell and print nothing: the soft hyphen (the engine never breaks there), the invisible joiners. */
const unprinted = (c: number) => c === 0xad || (c >= 0x200b && c <= 0x200f) || (c >= 0x2060 && c <= 0x2064) || c === 0xfeff;

const U = (c: number) => `U+${c.toString(16).toUpperCase().padStart(4, '0')}`;

/** The words of a refusal: the characters no face has, and where the first stands. */
export function missingLettersMessage(missing: readonly number[], where: string): string {
  const shown = missing.slice(0, 3).map((c) => `"${String.fromCodePoint(c)}" (${U(c)})`);
  const list = missing.length > 3 ? `${shown.join(', ')} and ${missing.length - 3} more` : shown.length > 1 ? `${shown.slice(0, -1).join(', ')} and ${shown.at(-1)}` : shown[0];
  return `The PDF's fonts have no letter for ${list} (first on ${where}); nothing was written.`;
}

/**
 * A font's glyph codes, each looked up once: codes below 256 in a table, the rest in a map. A
 * letter goes through the face's character map alone, never its shaping: shaping may split an
 * accented letter into pieces, and the face's shared glyph records would keep the pieces' empty
 * text, so that a later file lost that letter from its text.
 */
class GlyphTable {
  private readonly low = new Int32Array(256).fill(-1);
  private readonly high = new Map<number, number>();
  constructor(
    private readonly face: EmbeddedFace,
    private readonly glyphs: Map<number, number>,
  ) {}
  of(c: number): number {
    let code = c < 256 ? this.low[c]! : (this.high.get(c) ?? -1);
    if (code < 0) {
      code = this.face.include(this.glyphs.get(c) ?? 0, storedLetter(c));
      if (c < 256) this.low[c] = code;
      else this.high.set(c, code);
    }
    return code;
  }
}

/** A face embedded as a subset: the code of each glyph drawn, and the objects written once drawing ends. */
interface EmbeddedFace {
  /** The Type0 font's object number. */
  ref: number;
  /** The glyph's code, `letter` being the text a reader copies for it. */
  include(glyph: number, letter: number): number;
  /** Writes the face's objects. */
  write(): Promise<void>;
}

/** Where faces are written: the file, and the font library's writer for a face not read here, made when first asked for. */
interface FaceWriter {
  file: PdfFile;
  library(): Promise<LibraryWriter>;
}

// Each face's last subset program, compressed, by the glyphs asked of it in their order: the same
// play exported again asks for the same glyphs, and cutting and compressing a face cost more than
// drawing every page.
const programs = new WeakMap<Uint8Array, { glyphs: string; length: number; data: Uint8Array }>();

/** The subset's program, kept for the next export that asks for the same glyphs. */
async function keptProgram(file: PdfFile, bytes: Uint8Array, subset: number[], serialize: () => Promise<Uint8Array>): Promise<number> {
  // Read before the program is written, which adds the parts of composite glyphs.
  const glyphs = subset.join(',');
  let kept = programs.get(bytes);
  if (!kept || kept.glyphs !== glyphs) {
    const program = canSubset(bytes) ? subsetTrueType(bytes, subset) : await serialize();
    programs.set(bytes, (kept = { glyphs, length: program.length, data: zlibFast(program) }));
  }
  return file.stream(`<</Length ${kept.data.length}/Length1 ${kept.length}/Filter/FlateDecode>>`, kept.data);
}

/** A face embedded as a subset: from its own tables where they are read here, else through the font library. */
async function embedSubset(out: FaceWriter, bytes: Uint8Array, customName: string): Promise<EmbeddedFace> {
  const file = out.file;
  const descriptor = ownFace(bytes);
  const program = (subset: number[], serialize: () => Promise<Uint8Array>) => keptProgram(file, bytes, subset, serialize);
  if (descriptor) {
    const ref = file.nextRef();
    const subset = new FaceSubset();
    const advance = tablesOf(bytes).advance;
    return {
      ref,
      include: (glyph, letter) => subset.include(glyph, letter),
      write: () =>
        writeSubsetFace(file, {
          ref,
          name: customName,
          descriptor,
          subset,
          advance,
          program: () => program(subset.glyphs, () => Promise.reject(new Error('not a TrueType face'))),
          flate: (f, text) => {
            const data = zlibFast(ascii(text));
            return f.stream(`<<\n/Filter /FlateDecode\n/Length ${data.length}\n>>`, data);
          },
        }),
    };
  }
  const face = tablesOf(bytes);
  return (await out.library()).embed(cachedFontkit(), bytes, customName, Math.round((face.advance(0) * 10000) / face.unitsPerEm) / 10, program);
}

// What the file's properties have named as its producer since the first release.
const PRODUCER = 'pdf-lib (https://github.com/Hopding/pdf-lib)';

const faceOf = (bold: boolean, italic: boolean): Face => (bold && italic ? 'boldItalic' : bold ? 'bold' : italic ? 'italic' : 'regular');

/** Numbers as a content stream wants them: short, never in exponent form. */
const n = (x: number) => {
  const r = Math.round(x * 10000) / 10000;
  return Object.is(r, -0) ? '0' : String(r);
};

export async function renderPdf(input: RenderPdfInput): Promise<Uint8Array> {
  const { layout, spec, meta, fonts } = input;
  const language = canonicalTag(input.language ?? DEFAULT_PLAY_LANGUAGE);
  if (language === null) throw new Error(INVALID_LANGUAGE);

  const frontMatter = input.frontMatter !== undefined ? input.frontMatter : (meta.frontMatter ?? null);
  const sheets: FrontMatterPage[] = selectFrontMatter(paginateFrontMatter(frontMatter, spec), input.frontSheets);

  // Which letters Courier Prime lacks, in which style, and where each is first met: a play
  // that needs no other face never loads one.
  await libraryFor(FACES.map((f) => fonts[f]));
  const common = courierLetters(fonts);
  const lacking = {} as Record<Face, Set<number>>;
  for (const face of FACES) lacking[face] = new Set();
  const firstAt = new Map<number, string>();
  let anyLacking = false;
  // Whether any letter may take other than one cell: else every line's offsets are its cells.
  let anyCells = false;
  const scan = (text: string, runs: readonly StyleRun[] | undefined, base: { bold: boolean; italic: boolean }, where: string) => {
    // Most lines of most plays are ASCII alone: one search of the line, not a look at each letter.
    if (!NOT_ASCII.test(text)) return;
    let plain = true;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c >= 0x300 || c === 0xad) anyCells = true;
      if (c >= 0x80 && !common.has(c)) plain = false;
    }
    if (plain) return;
    for (const seg of styleSegments(text, runs, base)) {
      const face = faceOf(seg.bold, seg.italic);
      const cmap = tablesOf(fonts[face]).glyphs;
      for (const ch of seg.text) {
        const c = ch.codePointAt(0)!;
        if (c < 0x80 || unprinted(c) || cmap.has(c)) continue;
        lacking[face].add(c);
        anyLacking = true;
        if (!firstAt.has(c)) firstAt.set(c, where);
      }
    }
  };
  const REGULAR = { bold: false, italic: false };
  for (const sheet of sheets) {
    const where = `the ${FRONT_SHEET_LABEL[sheet.kind].toLowerCase()}`;
    for (const line of sheet.lines) scan(line.text, line.runs, fontBase(line.fontStyle), where);
  }
  // Each line's text, read once: the layout makes it anew at every reading.
  const pageTexts = layout.pages.map((page) => page.lines.map((line) => line.text));
  layout.pages.forEach((page, p) => {
    const where = `page ${page.pageNumber}`;
    for (const hf of [page.header, page.footer]) if (hf) for (const slot of [hf.left, hf.center, hf.right]) if (slot) scan(slot, undefined, REGULAR, where);
    for (const line of page.intro ?? []) scan(line.text, line.runs, fontBase(line.fontStyle), where);
    const texts = pageTexts[p]!;
    page.lines.forEach((line, i) => {
      const text = texts[i]!;
      if (NOT_ASCII.test(text)) scan(text, line.runs, fontBase(spec.elements[line.type].fontStyle), where);
    });
  });
  // Each lacking letter goes to the fallback that has it: wide letters to the wide face first.
  const pick = {} as Record<Face, Map<number, Family>>;
  for (const face of FACES) pick[face] = new Map();
  let fallback: FallbackFontBytes | null = null;
  if (anyLacking) {
    const given = input.fallback;
    fallback = typeof given === 'function' ? await given() : (given ?? null);
    if (fallback) await libraryFor([...FACES.map((f) => fallback!.mono[f]), fallback.wide]);
    const missing = new Set<number>();
    for (const face of FACES) {
      const letters: Partial<Record<Family, Map<number, number>>> = fallback
        ? { mono: tablesOf(fallback.mono[face]).glyphs, wide: tablesOf(fallback.wide).glyphs, plain: face === 'regular' ? undefined : tablesOf(fallback.mono.regular).glyphs }
        : {};
      for (const c of lacking[face]) {
        const order: Family[] = codePointCells(c) === 2 ? ['wide', 'mono', 'plain'] : ['mono', 'wide', 'plain'];
        const family = order.find((f) => letters[f]?.has(c));
        if (!family) missing.add(c);
        else {
          pick[face].set(c, family);
          // An Arabic letter is drawn in its joined forms where the face that has it has them.
          if (c >= 0x600 && c < 0x700) for (const f of formsOf(c)) if (letters[family]!.has(f)) pick[face].set(f, family);
        }
      }
    }
    if (missing.size) {
      // In the order the play first uses them.
      const list = [...firstAt.keys()].filter((c) => missing.has(c));
      throw new Error(missingLettersMessage(list, firstAt.get(list[0]!)!));
    }
  }

  const file = new PdfFile();
  // The page tree, the catalog and the properties come first.
  const treeRef = file.nextRef();
  const catalogRef = file.nextRef();
  const infoRef = file.nextRef();
  let libraryFaces: Promise<LibraryWriter> | null = null;
  const writer: FaceWriter = { file, library: () => (libraryFaces ??= libraryWriter(file)) };
  const embedded = {} as Record<Face, EmbeddedFace>;
  for (const face of ['regular', 'bold', 'italic', 'boldItalic'] as const) {
    // A subset tag before the name says the file carries only the glyphs it uses.
    embedded[face] = await embedSubset(writer, fonts[face], `${SUBSET_TAGS[face]}+${PS_NAMES[face]}`);
  }
  // The fallback faces are embedded only where a letter is drawn from them.
  const fallbackFonts = new Map<string, EmbeddedFace>();
  // Each fallback font's letters, by its key.
  const fallbackGlyphs = new Map<string, Map<number, number>>();
  if (fallback) {
    const plainUsed = FACES.some((face) => [...pick[face].values()].includes('plain'));
    for (const face of FACES) {
      const families = new Set(pick[face].values());
      if (families.has('mono') || (face === 'regular' && plainUsed)) {
        const bytes = fallback.mono[face];
        const name = postscriptName(bytes) ?? 'Mono';
        fallbackFonts.set(MONO_KEYS[face], await embedSubset(writer, bytes, `${MONO_TAGS[face]}+${name}`));
        fallbackGlyphs.set(MONO_KEYS[face], tablesOf(bytes).glyphs);
      }
      if (families.has('wide') && !fallbackFonts.has(WIDE_KEY)) {
        const name = postscriptName(fallback.wide) ?? 'Wide';
        fallbackFonts.set(WIDE_KEY, await embedSubset(writer, fallback.wide, `${WIDE_TAG}+${name}`));
        fallbackGlyphs.set(WIDE_KEY, tablesOf(fallback.wide).glyphs);
      }
    }
  }
  // The file's properties take the title page's words alone, on one line.
  const title = meta.title === undefined || meta.title === null ? 'Untitled' : plainField(meta.title);
  const author = plainField(meta.author);
  const now = pdfDate(new Date());
  file.set(
    infoRef,
    `<<\n/Producer ${pdfText(PRODUCER)}\n/ModDate ${now}\n/Creator ${pdfText('Vorlandine')}\n/CreationDate ${now}\n/Title ${pdfText(title)}${author ? `\n/Author ${pdfText(author)}` : ''}\n>>`,
  );
  // The viewer shows the title, not the file's name.
  const viewerRef = file.add('<<\n/DisplayDocTitle true\n>>');
  const tagged = new TaggedPdf(file);
  file.set(catalogRef, `<<\n/Type /Catalog\n/Pages ${treeRef} 0 R\n/ViewerPreferences ${viewerRef} 0 R\n/Lang (${language})\n${tagged.catalogEntries}\n>>`);
  const size = spec.type.size;
  const { widthIn, heightIn } = pageSizeIn(spec);
  const paperW = widthIn * 72;
  const paperH = heightIn * 72;
  const margins = spec.page.margins;
  const pitch = size * spec.type.lineHeight;
  const cell = charAdvanceIn(spec) * 72;
  const blockW = textBlockWidthIn(spec) * 72;
  const ascent = ASCENDER * size;
  const descent = DESCENDER * size;
  // Every face's own advance of one letter at the type size: character spacing makes up the rest of a
  // cell. Read from the glyph itself: measuring text would ready the font library's shaping.
  const mWidth = {} as Record<Face, number>;
  for (const face of FACES) {
    const t = tablesOf(fonts[face]);
    mWidth[face] = advanceAt(t, t.glyphs.get(0x4d) ?? 0, size);
  }

  const kids: number[] = [];
  const box = `/MediaBox[0 0 ${n(paperW)} ${n(paperH)}]`;
  const fontRefs = new Map<string, string>();
  for (const face of FACES) fontRefs.set(FONT_KEYS[face], `${embedded[face].ref} 0 R`);
  for (const [key, font] of fallbackFonts) fontRefs.set(key, `${font.ref} 0 R`);
  const bytes = new ContentBytes();
  let current: DrawSink | null = null;
  let pageCount = 0;
  const closePage = () => {
    if (!current) return;
    const sink = current;
    const data = zlibFast(bytes.take());
    const contents = file.stream(`<</Length ${data.length}/Filter/FlateDecode>>`, data);
    let fonts = '';
    for (const [key, ref] of sink.keys) fonts += `${key} ${ref}`;
    const marked = sink.page.structParents !== undefined ? `/StructParents ${sink.page.structParents}/Tabs/S` : '';
    file.set(sink.page.ref, `<</Type/Page/Parent ${treeRef} 0 R${box}/Resources<</Font<<${fonts}>>>>/Contents ${contents} 0 R${marked}>>`);
    current = null;
  };
  const newPage = (): DrawSink => {
    closePage();
    const page: WrittenPage = { ref: file.nextRef() };
    kids.push(page.ref);
    pageCount++;
    current = { page, ops: bytes, keys: new Map(), font: null, spacing: NaN };
    return current;
  };
  // What each sheet draws, kept only where the file must be searched for names.
  const drawn: { where: string; text: string }[] | null = input.withhold?.length ? [] : null;

  const useFont = (sink: DrawSink, key: string) => {
    if (!sink.keys.has(key)) sink.keys.set(key, fontRefs.get(key)!);
    return key;
  };

  // Each character's glyph on its own, once per font: the grid is one cell a
  // character, so nothing is shaped across characters, and shaping every line
  // anew would cost more than all the rest of the drawing.
  const tables = new Map<string, GlyphTable>();
  const tableOf = (key: string): GlyphTable => {
    let t = tables.get(key);
    if (!t) {
      const face = FACES.find((f) => FONT_KEYS[f] === key);
      tables.set(key, (t = face ? new GlyphTable(embedded[face], tablesOf(fonts[face]).glyphs) : new GlyphTable(fallbackFonts.get(key)!, fallbackGlyphs.get(key)!)));
    }
    return t;
  };
  const courierTables = {} as Record<Face, GlyphTable>;
  for (const face of FACES) courierTables[face] = tableOf(FONT_KEYS[face]);
  // The same places come back on every page.
  const numbers = new Map<number, string>();
  const num = (x: number) => {
    let t = numbers.get(x);
    if (t === undefined) numbers.set(x, (t = n(x)));
    return t;
  };

  const fontSize = n(size);
  // The wide face's letters fill their two cells, as the screen sets them: a 1 em letter at 12 pt
  // centred in two cells printed a fifth smaller than the editor showed it.
  const wideSize = 2 * mWidth.regular;
  const wideFontSize = n(wideSize);
  /** One text object: the glyphs of `text` from `x`, each `spacing` wider than its font draws it. */
  const textObject = (sink: DrawSink, key: string, table: GlyphTable, text: string, x: number, y: string, spacing: number) => {
    bytes.line().raw('BT');
    // The font and the spacing are kept from one text object to the next: set only where they change.
    if (sink.font !== key) {
      bytes.raw(` ${useFont(sink, key)} ${key === WIDE_KEY ? wideFontSize : fontSize} Tf`);
      sink.font = key;
      sink.spacing = NaN;
    }
    if (sink.spacing !== spacing) {
      bytes.raw(` ${num(spacing)} Tc`);
      sink.spacing = spacing;
    }
    // A text object begins at the origin: a move puts it where the line starts.
    bytes.byte(0x20).raw(num(x)).byte(0x20).raw(y).raw(' Td ');
    bytes.glyphs(text, table);
    bytes.raw(' Tj ET');
  };
  // A glyph's own advance at the type size, per font and letter.
  const advances = new Map<string, Map<number, number>>();
  const advanceOf = (key: string, face: Face, family: Family, c: number) => {
    let m = advances.get(key);
    if (!m) advances.set(key, (m = new Map()));
    let w = m.get(c);
    if (w === undefined) {
      const t =
        family === 'courier' ? tablesOf(fonts[face]) : family === 'mono' ? tablesOf(fallback!.mono[face]) : family === 'plain' ? tablesOf(fallback!.mono.regular) : tablesOf(fallback!.wide);
      w = advanceAt(t, t.glyphs.get(c) ?? 0, family === 'wide' ? wideSize : size);
      m.set(c, w);
    }
    return w;
  };
  /**
   * A segment with letters from other faces, wide letters or marks: drawn in runs of one font
   * and one width, each starting on its own cell. A wide letter sits in the middle of its two
   * cells; a mark draws where the letter before it ends, over it.
   */
  const drawMixed = (sink: DrawSink, face: Face, text: string, x0: number, y: string, advance: number) => {
    const courier = tablesOf(fonts[face]).glyphs;
    let cells = 0;
    let run = '';
    let runKey = '';
    let runWidth = -1;
    let runGlyph = 0;
    let runCells = 0;
    const flush = () => {
      if (run === '') return;
      const table = tableOf(runKey);
      const offset = runWidth === 2 ? (2 * advance - runGlyph) / 2 : 0;
      const spacing = runWidth * advance - runGlyph;
      textObject(sink, runKey, table, run, x0 + runCells * advance + offset, y, spacing);
      run = '';
    };
    for (const ch of text) {
      const c = ch.codePointAt(0)!;
      if (unprinted(c)) continue;
      const width = codePointCells(c);
      const family: Family = courier.has(c) || c < 0x80 ? 'courier' : (pick[face].get(c) ?? 'courier');
      const key = family === 'courier' ? FONT_KEYS[face] : family === 'mono' ? MONO_KEYS[face] : family === 'plain' ? MONO_KEYS.regular : WIDE_KEY;
      const glyph = advanceOf(key, face, family, c);
      // A mark stacks on what is drawn before it: a run of marks advances nothing.
      if (run === '' || key !== runKey || width !== runWidth || Math.abs(glyph - runGlyph) > 1e-6) {
        flush();
        runKey = key;
        runWidth = width;
        runGlyph = glyph;
        runCells = cells;
      }
      run += ch;
      cells += width;
    }
    flush();
  };
  const drawLine = (
    sink: DrawSink,
    text: string,
    runs: readonly StyleRun[] | undefined,
    base: { bold: boolean; italic: boolean },
    x0: number,
    baseline: number,
    advance: number,
    ordered = false,
  ) => {
    if (drawn && !ordered) drawn.at(-1)!.text += ` ${text}`;
    // Right-to-left letters are never Courier's: only a play with lacking letters has such a line.
    if (anyLacking && !ordered && needsOrdering(text)) {
      const seen = visualLine(text, runs, (form, bold, italic) => pick[faceOf(bold || base.bold, italic || base.italic)].has(form));
      drawLine(sink, seen.text, seen.runs, base, x0, baseline, advance, true);
      return;
    }
    const y = num(baseline);
    const plain = !anyCells || plainCells(text);
    if (plain && !anyLacking && (!runs || runs.length === 0)) {
      // A line in one style, each letter one cell, in Courier Prime: one text object.
      const face = faceOf(base.bold, base.italic);
      textObject(sink, FONT_KEYS[face], courierTables[face], text, x0, y, advance - mWidth[face]);
      return;
    }
    for (const seg of styleSegments(text, runs, base)) {
      const x = x0 + (plain ? seg.start : cellsOf(text, 0, seg.start)) * advance;
      const face = faceOf(seg.bold, seg.italic);
      if (plain && (!anyLacking || courierOnly(seg.text))) textObject(sink, FONT_KEYS[face], courierTables[face], seg.text, x, y, advance - mWidth[face]);
      else drawMixed(sink, face, seg.text, x, y, advance);
      if (seg.underline) {
        const uy = num(baseline - 1.5);
        bytes.push(`q 0.6 w ${num(x)} ${uy} m ${num(x + (plain ? seg.text.length : cellsOf(seg.text)) * advance)} ${uy} l S Q`);
      }
    }
  };
  const courierOnly = (text: string) => {
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c >= 0x80 && !common.has(c)) return false;
    }
    return true;
  };

  // Front paragraphs: one element per paragraph, whatever lines or sheets it spans.
  const sections = new Map<string, PdfElement>();
  const paragraphs = new Map<string, PdfElement>();
  let list: PdfElement | null = null;
  const frontElement = (kind: string, line: FrontMatterLine): PdfElement => {
    const id = `${kind}\u0000${line.paragraphId}`;
    let el = paragraphs.get(id);
    if (el) return el;
    let sect = sections.get(kind);
    if (!sect) sections.set(kind, (sect = tagged.element('Sect')));
    if (line.role === 'cast') {
      if (!list) list = tagged.element('L', sect);
      const li = tagged.element('LI', list);
      el = tagged.element('P', tagged.element('LBody', li));
    } else el = tagged.element(line.role === 'heading' ? 'H1' : 'P', sect);
    paragraphs.set(id, el);
    return el;
  };
  const drawFrontLine = (sink: DrawSink, kind: string, line: FrontMatterLine) => {
    if (line.text === '') return;
    const x0 = (margins.left + line.xIn) * 72;
    const baseline = paperH - margins.top * 72 - line.row * pitch - ascent;
    tagged.content(sink, frontElement(kind, line), () => drawLine(sink, line.text, line.runs, fontBase(line.fontStyle), x0, baseline, cell));
  };

  for (const sheet of sheets) {
    drawn?.push({ where: `the ${FRONT_SHEET_LABEL[sheet.kind].toLowerCase()}`, text: '' });
    const sink = newPage();
    for (const line of sheet.lines) drawFrontLine(sink, sheet.kind, line);
  }

  // The opening precedes the play in reading order.
  for (const page of layout.pages) for (const line of page.intro ?? []) if (line.text !== '') frontElement('opening', line);

  const { elements, leadingCue } = readingOrder(tagged, layout.pages, pageTexts);

  const drawSlots = (sink: DrawSink, hf: HeaderText, baseline: number) => {
    tagged.artifact(sink, () => {
      for (const slot of ['left', 'center', 'right'] as const) {
        const text = hf[slot];
        if (!text) continue;
        const w = cellsOf(text) * cell;
        const x = margins.left * 72 + (slot === 'left' ? 0 : slot === 'center' ? (blockW - w) / 2 : blockW - w);
        drawLine(sink, text, undefined, { bold: false, italic: false }, x, baseline, cell);
      }
    });
  };

  // Each element type's cell and face, worked out once.
  const styles = new Map<string, { advance: number; base: { bold: boolean; italic: boolean } }>();
  const styleOf = (type: LayoutPage['lines'][number]['type']) => {
    let style = styles.get(type);
    if (!style) {
      const el = spec.elements[type];
      styles.set(type, (style = { advance: cell + el.letterSpacing * size, base: fontBase(el.fontStyle) }));
    }
    return style;
  };
  layout.pages.forEach((page, pageIndex) => {
    drawn?.push({ where: `page ${page.pageNumber}`, text: '' });
    const sink = newPage();
    if (page.header) drawSlots(sink, page.header, paperH - spec.header.position * 72 - ascent);
    if (page.footer) drawSlots(sink, page.footer, spec.footer.position * 72 + descent);
    for (const line of page.intro ?? []) drawFrontLine(sink, 'opening', line);
    // The lines a paragraph has in a row on a page are one piece of its marked content.
    const lines = page.lines;
    const texts = pageTexts[pageIndex]!;
    const owners: (PdfElement | null)[] = [];
    for (let i = 0; i < lines.length; i++) {
      const line = lines[i]!;
      owners.push(line.kind === 'contd' ? (pageIndex === 0 && i === leadingCue?.line ? leadingCue.element : null) : (elements[page.base + line.fromBase] ?? null));
    }
    for (let i = 0; i < lines.length; ) {
      if (texts[i] === '') {
        i++;
        continue;
      }
      const owner = owners[i]!;
      let end = i + 1;
      while (end < lines.length && (texts[end] === '' || owners[end] === owner)) end++;
      const from = i;
      const draw = () => {
        for (let k = from; k < end; k++) {
          const text = texts[k]!;
          if (text === '') continue;
          const line = lines[k]!;
          const style = styleOf(line.type);
          const x0 = (margins.left + line.xIn) * 72;
          const baseline = paperH - margins.top * 72 - line.row * pitch - ascent;
          drawLine(sink, text, line.runs, style.base, x0, baseline, style.advance);
        }
      };
      if (owner) tagged.content(sink, owner, draw);
      else tagged.artifact(sink, draw);
      i = end;
    }
  });

  closePage();
  let kidList = '';
  for (const kid of kids) kidList += `${kid} 0 R `;
  file.set(treeRef, `<<\n/Type /Pages\n/Kids [ ${kidList}]\n/Count ${pageCount}\n>>`);
  tagged.finish();
  for (const face of [...FACES.map((f) => embedded[f]), ...fallbackFonts.values()]) await face.write();
  // Set, if at all, by a face embedded above.
  const viaLibrary = libraryFaces as Promise<LibraryWriter> | null;
  if (viaLibrary) (await viaLibrary).finish();
  const written = file.save(`/Root ${catalogRef} 0 R\n/Info ${infoRef} 0 R`);
  if (drawn) {
    const places = placesNaming(written, 'pdf', input.withhold!, drawn);
    if (places.length) throw new Error(stillNamesMessage(places));
  }
  return written;
}

const HEADINGS: Record<string, string> = { act: 'H1', scene: 'H2', sceneHeading: 'H3' };
const IN_SPEECH = new Set(['character', 'dialogue', 'parenthetical', 'lyric']);

function tagOf(type: string): string {
  if (HEADINGS[type]) return HEADINGS[type]!;
  if (type === 'character') return 'Speaker';
  if (type === 'dialogue' || type === 'lyric') return 'Dialogue';
  if (type === 'action' || type === 'parenthetical') return 'StageDirection';
  return 'P';
}

/** The body's structure, in source order: acts, scenes and headings open sections, cues open speeches. */
function readingOrder(
  tagged: TaggedPdf,
  pages: readonly LayoutPage[],
  pageTexts: readonly (readonly string[])[],
): { elements: (PdfElement | undefined)[]; leadingCue: { line: number; element: PdfElement } | null } {
  const part = tagged.element('Part');
  // Block indices are dense: arrays by index, walked in order, stand for a sorted map.
  const owners: (string | undefined)[] = [];
  pages.forEach((page, p) => {
    const texts = pageTexts[p]!;
    page.lines.forEach((line, i) => {
      if (texts[i] === '' || line.kind !== 'text') return;
      const index = page.base + line.fromBase;
      if (owners[index] === undefined) owners[index] = line.type;
    });
  });
  const elements: (PdfElement | undefined)[] = [];
  let section = part;
  let speech: PdfElement | null = null;
  for (let index = 0; index < owners.length; index++) {
    const type = owners[index];
    if (type === undefined) continue;
    if (HEADINGS[type]) {
      section = tagged.element('Sect', part);
      speech = null;
    } else if (type === 'character') speech = tagged.element('Speech', section);
    else if (!IN_SPEECH.has(type)) speech = null;
    elements[index] = tagged.element(tagOf(type), speech ?? section);
  }
  let leadingCue: { line: number; element: PdfElement } | null = null;
  const first = pages[0];
  const at = first ? pageTexts[0]!.findIndex((t) => t !== '') : -1;
  if (first && at >= 0 && first.lines[at]!.kind === 'contd') {
    const element = tagged.element('Speaker', part);
    tagged.moveFirst(element, part);
    leadingCue = { line: at, element };
  }
  return { elements, leadingCue };
}
