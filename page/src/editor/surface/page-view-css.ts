// What the format's stylesheet leaves to the page view: the dual-dialogue halves and the blocks
// that open a sheet. Left halves float in their column; the right half stays in the flow beside
// them, and the clearance after the pair makes it as tall as the taller half. The space before a
// pair is a gap of its own that both halves stand under, never their margins: a float takes the
// margin of the block before it but not the right cue's, and the two cues stood a line apart.

import { dualColumnsIn, inchesToCh } from '../../format/geometry';
import type { FormatSpec } from '../../format/types';

const num = (x: number) => String(Number(x.toFixed(4)));

export function pageViewCss(spec: FormatSpec): string {
  const { left, right } = dualColumnsIn(spec);
  const ch = (inches: number) => `${num(inchesToCh(spec, inches))}ch`;
  return [
    `.play-page .pm-dual--left { float: left; clear: left; margin-left: ${ch(left.leftIn)}; width: ${ch(left.widthIn)}; max-width: ${ch(left.widthIn)}; }`,
    `.play-page .pm-dual--right { margin-left: ${ch(right.leftIn)}; max-width: ${ch(right.widthIn)}; }`,
    '.play-page .pm-dual-lead { margin-top: 0; }',
    '.play-page .pm-before-dual { margin-bottom: 0; }',
    '.play-page .pm-dual-gap { clear: both; }',
    '.play-page .pm-dual-clear { clear: both; height: 0; }',
    '.play-page.is-paginated .pm-page-top, .play-page.is-paginated .pm-after-intro { margin-top: 0; }',
  ].join('\n');
}
