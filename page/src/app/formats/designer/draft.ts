// The designer's working copy of a format: every number held as the text in its field, so that
// "1." and an empty field can stand while the writer types, and checked by the same validation a
// hand-written file gets, its messages reworded for the field they stand under.
import {
  FORMAT_ELEMENT_KEYS,
  REQUIRED_FORMAT_ELEMENTS,
  HEADER_FOOTER_SLOTS,
  ELEMENT_FORMAT_FIELDS,
  FRONT_MATTER_KEYS,
  type ElementFormat,
  type FormatElementKey,
  type FormatSpec,
  type FrontMatterSpec,
  type HeaderFooterSpec,
  type PageSizeName,
} from '../../../format/types';
import { validateFormatSpec } from '../../../format/validate';

type Numeric = 'indentFromMargin' | 'letterSpacing' | 'spacingBefore' | 'spacingAfter';
const ELEMENT_NUMBERS: readonly Numeric[] = ['indentFromMargin', 'letterSpacing', 'spacingBefore', 'spacingAfter'];

export interface SlotsDraft {
  left: string;
  center: string;
  right: string;
  position: string;
  suppressOnFirstPage: boolean;
}

export type ElementDraft = Omit<ElementFormat, Numeric | 'maxWidth' | 'standaloneIndentFromMargin'> & {
  [K in Numeric]: string;
} & { fullWidth: boolean; maxWidth: string; standaloneIndentFromMargin: number | null };

export interface FormatDraft {
  id: string;
  name: string;
  page: { size: PageSizeName; margins: { left: string; top: string; right: string; bottom: string } };
  type: { family: string; size: string; lineHeight: string };
  header: SlotsDraft;
  footer: SlotsDraft;
  elements: Record<FormatElementKey, ElementDraft>;
  pagination: {
    continuedMarker: string;
    repeatCharacterOnSplit: boolean;
    minDialogueLinesBeforeBreak: string;
    minDialogueLinesAfterBreak: string;
    minActionLinesEitherSide: string;
  };
  dualDialogue: { gutterIn: string };
  frontMatter: FrontMatterSpec;
  /**
   * The numbers the draft was made from, by field path: a field whose text still reads as its
   * number keeps the number itself, so a value finer than the field shows survives a save.
   */
  exact: Readonly<Record<string, number>>;
}

/** A number as its field shows it: rounded to 6 places, no trailing zeros. */
export function showNumber(n: number): string {
  const r = Math.round(n * 1e6) / 1e6;
  return String(Object.is(r, -0) ? 0 : r);
}

function slotsDraft(hf: HeaderFooterSpec, path: string, exact: Record<string, number>): SlotsDraft {
  exact[`${path}.position`] = hf.position;
  return {
    left: hf.content.left ?? '',
    center: hf.content.center ?? '',
    right: hf.content.right ?? '',
    position: showNumber(hf.position),
    suppressOnFirstPage: hf.suppressOnFirstPage,
  };
}

