// The play's PDF: the layout engine's pages drawn one to one, in Courier Prime
// on the engine's character grid, with a logical structure for readers. No
// layout decision is taken here: rows, breaks and columns are the engine's.
import fontkit from '@pdf-lib/fontkit';
import { PDFDocument, PDFName, PDFNumber, type PDFFont } from 'pdf-lib';
import type { Doc, FrontMatter } from '../fountain/document';
import { charAdvanceIn, pageSizeIn, textBlockWidthIn } from '../format/geometry';
import type { FormatSpec } from '../format/types';
import { paginateFrontMatter, type FrontMatterLine, type FrontMatterPage } from '../layout/front-matter';
import { paginateDoc, type HeaderText, type LayoutMeta, type LayoutPage, type LayoutResult } from '../layout/paginate';
import type { StyleRun } from '../layout/prepare';
import { fontBase, selectFrontMatter, selectPages, styleSegments, type FrontSheet } from './plan';
import { ContentBytes } from './content';
import { zlibFast } from './deflate';
import { RawPdfObject, RawPdfStream } from './raw';
import { TaggedPdf, type PageSink, type PdfElement, type WrittenPage } from './tagged';

/** A page being drawn, with the text state its stream has set so far. */
interface DrawSink extends PageSink {
  page: WrittenPage;
  ops: ContentBytes;
  keys: Map<Face, string>;
  face: Face | null;
  spacing: number;
}

export interface PdfFontBytes {
  regular: Uint8Array;
  bold: Uint8Array;
  italic: Uint8Array;
  boldItalic: Uint8Array;
}

export interface ScriptPdfArgs {
  doc: Doc;
  spec: FormatSpec;
  meta: LayoutMeta;
  frontMatter?: FrontMatter | null;
  frontSheets?: FrontSheet[] | null;
  language?: string;
  pages?: number[] | null;
}

export interface RenderPdfInput {
  layout: LayoutResult;
  spec: FormatSpec;
  meta: LayoutMeta;
  frontMatter?: FrontMatter | null;
  frontSheets?: FrontSheet[] | null;
  language?: string;
  fonts: PdfFontBytes;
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

export async function renderScriptPdf(args: ScriptPdfArgs, fonts: PdfFontBytes | (() => Promise<PdfFontBytes>)): Promise<Uint8Array> {
  const { layout, meta, frontMatter } = layoutForPdf(args);
  const faces = typeof fonts === 'function' ? await fonts() : fonts;
  return renderPdf({ layout, spec: args.spec, meta, frontMatter, frontSheets: args.frontSheets, language: args.language, fonts: faces });
}

// Reading a face's tables and readying its shaping cost more than drawing a long play: a face's
// bytes are read once. Each export makes its own subset of the face that was read.
const parsedFaces = new WeakMap<Uint8Array, ReturnType<typeof fontkit.create>>();
const cachedFontkit: typeof fontkit = {
  ...fontkit,
  create(bytes: Uint8Array, postscriptName?: string) {
    if (postscriptName !== undefined) return fontkit.create(bytes, postscriptName);
    let face = parsedFaces.get(bytes);
    if (!face) parsedFaces.set(bytes, (face = fontkit.create(bytes)));
    return face;
  },
};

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

  const pdf = await PDFDocument.create();
  pdf.registerFontkit(cachedFontkit);
  const embedded = {} as Record<Face, PDFFont>;
  for (const face of ['regular', 'bold', 'italic', 'boldItalic'] as const) {
    // A subset tag before the name says the file carries only the glyphs it uses.
    embedded[face] = await pdf.embedFont(fonts[face], { subset: true, customName: `${SUBSET_TAGS[face]}+${PS_NAMES[face]}` });
  }
  pdf.setTitle(meta.title ?? 'Untitled', { showInWindowTitleBar: true });
  pdf.setLanguage(language);
  if (meta.author) pdf.setAuthor(meta.author);
  pdf.setCreator('Vorlandine');

  const tagged = new TaggedPdf(pdf);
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
  const mWidth = {} as Record<Face, number>;
  for (const face of Object.keys(embedded) as Face[]) mWidth[face] = embedded[face].widthOfTextAtSize('M', size);

