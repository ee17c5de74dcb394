// The document as WordprocessingML in its zip package. Readers of this format
// are strict about the order of a property element's children, so every
// element is written with its children in schema order. Act and scene headers
// are a section per heading; header and footer parts that say the same thing
// are written once and shared.
import { pageSizeIn, linePitchIn, textBlockWidthIn } from '../format/geometry';
import { dualColumns, furniturePositions, SLOTS, type Furniture, type ParagraphStyle, type StyleKey, type WpDocument, type WpInline, type WpParagraph, type WpSection } from './model';
import { esc, familyNames, TextParts, XML_DECLARATION, zipEntries, type FontFaces, type Gzip, type ZipEntry } from './package';

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PKG_REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const CT = 'http://schemas.openxmlformats.org/package/2006/content-types';
const WORD_COMPAT = 'http://schemas.microsoft.com/office/word';

// Fixed keys, so the same play makes the same bytes.
const FONT_KEYS = [
  '{5A3C9E71-2B4D-4F80-9C1E-7D2A6B3F0E11}',
  '{8E1F4A22-6C3B-4D95-A7E0-1B9C5D7F2A33}',
  '{C2D7B853-9E4A-4B16-8F3D-6A0E1C4B7D55}',
  '{F4B0E6A9-1D8C-4E27-B5A3-9C6F2E8D0B77}',
] as const;
const EMBED = ['w:embedRegular', 'w:embedBold', 'w:embedItalic', 'w:embedBoldItalic'] as const;

const twips = (inches: number) => Math.round(inches * 1440);

export function styleId(name: string): string {
  return name.replace(/[^A-Za-z0-9]/g, '');
}

export function obfuscateFont(font: Uint8Array, key: string): Uint8Array {
  const hex = key.replace(/[{}-]/g, '');
  if (!/^[0-9A-Fa-f]{32}$/.test(hex)) throw new Error(`not a font key: ${key}`);
  const bytes: number[] = [];
  for (let i = 0; i < 16; i++) bytes.push(parseInt(hex.slice(i * 2, i * 2 + 2), 16));
  bytes.reverse();
  const out = font.slice();
  for (let i = 0; i < Math.min(32, out.length); i++) out[i]! ^= bytes[i % 16]!;
  return out;
}

// Each face's obfuscated copy, made once: the same bytes let the package keep their deflated form.
const obfuscated = new WeakMap<Uint8Array, Map<string, Uint8Array>>();
function obfuscatedFace(font: Uint8Array, key: string): Uint8Array {
  let byKey = obfuscated.get(font);
  if (!byKey) obfuscated.set(font, (byKey = new Map()));
  let out = byKey.get(key);
  if (!out) byKey.set(key, (out = obfuscateFont(font, key)));
  return out;
}

const REL_TYPE = (kind: string) => `${R}/${kind}`;

function relationships(rels: readonly [string, string, string][]): string {
  return `${XML_DECLARATION}<Relationships xmlns="${PKG_REL}">${rels
    .map(([id, type, target]) => `<Relationship Id="${id}" Type="${type}" Target="${esc(target)}"/>`)
    .join('')}</Relationships>`;
}

function langAttrs(tag: string): string {
  const primary = tag.split('-')[0]!.toLowerCase();
  let out = ` w:val="${esc(tag)}"`;
  if (['zh', 'ja', 'ko'].includes(primary)) out += ` w:eastAsia="${esc(tag)}"`;
  if (['ar', 'he', 'fa', 'ur', 'yi'].includes(primary)) out += ` w:bidi="${esc(tag)}"`;
  return out;
}

function runText(inline: WpInline): string {
  if (inline.kind === 'break') return '<w:r><w:br/></w:r>';
  if (inline.kind === 'tab') return '<w:r><w:tab/></w:r>';
  let rPr = '';
  if (inline.bold) rPr += '<w:b/><w:bCs/>';
  if (inline.italic) rPr += '<w:i/><w:iCs/>';
  if (inline.underline) rPr += '<w:u w:val="single"/>';
  return `<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}<w:t xml:space="preserve">${esc(inline.text)}</w:t></w:r>`;
}