export function draftFromSpec(spec: FormatSpec): FormatDraft {
  const exact: Record<string, number> = {};
  const num = (path: string, n: number) => {
    exact[path] = n;
    return showNumber(n);
  };
  const m = spec.page.margins;
  const elements = {} as Record<FormatElementKey, ElementDraft>;
  for (const kind of FORMAT_ELEMENT_KEYS) {
    const el = spec.elements[kind];
    const p = `elements.${kind}`;
    elements[kind] = {
      ...el,
      indentFromMargin: num(`${p}.indentFromMargin`, el.indentFromMargin),
      letterSpacing: num(`${p}.letterSpacing`, el.letterSpacing),
      spacingBefore: num(`${p}.spacingBefore`, el.spacingBefore),
      spacingAfter: num(`${p}.spacingAfter`, el.spacingAfter),
      fullWidth: el.maxWidth === 'full',
      maxWidth: el.maxWidth === 'full' ? '' : num(`${p}.maxWidth`, el.maxWidth),
    };
  }
  const pg = spec.pagination;
  return {
    id: spec.id,
    name: spec.name,
    page: {
      size: spec.page.size,
      margins: {
        left: num('page.margins.left', m.left),
        top: num('page.margins.top', m.top),
        right: num('page.margins.right', m.right),
        bottom: num('page.margins.bottom', m.bottom),
      },
    },
    type: { family: spec.type.family, size: num('type.size', spec.type.size), lineHeight: num('type.lineHeight', spec.type.lineHeight) },
    header: slotsDraft(spec.header, 'header', exact),
    footer: slotsDraft(spec.footer, 'footer', exact),
    elements,
    pagination: {
      continuedMarker: pg.continuedMarker,
      repeatCharacterOnSplit: pg.repeatCharacterOnSplit,
      minDialogueLinesBeforeBreak: num('pagination.minDialogueLinesBeforeBreak', pg.minDialogueLinesBeforeBreak),
      minDialogueLinesAfterBreak: num('pagination.minDialogueLinesAfterBreak', pg.minDialogueLinesAfterBreak),
      minActionLinesEitherSide: num('pagination.minActionLinesEitherSide', pg.minActionLinesEitherSide),
    },
    dualDialogue: { gutterIn: num('dualDialogue.gutterIn', spec.dualDialogue.gutterIn) },
    frontMatter: { ...spec.frontMatter },
    exact,
  };
}

const NUMBER_TEXT = /^-?(?:\d+\.?\d*|\.\d+)$/;

/** The JSON object a format file would hold; a text that is no number goes on as text, for validation to name. */
export function draftToRaw(draft: FormatDraft): Record<string, unknown> {
  const num = (path: string, text: string): unknown => {
    const t = text.trim();
    if (!NUMBER_TEXT.test(t)) return text;
    const kept = draft.exact[path];
    if (kept !== undefined && showNumber(kept) === t) return kept;
    return Number(t);
  };
  const slots = (s: SlotsDraft, path: string) => {
    const content: Record<string, string> = {};
    for (const slot of HEADER_FOOTER_SLOTS) if (s[slot] !== '') content[slot] = s[slot];
    return { content, position: num(`${path}.position`, s.position), suppressOnFirstPage: s.suppressOnFirstPage };
  };
  const elements: Record<string, unknown> = {};
  for (const kind of FORMAT_ELEMENT_KEYS) {
    const el = draft.elements[kind];
    const p = `elements.${kind}`;
    const out: Record<string, unknown> = {};
    for (const f of ELEMENT_FORMAT_FIELDS) {
      if (f === 'maxWidth') out[f] = el.fullWidth ? 'full' : num(`${p}.maxWidth`, el.maxWidth);
      else if ((ELEMENT_NUMBERS as readonly string[]).includes(f)) out[f] = num(`${p}.${f}`, el[f as Numeric]);
      else out[f] = el[f];
    }
    elements[kind] = out;
  }
  const m = draft.page.margins;
  const pg = draft.pagination;
  const frontMatter: Record<string, unknown> = {};
  for (const k of FRONT_MATTER_KEYS) frontMatter[k] = draft.frontMatter[k];
  return {
    id: draft.id === '' ? 'unsaved' : draft.id,
    name: draft.name,
    page: {
      size: draft.page.size,
      margins: {
        left: num('page.margins.left', m.left),
        top: num('page.margins.top', m.top),
        right: num('page.margins.right', m.right),
        bottom: num('page.margins.bottom', m.bottom),
      },
    },
    type: { family: draft.type.family, size: num('type.size', draft.type.size), lineHeight: num('type.lineHeight', draft.type.lineHeight) },
    header: slots(draft.header, 'header'),
    footer: slots(draft.footer, 'footer'),
    elements,
    pagination: {
      continuedMarker: pg.continuedMarker,
      repeatCharacterOnSplit: pg.repeatCharacterOnSplit,
      minDialogueLinesBeforeBreak: num('pagination.minDialogueLinesBeforeBreak', pg.minDialogueLinesBeforeBreak),
      minDialogueLinesAfterBreak: num('pagination.minDialogueLinesAfterBreak', pg.minDialogueLinesAfterBreak),
      minActionLinesEitherSide: num('pagination.minActionLinesEitherSide', pg.minActionLinesEitherSide),
    },
    dualDialogue: { gutterIn: num('dualDialogue.gutterIn', draft.dualDialogue.gutterIn) },
    frontMatter,
  };
}

