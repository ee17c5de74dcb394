// The document as OpenDocument text in its zip package. Headers belong to
// master pages, not to stretches of text, so the act and scene a header prints
// are string variables, set invisibly where each section begins and read in
// the header, where a reader evaluates them as each page begins.
import { linePitchIn, pageSizeIn, textBlockWidthIn } from '../format/geometry';
import { dualColumns, furniturePositions, SLOTS, type Furniture, type ParagraphStyle, type StyleKey, type WpDocument, type WpInline, type WpParagraph, type WpSection } from './model';
import { esc, familyNames, num, TextParts, XML_DECLARATION, zipEntries, type FontFaces, type Gzip } from './package';

const MEDIA = 'application/vnd.oasis.opendocument.text';
const NS =
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" ' +
  'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"';
const FACE_FILES = ['Fonts/CourierPrime-Regular.ttf', 'Fonts/CourierPrime-Bold.ttf', 'Fonts/CourierPrime-Italic.ttf', 'Fonts/CourierPrime-BoldItalic.ttf'];

export function styleName(display: string): string {
  return display.replace(/ /g, '_20_').replace(/[^A-Za-z0-9_.-]/g, '');
}

const inch = (x: number) => (x === 0 ? '0in' : `${num(x)}in`);
const pt = (x: number) => `${num(x)}pt`;

function languageAttrs(tag: string): string {
  let language = tag;
  let region: string | undefined;
  let script: string | undefined;
  try {
    const loc = new Intl.Locale(tag);
    language = loc.language;
    region = loc.region;
    script = loc.script;
  } catch {
    // The whole tag stands as the language.
  }
  let out = ` fo:language="${esc(language)}"`;
  if (region) out += ` fo:country="${esc(region)}"`;
  if (script) out += ` fo:script="${esc(script)}"`;
  out += ` style:rfc-language-tag="${esc(tag)}"`;
  if (['zh', 'ja', 'ko'].includes(language)) {
    out += ` style:language-asian="${esc(language)}"`;
    if (region) out += ` style:country-asian="${esc(region)}"`;
    out += ` style:rfc-language-tag-asian="${esc(tag)}"`;
  }
  if (['ar', 'he', 'fa', 'ur', 'yi'].includes(language)) {
    out += ` style:language-complex="${esc(language)}"`;
    if (region) out += ` style:country-complex="${esc(region)}"`;
    out += ` style:rfc-language-tag-complex="${esc(tag)}"`;
  }
  return out;
}

interface Marks {
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  caps?: boolean;
  trackingPt?: number;
}

function textProperties(m: Marks): string {
  let a = '';
  if (m.bold) a += ' fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold"';
  if (m.italic) a += ' fo:font-style="italic" style:font-style-asian="italic" style:font-style-complex="italic"';
  if (m.underline) a += ' style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"';
  if (m.caps) a += ' fo:text-transform="uppercase"';
  if (m.trackingPt) a += ` fo:letter-spacing="${pt(m.trackingPt)}"`;
  return a ? `<style:text-properties${a}/>` : '';
}

/** Literal text: blanks a reader would collapse or drop are counted into text:s. */
export function literal(text: string, atStart: boolean): string {
  // Single spaces between words are written as they stand.
  if (!text.includes('  ') && !(atStart && text.startsWith(' '))) return esc(text);
  let out = '';
  let i = 0;
  let start = atStart;
  while (i < text.length) {
    if (text[i] === ' ') {
      let j = i;
      while (j < text.length && text[j] === ' ') j++;
      const count = j - i;
      const keepFirst = !start;
      const counted = keepFirst ? count - 1 : count;
      if (keepFirst) out += ' ';
      if (counted > 0) out += counted === 1 ? '<text:s/>' : `<text:s text:c="${counted}"/>`;
      i = j;
    } else {
      let j = i;
      while (j < text.length && text[j] !== ' ') j++;
      out += esc(text.slice(i, j));
      i = j;
    }
    start = false;
  }
  return out;
}