  // Pages are drawn one after another: each page's stream is packed, and its dictionary written,
  // as the next one opens. The writer's own pages cost many objects each; these are text.
  const ctx = pdf.context;
  const pageTree = pdf.catalog.Pages();
  const kids = pageTree.Kids();
  const treeRef = ctx.getObjectRef(pageTree)!;
  const box = `/MediaBox[0 0 ${n(paperW)} ${n(paperH)}]`;
  const faceRefs = {} as Record<Face, string>;
  for (const face of FACES) faceRefs[face] = `${embedded[face].ref.objectNumber} 0 R`;
  const bytes = new ContentBytes();
  let current: DrawSink | null = null;
  let pageCount = 0;
  const closePage = () => {
    if (!current) return;
    const sink = current;
    const data = zlibFast(bytes.take());
    const contents = ctx.register(new RawPdfStream(`<</Length ${data.length}/Filter/FlateDecode>>`, data));
    let fonts = '';
    for (const [face, key] of sink.keys) fonts += `${key} ${faceRefs[face]}`;
    const marked = sink.page.structParents !== undefined ? `/StructParents ${sink.page.structParents}/Tabs/S` : '';
    ctx.assign(
      sink.page.ref,
      RawPdfObject.of(`<</Type/Page/Parent ${treeRef.objectNumber} 0 R${box}/Resources<</Font<<${fonts}>>>>/Contents ${contents.objectNumber} 0 R${marked}>>`),
    );
    current = null;
  };
  const newPage = (): DrawSink => {
    closePage();
    const page: WrittenPage = { ref: ctx.nextRef() };
    kids.push(page.ref);
    pageCount++;
    current = { page, ops: bytes, keys: new Map(), face: null, spacing: NaN };
    return current;
  };
  const fontKey = (sink: DrawSink, face: Face) => {
    let key = sink.keys.get(face);
    if (!key) sink.keys.set(face, (key = FONT_KEYS[face]));
    return key;
  };

