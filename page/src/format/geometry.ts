// The single source of page arithmetic: the engine, the stylesheet and the
// exports all call these so they never disagree about where text may sit.
import { MONO_ADVANCE_EM, PAGE_SIZES, type FormatElementKey, type FormatSpec } from './types';

const EPS = 1e-9;

export interface Column {
  leftIn: number;
  widthIn: number;
}

export function pageSizeIn(spec: FormatSpec): { widthIn: number; heightIn: number } {
  const p = PAGE_SIZES[spec.page.size];
  return { widthIn: p.widthIn, heightIn: p.heightIn };
}

export function textBlockWidthIn(spec: FormatSpec): number {
  return pageSizeIn(spec).widthIn - spec.page.margins.left - spec.page.margins.right;
}

export function textBlockHeightIn(spec: FormatSpec): number {
  return pageSizeIn(spec).heightIn - spec.page.margins.top - spec.page.margins.bottom;
}

export function linePitchIn(spec: FormatSpec): number {
  return (spec.type.size * spec.type.lineHeight) / 72;
}

export function maxLinesPerPage(spec: FormatSpec): number {
  // The tolerance keeps an exact fit from losing a row to floating-point noise.
  return Math.floor(textBlockHeightIn(spec) / linePitchIn(spec) + EPS);
}

export function elementColumnIn(spec: FormatSpec, type: FormatElementKey, standalone = false): Column {
  const el = spec.elements[type];
  const block = textBlockWidthIn(spec);
  const indent =
    standalone && el.standaloneIndentFromMargin != null ? el.standaloneIndentFromMargin : el.indentFromMargin;
  const leftIn = Math.min(block, indent);
  const rest = block - leftIn;
  const widthIn = el.maxWidth === 'full' ? rest : Math.min(el.maxWidth, rest);
  return { leftIn, widthIn };
}

export function dualColumnsIn(spec: FormatSpec): { left: Column; right: Column; gutterIn: number } {
  const block = textBlockWidthIn(spec);
  const gutterIn = Math.min(spec.dualDialogue.gutterIn, block / 2);
  const half = (block - gutterIn) / 2;
  return { left: { leftIn: 0, widthIn: half }, right: { leftIn: half + gutterIn, widthIn: half }, gutterIn };
}

export function charAdvanceIn(spec: FormatSpec, letterSpacing = 0): number {
  return ((MONO_ADVANCE_EM + letterSpacing) * spec.type.size) / 72;
}

export function inchesToCh(spec: FormatSpec, inches: number): number {
  return inches / charAdvanceIn(spec);
}

export function charsPerLine(spec: FormatSpec, columnWidthIn: number, letterSpacing = 0): number {
  return Math.max(1, Math.floor(columnWidthIn / charAdvanceIn(spec, letterSpacing) + EPS));
}
