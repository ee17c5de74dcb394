// The stylesheet of a format for the editor's page view. Columns are in `ch`
// so the web view wraps on the engine's character grid, and vertical spacing
// is in line pitches so margin collapsing reproduces the engine's gap rule.
import { elementColumnIn, inchesToCh, pageSizeIn, textBlockWidthIn } from './geometry';
import { FORMAT_ELEMENT_KEYS, type FormatSpec } from './types';

const EPS = 1e-9;

function num(x: number): string {
  const r = Number(x.toFixed(4));
  return String(r === 0 ? 0 : r);
}

/**
 * The screen's faces are the export's: Courier Prime, then for what it lacks the monospaced face and
 * the East Asian face the PDF draws such letters from (ui/styles/script-fonts.css, each set on the
 * grid), before the format's own fallbacks.
 */
export function screenFamily(spec: FormatSpec): string {
  const [first, ...rest] = spec.type.family.split(',').map((n) => n.trim());
  return [first, "'Script Mono Fallback'", "'Script Wide Fallback'", ...rest].join(', ');
}

export function formatCssVars(spec: FormatSpec): Record<string, string> {
  const page = pageSizeIn(spec);
  const m = spec.page.margins;
  return {
    '--fmt-page-width': `${num(page.widthIn)}in`,
    '--fmt-page-height': `${num(page.heightIn)}in`,
    '--fmt-block-height': `${num(page.heightIn - m.top - m.bottom)}in`,
    '--fmt-margin-left': `${num(m.left)}in`,
    '--fmt-margin-right': `${num(m.right)}in`,
    '--fmt-margin-top': `${num(m.top)}in`,
    '--fmt-margin-bottom': `${num(m.bottom)}in`,
    '--fmt-header-pos': `${num(spec.header.position)}in`,
    '--fmt-footer-pos': `${num(spec.footer.position)}in`,
    '--fmt-line': `${num(spec.type.size * spec.type.lineHeight)}pt`,
  };
}

function rule(selector: string, decls: string[]): string {
  return `${selector} { ${decls.join(' ')} }`;
}

