// The play format record: one declarative description of how a script lies
// on paper. Lengths in inches, type in points, spacing in blank lines.
import type { BlockType } from '../fountain/document';
import frontMatterDefaults from './formats/defaults/front-matter.json';

export type PageSizeName = 'letter' | 'a4';
export type ElementAlign = 'left' | 'center' | 'right';
export type ElementTransform = 'none' | 'uppercase';
export type ElementFontStyle = 'regular' | 'italic' | 'bold' | 'bold-italic';
export type HeaderFooterSlot = 'left' | 'center' | 'right';

export const PAGE_SIZE_NAMES: readonly PageSizeName[] = ['letter', 'a4'];
export const ELEMENT_ALIGNS: readonly ElementAlign[] = ['left', 'center', 'right'];
export const ELEMENT_TRANSFORMS: readonly ElementTransform[] = ['none', 'uppercase'];
export const ELEMENT_FONT_STYLES: readonly ElementFontStyle[] = ['regular', 'italic', 'bold', 'bold-italic'];
export const HEADER_FOOTER_SLOTS: readonly HeaderFooterSlot[] = ['left', 'center', 'right'];

export const PAGE_SIZES: Readonly<Record<PageSizeName, { widthIn: number; heightIn: number }>> = {
  letter: { widthIn: 8.5, heightIn: 11 },
  a4: { widthIn: 8.27, heightIn: 11.69 },
};

export interface PageMargins {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface PageSpec {
  size: PageSizeName;
  margins: PageMargins;
}

export interface TypeSpec {
  family: string;
  size: number;
  lineHeight: number;
}

export interface HeaderFooterSpec {
  content: Partial<Record<HeaderFooterSlot, string>>;
  position: number;
  suppressOnFirstPage: boolean;
}

export interface ElementFormat {
  indentFromMargin: number;
  maxWidth: number | 'full';
  align: ElementAlign;
  textTransform: ElementTransform;
  fontStyle: ElementFontStyle;
  letterSpacing: number;
  spacingBefore: number;
  spacingAfter: number;
  keepWithNext: boolean;
  parenWrap: boolean;
  besideNext: boolean;
  runInNext: boolean;
  standaloneIndentFromMargin: number | null;
  suffix: string;
  underline: boolean;
  startsNewPage: boolean;
  tightStack: boolean;
  print: boolean;
}

export const ELEMENT_FORMAT_FIELDS: readonly (keyof ElementFormat)[] = [
  'indentFromMargin',
  'maxWidth',
  'align',
  'textTransform',
  'fontStyle',
  'letterSpacing',
  'spacingBefore',
  'spacingAfter',
  'keepWithNext',
  'parenWrap',
  'besideNext',
  'runInNext',
  'standaloneIndentFromMargin',
  'suffix',
  'underline',
  'startsNewPage',
  'tightStack',
  'print',
];

export const DEFAULT_ELEMENT: Readonly<ElementFormat> = {
  indentFromMargin: 0,
  maxWidth: 'full',
  align: 'left',
  textTransform: 'none',
  fontStyle: 'regular',
  letterSpacing: 0,
  spacingBefore: 0,
  spacingAfter: 0,
  keepWithNext: false,
  parenWrap: false,
  besideNext: false,
  runInNext: false,
  standaloneIndentFromMargin: null,
  suffix: '',
  underline: false,
  startsNewPage: false,
  tightStack: false,
  print: true,
};

export const REQUIRED_FORMAT_ELEMENTS = [
  'act',
  'scene',
  'sceneHeading',
  'action',
  'character',
  'parenthetical',
  'dialogue',
  'transition',
  'lyric',
  'centered',
] as const;

export const OPTIONAL_FORMAT_ELEMENT_PRESETS = {
  synopsis: { print: false, fontStyle: 'italic' },
  pageBreak: { print: false, startsNewPage: true },
  boneyard: { print: false, fontStyle: 'italic' },
} as const satisfies Record<string, Partial<ElementFormat>>;

export type OptionalFormatElement = keyof typeof OPTIONAL_FORMAT_ELEMENT_PRESETS;

export const FORMAT_ELEMENT_KEYS = [...REQUIRED_FORMAT_ELEMENTS, 'synopsis', 'pageBreak', 'boneyard'] as const;

export type FormatElementKey = (typeof FORMAT_ELEMENT_KEYS)[number];

// Every block kind of the document needs a treatment: the build fails while one is uncovered.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const coversEveryBlockKind: Same<FormatElementKey, BlockType> = true;
void coversEveryBlockKind;

export function elementBase(kind: FormatElementKey): ElementFormat {
  const preset = (OPTIONAL_FORMAT_ELEMENT_PRESETS as Record<string, Partial<ElementFormat>>)[kind];
  return { ...DEFAULT_ELEMENT, ...(preset ?? {}) };
}

export const HEADER_TOKENS = [
  'page',
  'actNumber',
  'actRoman',
  'sceneNumber',
  'title',
  'author',
  'draftDate',
  'act',
  'scene',
] as const;

export type HeaderToken = (typeof HEADER_TOKENS)[number];

export interface PaginationRules {
  continuedMarker: string;
  repeatCharacterOnSplit: boolean;
  minDialogueLinesBeforeBreak: number;
  minDialogueLinesAfterBreak: number;
  minActionLinesEitherSide: number;
}

export interface DualDialogueSpec {
  gutterIn: number;
}

export interface FrontMatterSpec {
  placement: 'separate-pages' | 'inline';
  inlineGapRows: number;
  titleTopFraction: number;
  titleGapRows: number;
  titleContactGapRows: number;
  sectionTopRows: number;
  headingGapRows: number;
  castGapRows: number;
  fieldGapRows: number;
  contactBottomRows: number;
  titleFontStyle: ElementFontStyle;
  headingFontStyle: ElementFontStyle;
  bodyFontStyle: ElementFontStyle;
  contactAlign: ElementAlign;
}

export const FRONT_MATTER_KEYS: readonly (keyof FrontMatterSpec)[] = [
  'placement',
  'inlineGapRows',
  'titleTopFraction',
  'titleGapRows',
  'titleContactGapRows',
  'sectionTopRows',
  'headingGapRows',
  'castGapRows',
  'fieldGapRows',
  'contactBottomRows',
  'titleFontStyle',
  'headingFontStyle',
  'bodyFontStyle',
  'contactAlign',
];

export interface FormatSpec {
  id: string;
  name: string;
  page: PageSpec;
  type: TypeSpec;
  header: HeaderFooterSpec;
  footer: HeaderFooterSpec;
  elements: Record<FormatElementKey, ElementFormat>;
  pagination: PaginationRules;
  dualDialogue: DualDialogueSpec;
  frontMatter: FrontMatterSpec;
}

export const DEFAULT_HEADER_FOOTER: Readonly<HeaderFooterSpec> = {
  content: {},
  position: 0.5,
  suppressOnFirstPage: false,
};

export const DEFAULT_PAGINATION: Readonly<PaginationRules> = {
  continuedMarker: " (CONT'D)",
  repeatCharacterOnSplit: true,
  minDialogueLinesBeforeBreak: 2,
  minDialogueLinesAfterBreak: 2,
  minActionLinesEitherSide: 2,
};

export const DEFAULT_DUAL_DIALOGUE: Readonly<DualDialogueSpec> = { gutterIn: 0.2 };

export const DEFAULT_FRONT_MATTER: Readonly<FrontMatterSpec> = frontMatterDefaults as FrontMatterSpec;

/** The advance of every character of each Courier Prime face, in em. */
export const MONO_ADVANCE_EM = 1228 / 2048;
