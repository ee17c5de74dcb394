// The redline's margin rule: every changed element of a script page carries a 2-pixel rule at
// one place down the page, whatever the element's column, so a reader's eye runs down one line.

import { elementColumnIn, inchesToCh } from '../format/geometry';
import { FORMAT_ELEMENT_KEYS, type FormatSpec } from '../format/types';

const num = (x: number) => String(Number(x.toFixed(4)) || 0);

/** The style text that places the margin rule and draws the redline's words. */
export function marginRuleCss(spec: FormatSpec): string {
  const out: string[] = [];
  for (const kind of FORMAT_ELEMENT_KEYS) {
    const sel = `.play-page .pl-${kind}`;
    const col = elementColumnIn(spec, kind);
    const at = `${num(inchesToCh(spec, col.leftIn))}ch`;
    out.push(`${sel} { --redline-in: ${at}; --redline-margin: ${at}; }`);
    if (spec.elements[kind].standaloneIndentFromMargin != null) {
      const alone = `${num(inchesToCh(spec, elementColumnIn(spec, kind, true).leftIn))}ch`;
      out.push(`${sel}:not(.pm-beside-body) { --redline-in: ${alone}; --redline-margin: ${alone}; }`);
    }
  }
  // Elements set side by side keep their own margin and draw the rule beside their text.
  out.push('.play-page :is(.pm-beside, .pm-beside-body, .pm-run-in, .pm-run-in-body, [data-dual]) { --redline-in: 0ch; }');
  // Padding as wide as the way to the rule, and a margin as much narrower: the text stays put.
  out.push(
    '.play-page [data-redline] { padding-left: calc(var(--redline-in) + 1ch + 2px); ' +
      'margin-left: calc(var(--redline-margin) - var(--redline-in) - 1ch - 2px); ' +
      'background: linear-gradient(var(--redline-rule, currentColor), var(--redline-rule, currentColor)) left top / 2px 100% no-repeat; }',
  );
  out.push(
    '.play-page .redline-add, .play-page [data-redline="add"]:is(.pl-pageBreak, .pl-boneyard) { color: var(--ok, #2f7a46); }',
  );
  out.push('.play-page .redline-add { text-decoration: underline 1.5px; text-underline-offset: 2px; }');
  out.push(
    '.play-page .redline-del, .play-page [data-redline="del"]:is(.pl-pageBreak, .pl-boneyard) { color: var(--danger, #b3261e); text-decoration: line-through; }',
  );
  out.push('.play-page :is(.redline-del, .redline-cut) + .redline-add { margin-left: 0.5ch; }');
  return out.join('\n');
}
