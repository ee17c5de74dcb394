// Strict validation of format files: hand-written files are common, and a
// silently ignored typo is the worst failure, so every problem is reported
// with its path and checking goes on with a fallback value.
import {
  DEFAULT_DUAL_DIALOGUE,
  DEFAULT_FRONT_MATTER,
  DEFAULT_HEADER_FOOTER,
  DEFAULT_PAGINATION,
  ELEMENT_ALIGNS,
  ELEMENT_FONT_STYLES,
  ELEMENT_FORMAT_FIELDS,
  ELEMENT_TRANSFORMS,
  FORMAT_ELEMENT_KEYS,
  FRONT_MATTER_KEYS,
  HEADER_FOOTER_SLOTS,
  HEADER_TOKENS,
  PAGE_SIZES,
  PAGE_SIZE_NAMES,
  REQUIRED_FORMAT_ELEMENTS,
  elementBase,
  type ElementFormat,
  type FormatElementKey,
  type FormatSpec,
  type FrontMatterSpec,
  type HeaderFooterSpec,
  type PageSizeName,
  type PaginationRules,
} from './types';

export type FormatValidation = { ok: true; spec: FormatSpec } | { ok: false; errors: string[] };

type Json = unknown;
type Obj = Record<string, Json>;

const FALLBACK_FAMILY = 'Courier Prime, Courier New, Courier, monospace';
const FALLBACK_MARGINS = { left: 1.5, top: 1, right: 1, bottom: 1 };
const ALLOWED_FAMILIES = new Set(['courier prime', 'courier new', 'courier', 'monospace']);
const FAMILY_CHARS = /^[A-Za-z0-9 ,'"._-]+$/;
const SUFFIX_CHARS = /^[ :.,;!?-]*$/;
const ID_RULE = /^[a-z0-9][a-z0-9-]*$/;

function isObj(v: Json): v is Obj {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function kindOf(v: Json): string {
  if (v === undefined) return 'undefined';
  if (typeof v === 'string') return 'string';
  if (typeof v === 'number') return 'number';
  if (typeof v === 'boolean') return 'boolean';
  return 'object';
}

function asJson(v: Json): string {
  return v === undefined ? 'undefined' : JSON.stringify(v);
}

function has(o: Obj, k: string): boolean {
  return Object.prototype.hasOwnProperty.call(o, k);
}

class Checker {
  readonly errors: string[] = [];

  at(path: string, message: string): void {
    this.errors.push(`${path === '' ? 'format' : path}: ${message}`);
  }

  object(path: string, v: Json): v is Obj {
    if (isObj(v)) return true;
    this.at(path, `expected an object, got ${v === null ? 'null' : kindOf(v)}`);
    return false;
  }

  unknownKeys(path: string, o: Obj, allowed: readonly string[]): void {
    for (const k of Object.keys(o)) {
      if (!allowed.includes(k)) this.at(join(path, k), `unknown key (expected one of: ${allowed.join(', ')})`);
    }
  }

  string(path: string, v: Json, fallback: string): string {
    if (typeof v === 'string') return v;
    this.at(path, `expected a string, got ${kindOf(v)}`);
    return fallback;
  }

  number(path: string, v: Json, fallback: number, min: number, integer = false): number {
    if (typeof v !== 'number' || !Number.isFinite(v)) {
      this.at(path, `expected a number, got ${kindOf(v)}`);
      return fallback;
    }
    if (integer && !Number.isInteger(v)) {
      this.at(path, `expected an integer, got ${String(v)}`);
      return fallback;
    }
    if (v < min) {
      this.at(path, `must be ≥ ${String(min)}, got ${String(v)}`);
      return fallback;
    }
    return v;
  }

  boolean(path: string, v: Json, fallback: boolean): boolean {
    if (typeof v === 'boolean') return v;
    this.at(path, `expected true or false, got ${kindOf(v)}`);
    return fallback;
  }

  choice<T extends string>(path: string, v: Json, choices: readonly T[], fallback: T): T {
    if (typeof v === 'string' && (choices as readonly string[]).includes(v)) return v as T;
    this.at(path, `expected one of ${choices.join(' | ')}, got ${asJson(v)}`);
    return fallback;
  }
}

function join(path: string, key: string): string {
  return path === '' ? key : `${path}.${key}`;
}

function checkFamily(c: Checker, family: string): void {
  if (family === '' || !FAMILY_CHARS.test(family)) {
    c.at(
      'type.family',
      'a font family is names separated by commas — letters, digits, spaces, quotes, hyphens and dots only',
    );
    return;
  }
  const parts = family.split(',').map((p) => {
    let t = p.trim();
    if (t.length >= 2 && (t[0] === '"' || t[0] === "'") && t[t.length - 1] === t[0]) t = t.slice(1, -1);
    return t.toLowerCase();
  });
  if (parts[0] !== 'courier prime' || !parts.every((p) => ALLOWED_FAMILIES.has(p))) {
    c.at(
      'type.family',
      'start with Courier Prime, the embedded script face; supported fallbacks are Courier New, Courier and monospace',
    );
  }
}

function checkHeaderFooter(c: Checker, path: string, v: Json): HeaderFooterSpec {
  const out: HeaderFooterSpec = { ...DEFAULT_HEADER_FOOTER, content: {} };
  if (v === undefined) return out;
  if (!c.object(path, v)) return out;
  c.unknownKeys(path, v, ['content', 'position', 'suppressOnFirstPage']);
  if (has(v, 'content')) {
    const cp = `${path}.content`;
    const content = v['content'];
    if (c.object(cp, content)) {
      c.unknownKeys(cp, content, HEADER_FOOTER_SLOTS);
      for (const slot of HEADER_FOOTER_SLOTS) {
        if (!has(content, slot)) continue;
        const sp = `${cp}.${slot}`;
        const text = c.string(sp, content[slot], '');
        for (const m of text.matchAll(/\{([^}]*)\}/g)) {
          if (!(HEADER_TOKENS as readonly string[]).includes(m[1]!)) {
            c.at(sp, `unknown token {${m[1]!}} (expected: ${HEADER_TOKENS.map((t) => `{${t}}`).join(' ')})`);
          }
        }
        // An empty slot prints nothing and is not kept, so files round-trip.
        if (text !== '') out.content[slot] = text;
      }
    }
  }
  if (has(v, 'position')) out.position = c.number(`${path}.position`, v['position'], out.position, 0);
  if (has(v, 'suppressOnFirstPage')) {
    out.suppressOnFirstPage = c.boolean(`${path}.suppressOnFirstPage`, v['suppressOnFirstPage'], false);
  }
  return out;
}

function checkElement(c: Checker, path: string, v: Json, base: ElementFormat): ElementFormat {
  const el: ElementFormat = { ...base };
  if (!c.object(path, v)) return el;
  c.unknownKeys(path, v, ELEMENT_FORMAT_FIELDS);
  const p = (k: string) => `${path}.${k}`;
  for (const field of ELEMENT_FORMAT_FIELDS) {
    if (!has(v, field)) continue;
    const value = v[field];
    switch (field) {
      case 'indentFromMargin':
      case 'letterSpacing':
      case 'spacingBefore':
      case 'spacingAfter':
        el[field] = c.number(p(field), value, base[field], 0);
        break;
      case 'maxWidth':
        if (value === 'full') el.maxWidth = 'full';
        else if (typeof value === 'string') c.at(p(field), `expected "full" or a number, got ${asJson(value)}`);
        else el.maxWidth = c.number(p(field), value, 0.1, 0.1);
        break;
      case 'align':
        el.align = c.choice(p(field), value, ELEMENT_ALIGNS, base.align);
        break;
      case 'textTransform':
        el.textTransform = c.choice(p(field), value, ELEMENT_TRANSFORMS, base.textTransform);
        break;
      case 'fontStyle':
        el.fontStyle = c.choice(p(field), value, ELEMENT_FONT_STYLES, base.fontStyle);
        break;
      case 'standaloneIndentFromMargin':
        el.standaloneIndentFromMargin = value === null ? null : c.number(p(field), value, 0, 0);
        break;
      case 'suffix': {
        const s = c.string(p(field), value, '');
        if (typeof value === 'string') {
          if (s.length > 8 || !SUFFIX_CHARS.test(s)) c.at(p(field), 'use up to eight spaces or punctuation characters');
          else el.suffix = s;
        }
        break;
      }
      default:
        el[field] = c.boolean(p(field), value, base[field]);
    }
  }
  return el;
}

function checkPage(c: Checker, v: Json): FormatSpec['page'] {
  const fallback = { size: 'letter' as PageSizeName, margins: { ...FALLBACK_MARGINS } };
  if (!c.object('page', v)) return fallback;
  c.unknownKeys('page', v, ['size', 'margins']);
  const size = c.choice('page.size', v['size'], PAGE_SIZE_NAMES, 'letter');
  const margins = { ...FALLBACK_MARGINS };
  const mv = v['margins'];
  if (c.object('page.margins', mv)) {
    c.unknownKeys('page.margins', mv, ['left', 'top', 'right', 'bottom']);
    for (const side of ['left', 'top', 'right', 'bottom'] as const) {
      margins[side] = c.number(`page.margins.${side}`, mv[side], FALLBACK_MARGINS[side], 0);
    }
    const paper = PAGE_SIZES[size];
    if (margins.left + margins.right >= paper.widthIn) {
      c.at('page.margins', 'left + right margins consume the whole page width');
    }
    if (margins.top + margins.bottom >= paper.heightIn) {
      c.at('page.margins', 'top + bottom margins consume the whole page height');
    }
  }
  return { size, margins };
}

function checkType(c: Checker, v: Json): FormatSpec['type'] {
  if (!c.object('type', v)) return { family: 'Courier', size: 12, lineHeight: 1 };
  c.unknownKeys('type', v, ['family', 'size', 'lineHeight']);
  const family = c.string('type.family', v['family'], FALLBACK_FAMILY);
  const size = c.number('type.size', v['size'], 12, 1);
  const lineHeight = c.number('type.lineHeight', v['lineHeight'], 1, 0.5);
  checkFamily(c, family);
  return { family, size, lineHeight };
}

function checkElements(c: Checker, v: Json): Record<FormatElementKey, ElementFormat> {
  const out = {} as Record<FormatElementKey, ElementFormat>;
  const isObject = c.object('elements', v);
  if (isObject) {
    c.unknownKeys('elements', v, FORMAT_ELEMENT_KEYS);
    for (const kind of REQUIRED_FORMAT_ELEMENTS) {
      if (!has(v, kind)) c.at(`elements.${kind}`, 'missing (every printed element needs an entry)');
    }
  }
  for (const kind of FORMAT_ELEMENT_KEYS) {
    const base = elementBase(kind);
    out[kind] = isObject && has(v, kind) ? checkElement(c, `elements.${kind}`, v[kind], base) : base;
  }
  return out;
}

function checkPagination(c: Checker, v: Json): PaginationRules {
  const out = { ...DEFAULT_PAGINATION };
  if (v === undefined || !c.object('pagination', v)) return out;
  c.unknownKeys('pagination', v, Object.keys(DEFAULT_PAGINATION));
  if (has(v, 'continuedMarker')) {
    out.continuedMarker = c.string('pagination.continuedMarker', v['continuedMarker'], out.continuedMarker);
  }
  if (has(v, 'repeatCharacterOnSplit')) {
    out.repeatCharacterOnSplit = c.boolean('pagination.repeatCharacterOnSplit', v['repeatCharacterOnSplit'], true);
  }
  for (const k of ['minDialogueLinesBeforeBreak', 'minDialogueLinesAfterBreak', 'minActionLinesEitherSide'] as const) {
    if (has(v, k)) out[k] = c.number(`pagination.${k}`, v[k], out[k], 1, true);
  }
  return out;
}

function checkDual(c: Checker, v: Json): FormatSpec['dualDialogue'] {
  const out = { ...DEFAULT_DUAL_DIALOGUE };
  if (v === undefined || !c.object('dualDialogue', v)) return out;
  c.unknownKeys('dualDialogue', v, ['gutterIn']);
  if (has(v, 'gutterIn')) out.gutterIn = c.number('dualDialogue.gutterIn', v['gutterIn'], out.gutterIn, 0);
  return out;
}

const FRONT_NUMERIC = [
  'inlineGapRows',
  'titleTopFraction',
  'titleGapRows',
  'titleContactGapRows',
  'sectionTopRows',
  'headingGapRows',
  'castGapRows',
  'fieldGapRows',
  'contactBottomRows',
] as const;

function checkFrontMatter(c: Checker, v: Json): FrontMatterSpec {
  const out: FrontMatterSpec = { ...DEFAULT_FRONT_MATTER };
  if (v === undefined || !c.object('frontMatter', v)) return out;
  c.unknownKeys('frontMatter', v, FRONT_MATTER_KEYS);
  for (const k of FRONT_NUMERIC) {
    if (has(v, k)) out[k] = c.number(`frontMatter.${k}`, v[k], DEFAULT_FRONT_MATTER[k], 0);
  }
  if (out.titleTopFraction > 1) {
    c.at('frontMatter.titleTopFraction', 'must be between 0 and 1');
    out.titleTopFraction = DEFAULT_FRONT_MATTER.titleTopFraction;
  }
  if (has(v, 'placement')) {
    out.placement = c.choice('frontMatter.placement', v['placement'], ['separate-pages', 'inline'], out.placement);
  }
  if (has(v, 'contactAlign')) {
    out.contactAlign = c.choice('frontMatter.contactAlign', v['contactAlign'], ELEMENT_ALIGNS, out.contactAlign);
  }
  for (const k of ['titleFontStyle', 'headingFontStyle', 'bodyFontStyle'] as const) {
    if (has(v, k)) out[k] = c.choice(`frontMatter.${k}`, v[k], ELEMENT_FONT_STYLES, out[k]);
  }
  return out;
}

export function validateFormatSpec(raw: unknown): FormatValidation {
  const c = new Checker();
  if (!c.object('', raw)) return { ok: false, errors: c.errors };
  c.unknownKeys('', raw, [
    'id',
    'name',
    'page',
    'type',
    'header',
    'footer',
    'elements',
    'pagination',
    'dualDialogue',
    'frontMatter',
  ]);
  const id = c.string('id', raw['id'], '');
  // An empty id would be stored by a play as "no format" and silently
  // resolve to the default, so it is refused like any other malformed id.
  if (typeof raw['id'] === 'string' && !ID_RULE.test(id)) {
    c.at('id', `must be lowercase letters/digits/hyphens, got ${asJson(id)}`);
  }
  const name = c.string('name', raw['name'], '');
  const page = checkPage(c, raw['page']);
  const type = checkType(c, raw['type']);
  const header = checkHeaderFooter(c, 'header', raw['header']);
  const footer = checkHeaderFooter(c, 'footer', raw['footer']);
  const elements = checkElements(c, raw['elements']);
  const pagination = checkPagination(c, raw['pagination']);
  const dualDialogue = checkDual(c, raw['dualDialogue']);
  const frontMatter = checkFrontMatter(c, raw['frontMatter']);
  if (c.errors.length > 0) return { ok: false, errors: c.errors };
  return { ok: true, spec: { id, name, page, type, header, footer, elements, pagination, dualDialogue, frontMatter } };
}

/** Whether the text stops inside a string or with an object or list still open: a file cut short. */
function endsEarly(content: string): boolean {
  let depth = 0;
  let inString = false;
  let escaped = false;
  for (const ch of content) {
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === '\\') escaped = true;
      else if (ch === '"') inString = false;
    } else if (ch === '"') inString = true;
    else if (ch === '{' || ch === '[') depth++;
    else if (ch === '}' || ch === ']') depth--;
  }
  return inString || depth > 0 || content.trim() === '';
}