export function writeOdt(doc: WpDocument, fonts: FontFaces, gzip?: Gzip): Promise<Uint8Array> {
  const { spec } = doc;
  const pitchPt = linePitchIn(spec) * 72;
  const blockIn = textBlockWidthIn(spec);
  const { primary, fallback } = familyNames(spec);
  const styles = new Map<StyleKey, ParagraphStyle>(doc.styles.map((s) => [s.key, s]));
  const names = new Map<StyleKey, string>();
  const nameOf = (key: StyleKey) => {
    let name = names.get(key);
    if (name === undefined) names.set(key, (name = styleName(styles.get(key)?.name ?? key)));
    return name;
  };
  const paper = pageSizeIn(spec);
  const m = spec.page.margins;
  const furniture = furniturePositions(spec);
  const cols = dualColumns(spec);
  const scripts = doc.sections.filter((s) => s.kind === 'script');
  const firstScript = scripts[0];
  const hasHeaders = scripts.some((s) => s.header);
  const hasFooters = scripts.some((s) => s.footer);
  const bare = firstScript?.bareFirstPage;
  const bareLeavesOff = !!bare && (bare.header || bare.footer);

  const fontDecls =
    '<office:font-face-decls>' +
    `<style:font-face style:name="${esc(primary)}" svg:font-family="'${esc(primary)}'" style:font-family-generic="modern" style:font-pitch="fixed"><svg:font-face-src>` +
    FACE_FILES.map((f) => `<svg:font-face-uri xlink:href="${f}" xlink:type="simple"><svg:font-face-format svg:string="truetype"/></svg:font-face-uri>`).join('') +
    '</svg:font-face-src></style:font-face>' +
    `<style:font-face style:name="${esc(fallback)}" svg:font-family="'${esc(fallback)}'" style:font-family-generic="modern" style:font-pitch="fixed"/>` +
    '</office:font-face-decls>';

  // Variables: one per stretch of text around the page fields of each slot.
  const templates = (kind: 'header' | 'footer') => SLOTS.map((slot) => ({ slot, template: spec[kind].content[slot] ?? '' }));
  const stretches: { name: string; kind: 'header' | 'footer'; slot: (typeof SLOTS)[number]; k: number }[] = [];
  if (doc.followsHeadings) {
    for (const kind of ['header', 'footer'] as const) {
      for (const { slot, template } of templates(kind)) {
        const count = (template.match(/\{page\}/g) ?? []).length + 1;
        for (let k = 0; k < count; k++) stretches.push({ name: `${kind === 'header' ? 'hdr' : 'ftr'}_${slot}_${k}`, kind, slot, k });
      }
    }
  }

  const furnitureLine = (kind: 'header' | 'footer', f: Furniture | null): string => {
    const tag = kind === 'header' ? 'hdr' : 'ftr';
    const prints = templates(kind).map(
      ({ slot, template }) => template.includes('{page}') || (f?.[slot] ?? []).some((p) => p !== '') || (doc.followsHeadings && template !== ''),
    );
    const lastSlot = prints.lastIndexOf(true);
    let body = '';
    SLOTS.forEach((slot, i) => {
      if (i > lastSlot) return;
      if (i > 0) body += '<text:tab/>';
      const pieces = f?.[slot] ?? [''];
      const count = doc.followsHeadings ? (spec[kind].content[slot] ?? '').split('{page}').length : pieces.length;
      for (let k = 0; k < count; k++) {
        if (k > 0) body += '<text:page-number text:select-page="current">1</text:page-number>';
        if (doc.followsHeadings) body += `<text:variable-get text:name="${tag}_${slot}_${k}" office:value-type="string"/>`;
        else body += literal(pieces[k] ?? '', k === 0 && i === 0);
      }
    });
    return `<text:p text:style-name="${nameOf(kind)}">${body}</text:p>`;
  };

  const variableSets = (s: WpSection): string =>
    stretches
      .map((v) => {
        const value = s[v.kind]?.[v.slot]?.[v.k] ?? '';
        return `<text:variable-set text:name="${v.name}" office:value-type="string" office:string-value="${esc(value)}" text:display="none"/>`;
      })
      .join('');

  // Automatic styles of the body, in order of first need.
  const automatic: string[] = [];
  const paraStyles = new Map<string, string>();
  const textStyles = new Map<string, string>();
  let duals = 0;

  const paraStyle = (parent: string, props: string, master: string | null): string => {
    const key = `${parent}\u0000${props}\u0000${master ?? ''}`;
    let name = paraStyles.get(key);
    if (!name) {
      name = `P${paraStyles.size + 1}`;
      paraStyles.set(key, name);
      automatic.push(
        `<style:style style:name="${name}" style:family="paragraph" style:parent-style-name="${parent}"${master ? ` style:master-page-name="${master}"` : ''}>` +
          (props ? `<style:paragraph-properties${props}/>` : '') +
          '</style:style>',
      );
    }
    return name;
  };
  const textStyle = (i: WpInline & { kind: 'text' }): string => {
    const key = `${+i.bold}${+i.italic}${+i.underline}`;
    let name = textStyles.get(key);
    if (!name) {
      name = `T${textStyles.size + 1}`;
      textStyles.set(key, name);
      automatic.push(`<style:style style:name="${name}" style:family="text">${textProperties(i)}</style:style>`);
    }
    return name;
  };

  interface Opening {
    master: string | null;
    pageNumber?: number;
    sets: string;
  }

  const inlinesXml = (inlines: readonly WpInline[]): string => {
    let out = '';
    let atStart = true;
    for (const i of inlines) {
      if (i.kind === 'break') {
        out += '<text:line-break/>';
        atStart = true;
      } else if (i.kind === 'tab') {
        out += '<text:tab/>';
        atStart = true;
      } else {
        const t = literal(i.text, atStart);
        atStart = i.text.endsWith(' ');
        if (i.bold || i.italic || i.underline) out += `<text:span text:style-name="${textStyle(i)}">${t}</text:span>`;
        else out += t;
      }
    }
    return out;
  };

  const paragraphXml = (p: WpParagraph, opening: Opening | null): string => {
    const parent = nameOf(p.style);
    let props = '';
    if (p.spaceBeforeRows !== undefined) props += ` fo:margin-top="${pt(p.spaceBeforeRows * pitchPt)}"`;
    if (p.pageBreakBefore !== undefined) props += ` fo:break-before="${p.pageBreakBefore ? 'page' : 'auto'}"`;
    if (p.align) props += ` fo:text-align="${p.align}"`;
    if (p.inCell) props += ' fo:margin-left="0in" fo:margin-right="0in" fo:keep-with-next="auto"';
    if (opening?.pageNumber !== undefined) props += ` style:page-number="${opening.pageNumber}"`;
    const master = opening?.master ?? null;
    const name = props || master ? paraStyle(parent, props, master) : parent;
    const level = p.style === 'act' ? 1 : p.style === 'scene' ? 2 : p.style === 'sceneHeading' ? 3 : 0;
    const content = (opening?.sets ?? '') + inlinesXml(p.inlines);
    return level
      ? `<text:h text:style-name="${name}" text:outline-level="${level}">${content}</text:h>`
      : `<text:p text:style-name="${name}">${content}</text:p>`;
  };

  const dualXml = (d: { left: WpParagraph[]; right: WpParagraph[]; pageBreakBefore?: boolean }, opening: Opening | null): string => {
    const n = ++duals;
    const name = `Dual${n}`;
    const leftW = cols.leftWidthIn + cols.gutterIn;
    let tableProps = ` style:width="${inch(leftW + cols.rightWidthIn)}" fo:margin-left="${inch(cols.leftIn)}" table:align="left"`;
    if (d.pageBreakBefore) tableProps += ' fo:break-before="page"';
    if (opening?.pageNumber !== undefined) tableProps += ` style:page-number="${opening.pageNumber}"`;
    automatic.push(
      `<style:style style:name="${name}" style:family="table"${opening?.master ? ` style:master-page-name="${opening.master}"` : ''}><style:table-properties${tableProps}/></style:style>`,
      `<style:style style:name="${name}.A" style:family="table-column"><style:table-column-properties style:column-width="${inch(leftW)}"/></style:style>`,
      `<style:style style:name="${name}.B" style:family="table-column"><style:table-column-properties style:column-width="${inch(cols.rightWidthIn)}"/></style:style>`,
      `<style:style style:name="${name}.1" style:family="table-row"><style:table-row-properties fo:keep-together="always"/></style:style>`,
      `<style:style style:name="${name}.A1" style:family="table-cell"><style:table-cell-properties fo:padding="0in" fo:padding-right="${inch(cols.gutterIn)}" fo:border="none"/></style:style>`,
      `<style:style style:name="${name}.B1" style:family="table-cell"><style:table-cell-properties fo:padding="0in" fo:border="none"/></style:style>`,
    );
    const sets = opening?.sets ?? '';
    const cell = (paras: WpParagraph[], isLeft: boolean) => {
      let inner: string;
      if (paras.length === 0) inner = `<text:p text:style-name="Standard">${isLeft ? sets : ''}</text:p>`;
      else inner = paras.map((p, i) => paragraphXml(p, isLeft && i === 0 && sets ? { master: null, sets } : null)).join('');
      return `<table:table-cell table:style-name="${name}.${isLeft ? 'A1' : 'B1'}" office:value-type="string">${inner}</table:table-cell>`;
    };
    return (
      `<table:table table:name="${name}" table:style-name="${name}"><table:table-column table:style-name="${name}.A"/><table:table-column table:style-name="${name}.B"/>` +
      `<table:table-row table:style-name="${name}.1">${cell(d.left, true)}${cell(d.right, false)}</table:table-row></table:table>`
    );
  };

  const body = new TextParts();
  if (stretches.length) {
    body.add(`<text:variable-decls>${stretches.map((v) => `<text:variable-decl text:name="${v.name}" office:value-type="string"/>`).join('')}</text:variable-decls>`);
  }
  for (const s of doc.sections) {
    let master: string | null = null;
    if (s.kind === 'front') master = 'Front';
    else if (s.firstPageNumber !== undefined) master = s.bareFirstPage && (s.bareFirstPage.header || s.bareFirstPage.footer) ? 'Script_20_First' : 'Script';
    const opening: Opening = { master, sets: s.kind === 'script' ? variableSets(s) : '' };
    if (s.kind === 'script' && s.firstPageNumber !== undefined) opening.pageNumber = s.firstPageNumber;
    const worth = !!opening.master || opening.sets !== '';
    if (s.items.length === 0) {
      if (worth) body.add(paragraphXml({ kind: 'paragraph', style: 'action', inlines: [] }, opening));
      continue;
    }
    s.items.forEach((item, i) => {
      const o = i === 0 && worth ? opening : null;
      body.add(item.kind === 'dual' ? dualXml(item, o) : paragraphXml(item, o));
    });
  }

  // The automatic styles are known once the body is written.
  const content = [
    `${XML_DECLARATION}<office:document-content ${NS} office:version="1.3">${fontDecls}` +
      `<office:automatic-styles>${automatic.join('')}</office:automatic-styles><office:body><office:text>`,
    ...body.end('</office:text></office:body></office:document-content>'),
  ];

  const styleXml = (s: ParagraphStyle) => {
    const name = styleName(s.name);
    const next = styles.has(s.next) ? nameOf(s.next) : name;
    let props =
      ` fo:margin-left="${inch(s.leftIn)}" fo:margin-right="${inch(s.rightIn)}" fo:margin-top="${pt(s.spaceBeforeRows * pitchPt)}" fo:margin-bottom="0in"` +
      ` fo:text-align="${s.align}" fo:line-height="${pt(s.furniture ? spec.type.size : pitchPt)}"` +
      ` fo:keep-with-next="${s.keepWithNext ? 'always' : 'auto'}" fo:keep-together="${s.keepTogether ? 'always' : 'auto'}"`;
    if (s.pageBreakBefore) props += ' fo:break-before="page"';
    props += ` fo:orphans="${s.orphans}" fo:widows="${s.widows}"`;
    const tabs = s.furniture
      ? `<style:tab-stops><style:tab-stop style:position="${inch(blockIn / 2)}" style:type="center"/><style:tab-stop style:position="${inch(blockIn)}" style:type="right"/></style:tab-stops>`
      : '';
    return (
      `<style:style style:name="${name}" style:display-name="${esc(s.name)}" style:family="paragraph" style:parent-style-name="Standard" style:next-style-name="${next}"` +
      (s.outlineLevel !== null ? ` style:default-outline-level="${s.outlineLevel}"` : '') +
      `>${tabs ? `<style:paragraph-properties${props}>${tabs}</style:paragraph-properties>` : `<style:paragraph-properties${props}/>`}` +
      textProperties(s) +
      '</style:style>'
    );
  };

  const layout = (name: string, header: boolean, footer: boolean) => {
    const line = spec.type.size / 72;
    return (
      `<style:page-layout style:name="${name}"><style:page-layout-properties fo:page-width="${inch(paper.widthIn)}" fo:page-height="${inch(paper.heightIn)}" style:print-orientation="portrait"` +
      ` fo:margin-top="${inch(header ? furniture.headerIn : m.top)}" fo:margin-bottom="${inch(footer ? furniture.footerIn : m.bottom)}" fo:margin-left="${inch(m.left)}" fo:margin-right="${inch(m.right)}"/>` +
      (header
        ? `<style:header-style><style:header-footer-properties fo:min-height="0in" fo:margin-bottom="${inch(Math.max(0, m.top - furniture.headerIn - line))}" style:dynamic-spacing="false"/></style:header-style>`
        : '<style:header-style/>') +
      (footer
        ? `<style:footer-style><style:header-footer-properties fo:min-height="0in" fo:margin-top="${inch(Math.max(0, m.bottom - furniture.footerIn - line))}" style:dynamic-spacing="false"/></style:footer-style>`
        : '<style:footer-style/>') +
      '</style:page-layout>'
    );
  };
  const firstKeepsHeader = hasHeaders && !(bare?.header ?? false);
  const firstKeepsFooter = hasFooters && !(bare?.footer ?? false);
  const headerLine = (f: Furniture | null) => `<style:header>${furnitureLine('header', f)}</style:header>`;
  const footerLine = (f: Furniture | null) => `<style:footer>${furnitureLine('footer', f)}</style:footer>`;
  const masters =
    '<style:master-page style:name="Front" style:display-name="Opening Pages" style:page-layout-name="PageFront"/>' +
    `<style:master-page style:name="Script" style:page-layout-name="PageScript">${hasHeaders ? headerLine(firstScript?.header ?? null) : ''}${hasFooters ? footerLine(firstScript?.footer ?? null) : ''}</style:master-page>` +
    (bareLeavesOff
      ? `<style:master-page style:name="Script_20_First" style:display-name="Script First Page" style:page-layout-name="PageScriptFirst" style:next-style-name="Script">` +
        `${firstKeepsHeader ? headerLine(firstScript?.header ?? null) : ''}${firstKeepsFooter ? footerLine(firstScript?.footer ?? null) : ''}</style:master-page>`
      : '');

  const stylesXml =
    `${XML_DECLARATION}<office:document-styles ${NS} office:version="1.3">${fontDecls}<office:styles>` +
    `<style:default-style style:family="paragraph"><style:paragraph-properties fo:orphans="2" fo:widows="2"/>` +
    `<style:text-properties style:font-name="${esc(primary)}" fo:font-size="${pt(spec.type.size)}" style:font-name-asian="${esc(primary)}" style:font-size-asian="${pt(spec.type.size)}" style:font-name-complex="${esc(primary)}" style:font-size-complex="${pt(spec.type.size)}"${languageAttrs(doc.language)}/></style:default-style>` +
    `<style:style style:name="Standard" style:family="paragraph" style:class="text"><style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0in" fo:line-height="${pt(pitchPt)}"/></style:style>` +
    doc.styles.map(styleXml).join('') +
    '</office:styles>' +
    `<office:automatic-styles>${layout('PageFront', false, false)}${layout('PageScript', hasHeaders, hasFooters)}${layout('PageScriptFirst', firstKeepsHeader, firstKeepsFooter)}</office:automatic-styles>` +
    `<office:master-styles>${masters}</office:master-styles></office:document-styles>`;

  const meta =
    `${XML_DECLARATION}<office:document-meta ${NS} office:version="1.3"><office:meta><meta:generator>Vorlandine</meta:generator><dc:title>${esc(doc.title)}</dc:title>` +
    (doc.author ? `<meta:initial-creator>${esc(doc.author)}</meta:initial-creator><dc:creator>${esc(doc.author)}</dc:creator>` : '') +
    `<dc:language>${esc(doc.language)}</dc:language></office:meta></office:document-meta>`;

  const manifest =
    `${XML_DECLARATION}<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">` +
    `<manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="${MEDIA}"/>` +
    ['content.xml', 'styles.xml', 'meta.xml'].map((f) => `<manifest:file-entry manifest:full-path="${f}" manifest:media-type="text/xml"/>`).join('') +
    FACE_FILES.map((f) => `<manifest:file-entry manifest:full-path="${f}" manifest:media-type="application/x-font-ttf"/>`).join('') +
    '</manifest:manifest>';

  return zipEntries([
    { path: 'mimetype', data: MEDIA, store: true },
    { path: 'content.xml', data: content },
    { path: 'styles.xml', data: stylesXml },
    { path: 'meta.xml', data: meta },
    { path: FACE_FILES[0]!, data: fonts.regular },
    { path: FACE_FILES[1]!, data: fonts.bold },
    { path: FACE_FILES[2]!, data: fonts.italic },
    { path: FACE_FILES[3]!, data: fonts.boldItalic },
    { path: 'META-INF/manifest.xml', data: manifest },
  ], gzip);
}
