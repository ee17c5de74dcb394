import { describe, expect, it } from 'vitest';
import { builtinFormats } from './builtins';
import { formatCssVars, formatToCss } from './css';
import type { FormatSpec } from './types';

const byId = (id: string): FormatSpec => builtinFormats().find((f) => f.id === id)!;
const rulesOf = (css: string, selector: string) =>
  css.split('\n').filter((l) => l.startsWith(`${selector} {`)).map((l) => l.slice(selector.length + 3, -2));

describe('format stylesheet', () => {
  it('gives the geometry variables of dg-modern', () => {
    expect(formatCssVars(byId('dg-modern'))).toEqual({
      '--fmt-page-width': '8.5in',
      '--fmt-page-height': '11in',
      '--fmt-block-height': '9in',
      '--fmt-margin-left': '1.5in',
      '--fmt-margin-right': '1in',
      '--fmt-margin-top': '1in',
      '--fmt-margin-bottom': '1in',
      '--fmt-header-pos': '0.85in',
      '--fmt-footer-pos': '0.5in',
      '--fmt-line': '14.4pt',
    });
  });

  it('sets dg-modern columns in ch', () => {
    const css = formatToCss(byId('dg-modern'));
    expect(rulesOf(css, '.play-page .pl-character')).toEqual([
      'margin-left: 25.0163ch; max-width: 35.0228ch; margin-top: calc(1 * var(--fmt-line)); text-transform: uppercase;',
    ]);
    expect(rulesOf(css, '.play-page .pl-character .pgchrome__header, .play-page .pl-character .pgchrome__footer')).toEqual([
      'left: -25.0163ch; right: 0;',
    ]);
    expect(rulesOf(css, '.play-page .pl-dialogue')).toEqual(['max-width: 60.0391ch;']);
    expect(css).not.toContain('.play-page .pl-dialogue .pgchrome__header');
    expect(css.split('\n')[0]).toBe('.editor-surface {');
  });

  it('floats stage-uk cues beside their speech and gives scenes their own column', () => {
    const css = formatToCss(byId('stage-uk'));
    expect(rulesOf(css, '.play-page .pl-character')[0]).toContain('max-width: 13.0085ch;');
    expect(rulesOf(css, '.play-page .pl-character.pm-beside')).toEqual([
      'float: left; width: 13.0085ch; margin-top: 0; margin-bottom: 0;',
    ]);
    expect(rulesOf(css, '.play-page .pl-character::after')).toEqual(['content: ":";']);
    expect(rulesOf(css, '.play-page .pl-scene:not(.pm-beside-body)')).toEqual(['margin-left: 0ch; max-width: 62.7408ch;']);
  });

  it('closes a wrapped block before its suffix, and keeps the caret inside empty parentheses', () => {
    const spec = byId('dg-modern');
    spec.elements.parenthetical.suffix = ':';
    const css = formatToCss(spec);
    expect(rulesOf(css, '.play-page .pl-parenthetical::after').at(-1)).toBe('content: "):";');
    expect(rulesOf(css, '.play-page .pl-parenthetical:has(> br.ProseMirror-trailingBreak:only-child)')).toEqual([
      'text-indent: 1ch;',
    ]);
  });

  it('hides unprinted kinds only in the page view', () => {
    const css = formatToCss(byId('dg-modern'));
    expect(css).toContain('.play-page.is-paginated .pl-synopsis { display: none; }');
    expect(rulesOf(css, '.play-page .pl-synopsis')[0]).not.toContain('display');
  });

  it('cancels spacing inside a tight stack', () => {
    const spec = byId('dg-modern');
    spec.elements.lyric.tightStack = true;
    expect(formatToCss(spec)).toContain('.play-page .pl-lyric + .pl-lyric { margin-top: 0; }');
  });
});