export function formatToCss(spec: FormatSpec): string {
  const ch = (inches: number) => `${num(inchesToCh(spec, inches))}ch`;
  const out: string[] = [];
  const vars = Object.entries(formatCssVars(spec)).map(([k, v]) => `  ${k}: ${v};`);
  out.push(`.editor-surface {\n${vars.join('\n')}\n}`);
  out.push(
    rule('.play-page', [
      'width: var(--fmt-page-width);',
      'padding: var(--fmt-margin-top) var(--fmt-margin-right) var(--fmt-margin-bottom) var(--fmt-margin-left);',
      `font-family: ${screenFamily(spec)};`,
      // The engine never breaks at a soft hyphen, and the PDF draws each letter on its cell, with no
      // kerning or ligature between them: not even lam-alef, which Arabic faces join unasked.
      'hyphens: none;',
      'font-kerning: none;',
      'font-variant-ligatures: none;',
      "font-feature-settings: 'rlig' 0;",
      `font-size: ${num(spec.type.size)}pt;`,
      `line-height: ${num(spec.type.lineHeight)};`,
    ]),
  );
  const blockWidth = textBlockWidthIn(spec);
  for (const kind of FORMAT_ELEMENT_KEYS) {
    const el = spec.elements[kind];
    const sel = `.play-page .pl-${kind}`;
    const col = elementColumnIn(spec, kind);
    const decls: string[] = [];
    if (col.leftIn > EPS) decls.push(`margin-left: ${ch(col.leftIn)};`);
    decls.push(`max-width: ${ch(col.widthIn)};`);
    if (el.spacingBefore > 0) decls.push(`margin-top: calc(${num(el.spacingBefore)} * var(--fmt-line));`);
    if (el.spacingAfter > 0) decls.push(`margin-bottom: calc(${num(el.spacingAfter)} * var(--fmt-line));`);
    if (el.align !== 'left') decls.push(`text-align: ${el.align};`);
    if (el.textTransform === 'uppercase') decls.push('text-transform: uppercase;');
    if (el.fontStyle === 'italic' || el.fontStyle === 'bold-italic') decls.push('font-style: italic;');
    if (el.fontStyle === 'bold' || el.fontStyle === 'bold-italic') decls.push('font-weight: 700;');
    if (el.underline) decls.push('text-decoration: underline;');
    if (el.letterSpacing > 0) decls.push(`letter-spacing: ${num(el.letterSpacing)}em;`);
    out.push(rule(sel, decls));

    if (el.standaloneIndentFromMargin != null) {
      const alone = elementColumnIn(spec, kind, true);
      out.push(rule(`${sel}:not(.pm-beside-body)`, [`margin-left: ${ch(alone.leftIn)};`, `max-width: ${ch(alone.widthIn)};`]));
    }
    if (el.parenWrap) {
      out.push(rule(`${sel}::before`, ['content: "(";']));
      out.push(rule(`${sel}::after`, ['content: ")";']));
      // An empty block holds only the editor's trailing break, which would
      // push ")" onto a line of its own; hide it and keep the caret inside.
      const empty = `${sel}:has(> br.ProseMirror-trailingBreak:only-child)`;
      out.push(rule(`${sel} > br.ProseMirror-trailingBreak:only-child`, ['display: none;']));
      if (el.align === 'left') {
        out.push(rule(empty, ['text-indent: 1ch;']));
        out.push(rule(`${empty}::before`, ['margin-left: -1ch;']));
      } else if (el.align === 'right') {
        out.push(rule(empty, ['position: relative;', 'left: -1ch;', 'padding-right: 1ch;']));
        out.push(rule(`${empty}::after`, ['margin-right: -1ch;']));
      }
    }
    if (el.suffix !== '') {
      out.push(rule(`${sel}::after`, [`content: ${JSON.stringify((el.parenWrap ? ')' : '') + el.suffix)};`]));
    }
    if (el.besideNext) {
      out.push(rule(`${sel}.pm-beside`, ['float: left;', `width: ${ch(col.widthIn)};`, 'margin-top: 0;', 'margin-bottom: 0;']));
    }
    if (el.tightStack) out.push(rule(`${sel} + .pl-${kind}`, ['margin-top: 0;']));
    const rightGap = blockWidth - col.leftIn - col.widthIn;
    if (col.leftIn > EPS || rightGap > EPS) {
      out.push(
        rule(`${sel} .pgchrome__header, ${sel} .pgchrome__footer`, [
          `left: ${col.leftIn > EPS ? `-${ch(col.leftIn)}` : '0'};`,
          `right: ${rightGap > EPS ? `-${ch(rightGap)}` : '0'};`,
        ]),
      );
    }
    if (!el.print) out.push(rule(`.play-page.is-paginated .pl-${kind}`, ['display: none;']));
  }
  // The engine strips notes from print and skips comment-only blocks.
  out.push(rule('.play-page.is-paginated .pl-note', ['display: none;']));
  out.push(rule('.play-page.is-paginated .pl-commentonly', ['display: none;']));
  out.push(rule('.play-page .pm-beside-clear', ['clear: both;', 'height: 0;']));
  out.push(rule('.play-page .pm-beside-gap', ['clear: both;']));
  out.push(rule('.play-page .pm-beside-body', ['margin-top: 0;']));
  out.push(rule('.play-page .pm-before-beside', ['margin-bottom: 0;']));
  out.push(rule('.play-page .pm-run-in', ['float: left;', 'margin-top: 0;', 'margin-bottom: 0;', 'margin-right: 1ch;']));
  out.push(rule('.play-page .pm-run-in-body', ['margin-top: 0;']));
  // A continued cue already holds the engine's final print text.
  out.push(rule('.play-page .pgchrome__contd', ['text-transform: none;']));
  out.push(rule('.play-page .pgchrome__contd::before, .play-page .pgchrome__contd::after', ['content: none;']));
  return out.join('\n');
}