  // Each character's glyph on its own, once per face: the grid is one cell a
  // character, so nothing is shaped across characters, and shaping every line
  // anew would cost more than all the rest of the drawing.
  // Codes below 256 in a table a face, the rest in a map: nearly every character of a play is one of the first.
  const low = {} as Record<Face, Int32Array>;
  const high = {} as Record<Face, Map<number, number>>;
  for (const face of FACES) {
    low[face] = new Int32Array(256).fill(-1);
    high[face] = new Map();
  }
  const glyphOf = (face: Face, c: number): number => {
    let code = c < 256 ? low[face][c]! : (high[face].get(c) ?? -1);
    if (code < 0) {
      // Two bytes a glyph, written as they are: half the size of hex.
      code = parseInt(embedded[face].encodeText(String.fromCodePoint(c)).toString().slice(1, 5), 16);
      if (c < 256) low[face][c] = code;
      else high[face].set(c, code);
    }
    return code;
  };
  const writeText = (face: Face, text: string) => {
    bytes.byte(0x28);
    for (let i = 0; i < text.length; i++) {
      let c = text.charCodeAt(i);
      // A character beyond the first plane is one glyph of two units.
      if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.length) c = text.codePointAt(i++)!;
      bytes.glyph(glyphOf(face, c));
    }
    bytes.byte(0x29);
  };
  // The same places come back on every page.
  const numbers = new Map<number, string>();
  const num = (x: number) => {
    let t = numbers.get(x);
    if (t === undefined) numbers.set(x, (t = n(x)));
    return t;
  };

  const fontSize = n(size);
  const drawLine = (
    sink: DrawSink,
    text: string,
    runs: readonly StyleRun[] | undefined,
    base: { bold: boolean; italic: boolean },
    x0: number,
    baseline: number,
    advance: number,
  ) => {
    const y = num(baseline);
    for (const seg of styleSegments(text, runs, base)) {
      const x = x0 + seg.start * advance;
      const face = faceOf(seg.bold, seg.italic);
      bytes.line().raw('BT');
      // The font and the spacing are kept from one text object to the next: set only where they change.
      if (sink.face !== face) {
        bytes.raw(` ${fontKey(sink, face)} ${fontSize} Tf`);
        sink.face = face;
        sink.spacing = NaN;
      }
      const spacing = advance - mWidth[face];
      if (sink.spacing !== spacing) {
        bytes.raw(` ${num(spacing)} Tc`);
        sink.spacing = spacing;
      }
      bytes.raw(' 1 0 0 1 ').raw(num(x)).byte(0x20).raw(y).raw(' Tm ');
      writeText(face, seg.text);
      bytes.raw(' Tj ET');
      if (seg.underline) {
        const uy = num(baseline - 1.5);
        bytes.push(`q 0.6 w ${num(x)} ${uy} m ${num(x + seg.text.length * advance)} ${uy} l S Q`);
      }
    }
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

  const frontMatter = input.frontMatter !== undefined ? input.frontMatter : (meta.frontMatter ?? null);
  const sheets: FrontMatterPage[] = selectFrontMatter(paginateFrontMatter(frontMatter, spec), input.frontSheets);
  for (const sheet of sheets) {
    const sink = newPage();
    for (const line of sheet.lines) drawFrontLine(sink, sheet.kind, line);
  }

  // The opening precedes the play in reading order.
  for (const page of layout.pages) for (const line of page.intro ?? []) if (line.text !== '') frontElement('opening', line);

  const { elements, leadingCue } = readingOrder(tagged, layout.pages);

  const drawSlots = (sink: DrawSink, hf: HeaderText, baseline: number) => {
    tagged.artifact(sink, () => {
      for (const slot of ['left', 'center', 'right'] as const) {
        const text = hf[slot];
        if (!text) continue;
        const w = text.length * cell;
        const x = margins.left * 72 + (slot === 'left' ? 0 : slot === 'center' ? (blockW - w) / 2 : blockW - w);
        drawLine(sink, text, undefined, { bold: false, italic: false }, x, baseline, cell);
      }
    });
  };

  layout.pages.forEach((page, pageIndex) => {
    const sink = newPage();
    if (page.header) drawSlots(sink, page.header, paperH - spec.header.position * 72 - ascent);
    if (page.footer) drawSlots(sink, page.footer, spec.footer.position * 72 + descent);
    for (const line of page.intro ?? []) drawFrontLine(sink, 'opening', line);
    page.lines.forEach((line, lineIndex) => {
      if (line.text === '') return;
      const el = spec.elements[line.type];
      const advance = cell + el.letterSpacing * size;
      const x0 = (margins.left + line.xIn) * 72;
      const baseline = paperH - margins.top * 72 - line.row * pitch - ascent;
      const draw = () => drawLine(sink, line.text, line.runs, fontBase(el.fontStyle), x0, baseline, advance);
      const owner = line.kind === 'contd' ? (pageIndex === 0 && lineIndex === leadingCue?.line ? leadingCue.element : null) : elements[page.base + line.fromBase];
      if (owner) tagged.content(sink, owner, draw);
      else tagged.artifact(sink, draw);
    });
  });

  closePage();
  pageTree.set(PDFName.of('Count'), PDFNumber.of(pageCount));
  tagged.finish();
  return pdf.save({ useObjectStreams: false, objectsPerTick: Infinity, addDefaultPage: false });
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
): { elements: (PdfElement | undefined)[]; leadingCue: { line: number; element: PdfElement } | null } {
  const part = tagged.element('Part');
  // Block indices are dense: arrays by index, walked in order, stand for a sorted map.
  const owners: (string | undefined)[] = [];
  for (const page of pages) {
    for (const line of page.lines) {
      const index = page.base + line.fromBase;
      if (line.kind === 'text' && line.text !== '' && owners[index] === undefined) owners[index] = line.type;
    }
  }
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
  const at = first ? first.lines.findIndex((l) => l.text !== '') : -1;
  if (first && at >= 0 && first.lines[at]!.kind === 'contd') {
    const element = tagged.element('Speaker', part);
    tagged.moveFirst(element, part);
    leadingCue = { line: at, element };
  }
  return { elements, leadingCue };
}