interface Parts {
  entries: ZipEntry[];
  rels: [string, string, string][];
  overrides: string[];
  byXml: Map<string, string>;
  headers: number;
  footers: number;
}

export function writeDocx(doc: WpDocument, fonts: FontFaces, gzip?: Gzip): Promise<Uint8Array> {
  const { spec } = doc;
  const pitch = Math.round(linePitchIn(spec) * 1440);
  const block = twips(textBlockWidthIn(spec));
  const styles = new Map<StyleKey, ParagraphStyle>(doc.styles.map((s) => [s.key, s]));
  const ids = new Map<StyleKey, string>();
  const idOf = (key: StyleKey) => {
    let id = ids.get(key);
    if (id === undefined) ids.set(key, (id = styleId(styles.get(key)?.name ?? key)));
    return id;
  };
  const { primary, fallback } = familyNames(spec);
  const paper = pageSizeIn(spec);
  const m = spec.page.margins;
  const furniture = furniturePositions(spec);
  const cols = dualColumns(spec);
  const parts: Parts = { entries: [], rels: [], overrides: [], byXml: new Map(), headers: 0, footers: 0 };

  const hasHeaders = doc.sections.some((s) => s.header);
  const hasFooters = doc.sections.some((s) => s.footer);

  const furnitureXml = (kind: 'header' | 'footer', f: Furniture | null): string => {
    const root = kind === 'header' ? 'w:hdr' : 'w:ftr';
    let body = '';
    if (f) {
      const prints = SLOTS.map((s) => f[s].length > 1 || f[s].some((p) => p !== ''));
      const lastSlot = prints.lastIndexOf(true);
      SLOTS.forEach((slot, i) => {
        if (i > lastSlot) return;
        if (i > 0) body += '<w:r><w:tab/></w:r>';
        f[slot].forEach((piece, k) => {
          if (k > 0) body += '<w:fldSimple w:instr=" PAGE "><w:r><w:t>1</w:t></w:r></w:fldSimple>';
          if (piece !== '') body += `<w:r><w:t xml:space="preserve">${esc(piece)}</w:t></w:r>`;
        });
      });
    }
    return `${XML_DECLARATION}<${root} xmlns:w="${W}" xmlns:r="${R}"><w:p><w:pPr><w:pStyle w:val="${idOf(kind)}"/></w:pPr>${body}</w:p></${root}>`;
  };
  const partFor = (kind: 'header' | 'footer', f: Furniture | null): string => {
    const xml = furnitureXml(kind, f);
    const known = parts.byXml.get(xml);
    if (known) return known;
    const n = kind === 'header' ? ++parts.headers : ++parts.footers;
    const file = `${kind}${n}.xml`;
    const id = `rId${kind === 'header' ? 'hdr' : 'ftr'}${n}`;
    parts.entries.push({ path: `word/${file}`, data: xml });
    parts.rels.push([id, REL_TYPE(kind), file]);
    parts.overrides.push(
      `<Override PartName="/word/${file}" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.${kind}+xml"/>`,
    );
    parts.byXml.set(xml, id);
    return id;
  };

  const sectPr = (s: WpSection): string => {
    let out = '<w:sectPr>';
    const bare = s.bareFirstPage && (s.bareFirstPage.header || s.bareFirstPage.footer);
    if (s.kind === 'script') {
      for (const kind of ['header', 'footer'] as const) {
        if (kind === 'header' ? !hasHeaders : !hasFooters) continue;
        const f = s[kind];
        const tag = kind === 'header' ? 'w:headerReference' : 'w:footerReference';
        out += `<${tag} w:type="default" r:id="${partFor(kind, f)}"/>`;
        if (bare) out += `<${tag} w:type="first" r:id="${partFor(kind, s.bareFirstPage![kind] ? null : f)}"/>`;
      }
    }
    if (s.begins !== 'document') out += `<w:type w:val="${s.begins === 'page' ? 'nextPage' : 'continuous'}"/>`;
    out += `<w:pgSz w:w="${twips(paper.widthIn)}" w:h="${twips(paper.heightIn)}"/>`;
    out += `<w:pgMar w:top="${twips(m.top)}" w:right="${twips(m.right)}" w:bottom="${twips(m.bottom)}" w:left="${twips(m.left)}" w:header="${twips(furniture.headerIn)}" w:footer="${twips(furniture.footerIn)}" w:gutter="0"/>`;
    if (s.firstPageNumber !== undefined) out += `<w:pgNumType w:start="${s.firstPageNumber}"/>`;
    if (bare) out += '<w:titlePg/>';
    return `${out}</w:sectPr>`;
  };

  const paragraph = (p: WpParagraph, owed: number, close: string): string => {
    const style = styles.get(p.style);
    let pPr = `<w:pStyle w:val="${idOf(p.style)}"/>`;
    if (p.inCell) pPr += '<w:keepNext w:val="0"/>';
    if (p.pageBreakBefore === true) pPr += '<w:pageBreakBefore/>';
    else if (p.pageBreakBefore === false) pPr += '<w:pageBreakBefore w:val="0"/>';
    if (p.spaceBeforeRows !== undefined || owed > 0) {
      const rowsBefore = p.spaceBeforeRows ?? style?.spaceBeforeRows ?? 0;
      pPr += `<w:spacing w:before="${Math.max(0, Math.round(rowsBefore * pitch) - owed)}"/>`;
    }
    if (p.inCell) pPr += '<w:ind w:left="0" w:right="0"/>';
    if (p.align) pPr += `<w:jc w:val="${p.align}"/>`;
    pPr += close;
    const inlines = p.inlines;
    // Most paragraphs are one run.
    const runs = inlines.length === 1 ? runText(inlines[0]!) : inlines.map(runText).join('');
    return `<w:p><w:pPr>${pPr}</w:pPr>${runs}</w:p>`;
  };
  const hairline = (close: string) =>
    `<w:p><w:pPr><w:spacing w:before="0" w:line="20" w:lineRule="exact"/><w:rPr><w:sz w:val="2"/></w:rPr>${close}</w:pPr></w:p>`;

  const left = twips(cols.leftWidthIn + cols.gutterIn);
  const right = twips(cols.rightWidthIn);
  const gutter = twips(cols.gutterIn);
  const cell = (paras: WpParagraph[], width: number, isLeft: boolean, breakFirst: boolean) => {
    let out = `<w:tc><w:tcPr><w:tcW w:w="${width}" w:type="dxa"/>`;
    if (isLeft && gutter !== 0) out += `<w:tcMar><w:right w:w="${gutter}" w:type="dxa"/></w:tcMar>`;
    out += '</w:tcPr>';
    if (paras.length === 0) out += '<w:p/>';
    paras.forEach((p, i) => {
      out += paragraph(i === 0 && breakFirst ? { ...p, pageBreakBefore: true } : p, 0, '');
    });
    return `${out}</w:tc>`;
  };

  const body = new TextParts(`${XML_DECLARATION}<w:document xmlns:w="${W}" xmlns:r="${R}"><w:body>`);
  // Twips of a hairline just above, given back by the paragraph after it.
  let owed = 0;
  doc.sections.forEach((s, si) => {
    const last = si === doc.sections.length - 1;
    const props = sectPr(s);
    s.items.forEach((item, ii) => {
      const lastItem = ii === s.items.length - 1;
      if (item.kind === 'dual') {
        const breakLeft = !!item.pageBreakBefore && item.left.length > 0;
        const breakRight = !!item.pageBreakBefore && item.left.length === 0;
        body.add(
          '<w:tbl><w:tblPr>' +
            `<w:tblW w:w="${left + right}" w:type="dxa"/>` +
            `<w:tblInd w:w="${twips(cols.leftIn)}" w:type="dxa"/>` +
            '<w:tblLayout w:type="fixed"/>' +
            '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="0" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="0" w:type="dxa"/></w:tblCellMar>' +
            '<w:tblLook w:val="0000" w:firstRow="0" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="1" w:noVBand="1"/>' +
            `</w:tblPr><w:tblGrid><w:gridCol w:w="${left}"/><w:gridCol w:w="${right}"/></w:tblGrid>` +
            `<w:tr><w:trPr><w:cantSplit/></w:trPr>${cell(item.left, left, true, breakLeft)}${cell(item.right, right, false, breakRight)}</w:tr></w:tbl>`,
        );
        owed = 0;
        if (lastItem) {
          body.add(hairline(last ? '' : props));
          owed = 20;
        }
        return;
      }
      body.add(paragraph(item, owed, lastItem && !last ? props : ''));
      owed = 0;
    });
    if (s.items.length === 0 && !last) {
      body.add(hairline(props));
      owed = 20;
    }
    if (last) body.add(props);
  });

  const documentXml = body.end('</w:body></w:document>');

  const styleXml = (s: ParagraphStyle) => {
    const id = styleId(s.name);
    const next = styles.has(s.next) ? idOf(s.next) : id;
    const custom = s.furniture || s.key === 'title' ? '' : ' w:customStyle="1"';
    let pPr = '';
    if (s.keepWithNext) pPr += '<w:keepNext/>';
    if (s.keepTogether) pPr += '<w:keepLines/>';
    if (s.pageBreakBefore) pPr += '<w:pageBreakBefore/>';
    pPr += s.orphans >= 2 || s.widows >= 2 ? '<w:widowControl/>' : '<w:widowControl w:val="0"/>';
    if (s.furniture) pPr += `<w:tabs><w:tab w:val="center" w:pos="${Math.round(block / 2)}"/><w:tab w:val="right" w:pos="${block}"/></w:tabs>`;
    const line = s.furniture ? Math.round(spec.type.size * 20) : pitch;
    pPr += `<w:spacing w:before="${Math.round(s.spaceBeforeRows * pitch)}" w:after="0" w:line="${line}" w:lineRule="exact"/>`;
    pPr += `<w:ind w:left="${twips(s.leftIn)}" w:right="${twips(s.rightIn)}"/>`;
    pPr += `<w:jc w:val="${s.align}"/>`;
    if (s.outlineLevel !== null) pPr += `<w:outlineLvl w:val="${s.outlineLevel - 1}"/>`;
    let rPr = '';
    if (s.bold) rPr += '<w:b/><w:bCs/>';
    if (s.italic) rPr += '<w:i/><w:iCs/>';
    if (s.caps) rPr += '<w:caps/>';
    if (s.trackingPt !== 0) rPr += `<w:spacing w:val="${Math.round(s.trackingPt * 20)}"/>`;
    if (s.underline) rPr += '<w:u w:val="single"/>';
    return `<w:style w:type="paragraph"${custom} w:styleId="${id}"><w:name w:val="${esc(s.name)}"/><w:basedOn w:val="Normal"/><w:next w:val="${next}"/><w:qFormat/><w:pPr>${pPr}</w:pPr><w:rPr>${rPr}</w:rPr></w:style>`;
  };
  const fam = esc(primary);
  const stylesXml =
    `${XML_DECLARATION}<w:styles xmlns:w="${W}" xmlns:r="${R}">` +
    `<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="${fam}" w:hAnsi="${fam}" w:eastAsia="${fam}" w:cs="${fam}"/>` +
    `<w:sz w:val="${Math.round(spec.type.size * 2)}"/><w:szCs w:val="${Math.round(spec.type.size * 2)}"/><w:lang${langAttrs(doc.language)}/></w:rPr></w:rPrDefault>` +
    `<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="${pitch}" w:lineRule="exact"/></w:pPr></w:pPrDefault></w:docDefaults>` +
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
    doc.styles.map(styleXml).join('') +
    '</w:styles>';

  const settingsXml =
    `${XML_DECLARATION}<w:settings xmlns:w="${W}" xmlns:r="${R}"><w:embedTrueTypeFonts/><w:defaultTabStop w:val="720"/>` +
    `<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="${WORD_COMPAT}" w:val="15"/></w:compat></w:settings>`;

  const fontTableXml =
    `${XML_DECLARATION}<w:fonts xmlns:w="${W}" xmlns:r="${R}">` +
    `<w:font w:name="${fam}"><w:altName w:val="${esc(fallback)}"/><w:family w:val="modern"/><w:pitch w:val="fixed"/>` +
    EMBED.map((tag, i) => `<${tag} r:id="rIdFont${i + 1}" w:fontKey="${FONT_KEYS[i]}"/>`).join('') +
    `</w:font><w:font w:name="${esc(fallback)}"><w:family w:val="modern"/><w:pitch w:val="fixed"/></w:font></w:fonts>`;

  const core =
    `${XML_DECLARATION}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">` +
    `<dc:title>${esc(doc.title)}</dc:title>${doc.author ? `<dc:creator>${esc(doc.author)}</dc:creator>` : ''}<dc:language>${esc(doc.language)}</dc:language></cp:coreProperties>`;
  const app = `${XML_DECLARATION}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Vorlandine</Application></Properties>`;

  const MAIN = 'application/vnd.openxmlformats-officedocument.wordprocessingml';
  const contentTypes =
    `${XML_DECLARATION}<Types xmlns="${CT}">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Default Extension="odttf" ContentType="application/vnd.openxmlformats-officedocument.obfuscatedFont"/>' +
    `<Override PartName="/word/document.xml" ContentType="${MAIN}.document.main+xml"/>` +
    `<Override PartName="/word/styles.xml" ContentType="${MAIN}.styles+xml"/>` +
    `<Override PartName="/word/settings.xml" ContentType="${MAIN}.settings+xml"/>` +
    `<Override PartName="/word/fontTable.xml" ContentType="${MAIN}.fontTable+xml"/>` +
    parts.overrides.join('') +
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>' +
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>' +
    '</Types>';

  const faces = [fonts.regular, fonts.bold, fonts.italic, fonts.boldItalic];
  return zipEntries([
    { path: '[Content_Types].xml', data: contentTypes },
    {
      path: '_rels/.rels',
      data: relationships([
        ['rIdDocument', REL_TYPE('officeDocument'), 'word/document.xml'],
        ['rIdCore', `${PKG_REL}/metadata/core-properties`, 'docProps/core.xml'],
        ['rIdApp', REL_TYPE('extended-properties'), 'docProps/app.xml'],
      ]),
    },
    { path: 'word/document.xml', data: documentXml },
    {
      path: 'word/_rels/document.xml.rels',
      data: relationships([
        ['rIdStyles', REL_TYPE('styles'), 'styles.xml'],
        ['rIdSettings', REL_TYPE('settings'), 'settings.xml'],
        ['rIdFonts', REL_TYPE('fontTable'), 'fontTable.xml'],
        ...parts.rels,
      ]),
    },
    { path: 'word/styles.xml', data: stylesXml },
    { path: 'word/settings.xml', data: settingsXml },
    { path: 'word/fontTable.xml', data: fontTableXml },
    {
      path: 'word/_rels/fontTable.xml.rels',
      data: relationships(faces.map((_, i) => [`rIdFont${i + 1}`, REL_TYPE('font'), `fonts/font${i + 1}.odttf`])),
    },
    ...faces.map((f, i) => ({ path: `word/fonts/font${i + 1}.odttf`, data: obfuscatedFace(f, FONT_KEYS[i]!) })),
    ...parts.entries,
    { path: 'docProps/core.xml', data: core },
    { path: 'docProps/app.xml', data: app },
  ], gzip);
}