export function parseFormatFile(fileName: string, content: string): FormatValidation {
  let raw: unknown;
  try {
    raw = JSON.parse(content);
  } catch (e) {
    const why = endsEarly(content) ? 'the file ends before the format does, so it may have been cut short' : e instanceof Error ? e.message : String(e);
    return { ok: false, errors: [`${fileName}: not valid JSON — ${why}`] };
  }
  const result = validateFormatSpec(raw);
  if (result.ok) return result;
  return { ok: false, errors: result.errors.map((e) => `${fileName}: ${e}`) };
}

function headerFooterObject(hf: HeaderFooterSpec): Obj {
  const content: Obj = {};
  for (const slot of HEADER_FOOTER_SLOTS) {
    const t = hf.content[slot];
    if (t) content[slot] = t;
  }
  return { content, position: hf.position, suppressOnFirstPage: hf.suppressOnFirstPage };
}

export function formatFileObject(spec: FormatSpec): Record<string, unknown> {
  const elements: Obj = {};
  for (const kind of FORMAT_ELEMENT_KEYS) {
    const base = elementBase(kind);
    const el = spec.elements[kind];
    const entry: Obj = {};
    for (const f of ELEMENT_FORMAT_FIELDS) if (el[f] !== base[f]) entry[f] = el[f];
    const required = (REQUIRED_FORMAT_ELEMENTS as readonly string[]).includes(kind);
    if (required || Object.keys(entry).length > 0) elements[kind] = entry;
  }
  const m = spec.page.margins;
  const p = spec.pagination;
  const frontMatter: Obj = {};
  for (const k of FRONT_MATTER_KEYS) frontMatter[k] = spec.frontMatter[k];
  return {
    id: spec.id,
    name: spec.name,
    page: { size: spec.page.size, margins: { left: m.left, top: m.top, right: m.right, bottom: m.bottom } },
    type: { family: spec.type.family, size: spec.type.size, lineHeight: spec.type.lineHeight },
    header: headerFooterObject(spec.header),
    footer: headerFooterObject(spec.footer),
    elements,
    pagination: {
      continuedMarker: p.continuedMarker,
      repeatCharacterOnSplit: p.repeatCharacterOnSplit,
      minDialogueLinesBeforeBreak: p.minDialogueLinesBeforeBreak,
      minDialogueLinesAfterBreak: p.minDialogueLinesAfterBreak,
      minActionLinesEitherSide: p.minActionLinesEitherSide,
    },
    dualDialogue: { gutterIn: spec.dualDialogue.gutterIn },
    frontMatter,
  };
}

export function formatFileText(spec: FormatSpec): string {
  return JSON.stringify(formatFileObject(spec), null, 2) + '\n';
}

export function formatIdFromName(name: string): string {
  const folded = name
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return folded.slice(0, 48).replace(/-+$/, '');
}