export const TOKEN_MESSAGE = (token: string) =>
  `{${token}} can’t be printed. Use Insert to add a page, act or scene number, the title, author or draft date.`;

function reword(message: string): string {
  if (message.startsWith('expected a number')) return 'Enter a number.';
  // The designer's width is a number or the Full width switch, never the word.
  if (message.startsWith('expected "full" or a number')) return 'Enter a number.';
  if (message.startsWith('expected an integer')) return 'Enter a whole number.';
  const min = /^must be ≥ (\S+?),/.exec(message);
  if (min) return `Enter ${min[1]} or more.`;
  const token = /^unknown token \{([^}]*)\}/.exec(message);
  if (token) return TOKEN_MESSAGE(token[1]!);
  if (message.startsWith('left + right margins')) return 'The left and right margins leave no room for text.';
  if (message.startsWith('top + bottom margins')) return 'The top and bottom margins leave no room for text.';
  return message.charAt(0).toUpperCase() + message.slice(1);
}

export interface DraftCheck {
  spec: FormatSpec | null;
  errors: Readonly<Record<string, string>>;
}

export function checkDraft(draft: FormatDraft): DraftCheck {
  const errors: Record<string, string> = {};
  if (draft.name.trim() === '') errors['name'] = 'Give the format a name.';
  const v = validateFormatSpec(draftToRaw(draft));
  if (!v.ok) {
    for (const line of v.errors) {
      const cut = line.indexOf(': ');
      const path = cut < 0 ? 'format' : line.slice(0, cut);
      const message = cut < 0 ? line : line.slice(cut + 2);
      if (!(path in errors)) errors[path] = reword(message);
    }
  }
  if (Object.keys(errors).length > 0 || !v.ok) return { spec: null, errors };
  return { spec: { ...v.spec, id: draft.id, name: draft.name.trim() }, errors };
}

export const ELEMENT_LABELS: Readonly<Record<(typeof REQUIRED_FORMAT_ELEMENTS)[number], string>> = {
  act: 'Act',
  scene: 'Scene',
  sceneHeading: 'Scene Heading',
  action: 'Action',
  character: 'Character',
  parenthetical: 'Parenthetical',
  dialogue: 'Dialogue',
  transition: 'Transition',
  lyric: 'Lyric',
  centered: 'Centered Text',
};

export const PRINTED_ELEMENTS = REQUIRED_FORMAT_ELEMENTS;

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** What differs between two drafts, in the designer's words and order. */
export function changedParts(from: FormatDraft, to: FormatDraft): string[] {
  const out: string[] = [];
  if (from.name !== to.name) out.push('the name');
  if (from.page.size !== to.page.size) out.push('the page size');
  if (!same(from.page.margins, to.page.margins)) out.push('the margins');
  if (!same(from.type, to.type)) out.push('the type');
  if (!same(from.header, to.header)) out.push('the header');
  if (!same(from.footer, to.footer)) out.push('the footer');
  for (const kind of PRINTED_ELEMENTS) if (!same(from.elements[kind], to.elements[kind])) out.push(ELEMENT_LABELS[kind]);
  if (!same(from.pagination, to.pagination)) out.push('page breaks');
  if (!same(from.dualDialogue, to.dualDialogue)) out.push('dual dialogue');
  return out;
}

/** "a", "a and b", "a, b and c". */
export function listInWords(items: readonly string[]): string {
  if (items.length <= 1) return items[0] ?? '';
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]!}`;
}

/** "New Format", "New Format 2" … the first whose id no registered format has. */
export function newFormatName(taken: (id: string) => boolean, idOf: (name: string) => string): string {
  for (let n = 1; n <= 999; n++) {
    const name = n === 1 ? 'New Format' : `New Format ${n}`;
    if (!taken(idOf(name))) return name;
  }
  return 'New Format';
}
