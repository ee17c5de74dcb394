// From paragraphs to play elements: the writer's corrections, the source's own elements and
// styles, then, for unstyled text, recognition by the shape of the words; and the script made.

import { serialize, titleWords } from '../fountain';
import type { BlockNode, InlineNode } from '../fountain/document';
import { assertDocumentText, fail } from './limits';
import type { Corrections, Element, ImportDocument, Paragraph, Reading, ReviewLine } from './model';
import { EMPTY_CORRECTIONS, paragraphText } from './model';
import { typedReading, type TypedReading, withoutLayout } from './typed';

const ALIASES: Record<string, Element> = {};
const alias = (kind: Element, ...keys: string[]) => keys.forEach((k) => (ALIASES[k] = kind));
alias('action', 'action', 'stagedirection', 'stagedirections', 'general', 'shot');
alias('character', 'character', 'charactername', 'charactercue', 'speaker');
alias('dialogue', 'dialogue', 'dialog', 'speech');
alias('parenthetical', 'parenthetical');
alias('act', 'act', 'actheading');
alias('scene', 'scene', 'scenetitle');
alias('sceneHeading', 'sceneheading');
alias('transition', 'transition');
alias('lyric', 'lyric', 'lyrics');
alias('centered', 'centered', 'centeredtext');
alias('synopsis', 'synopsis', 'scenesummary');
alias('boneyard', 'omittedtext');

/** The element a style's name stands for, if any. */
export function styleKind(style: string): Element | undefined {
  const key = style.toLowerCase().replace(/[\s_-]+/g, '');
  return Object.prototype.hasOwnProperty.call(ALIASES, key) ? ALIASES[key] : undefined;
}

/**
 * The name the review offers: the title's plain words (a Fountain title's emphasis marks and
 * line breaks are not part of a name), else the file's name without its extension.
 */
export function documentTitle(doc: Pick<ImportDocument, 'frontMatter' | 'name'>): string {
  const words = doc.frontMatter.title ? titleWords(doc.frontMatter.title) : '';
  if (words) return words;
  const bare = doc.name.replace(/\.pages\.zip$/i, '');
  if (bare !== doc.name) return bare;
  const dot = doc.name.lastIndexOf('.');
  return dot > 0 ? doc.name.slice(0, dot) : doc.name;
}

const SPEECH: ReadonlySet<Element> = new Set(['character', 'dialogue', 'parenthetical']);

// A document's typed reading is learned once: the review asks again at every correction.
const readings = new WeakMap<readonly Paragraph[], TypedReading>();
const isTyped = (p: Paragraph) => !p.kind && !styleKind(p.style);
function readingOf(ps: readonly Paragraph[]): TypedReading {
  let got = readings.get(ps);
  if (!got) readings.set(ps, (got = typedReading(ps, (i) => isTyped(ps[i]!))));
  return got;
}

/** Each paragraph's element, and with `explain` why and whether it is offered for review. */
function judge(doc: ImportDocument, reading: Reading, corrections: Corrections, explain: boolean) {
  const ps = doc.paragraphs;
  const kinds: Element[] = new Array(ps.length);
  const reasons: string[] = explain ? new Array(ps.length) : [];
  const reviews: boolean[] = explain ? new Array(ps.length) : [];
  // Read by its layout: the paragraph names no element of its own, whatever the writer chose.
  const typed: boolean[] = new Array(ps.length);
  const lines = corrections.lines;
  const styles = corrections.styles;
  const anyLines = Object.keys(lines).length > 0;
  const anyStyles = Object.keys(styles).length > 0;
  for (let i = 0; i < ps.length; i++) {
    const p = ps[i]!;
    const choice =
      anyLines && Object.prototype.hasOwnProperty.call(lines, i)
        ? lines[i]
        : anyStyles && Object.prototype.hasOwnProperty.call(styles, p.style)
          ? styles[p.style]
          : undefined;
    const own = p.kind ?? styleKind(p.style);
    typed[i] = own === undefined;
    let kind = choice ?? own;
    let reason = '';
    let review = false;
    if (explain) {
      reason = choice ? 'Your choice' : (p.uncertainty ?? (p.kind ? 'From the script' : `Source style: ${p.style}`));
      review = !choice && p.uncertainty !== undefined;
    }
    if (!kind) {
      kind = 'action';
      reason = 'Kept as a stage direction';
      review = true;
      if (reading === 'detect') {
        const found = readingOf(ps).element(i, kinds[i - 1]);
        if (found) {
          kind = found.kind;
          if (found.kind !== 'action') reason = found.reason ?? 'Recognized from the text';
        }
      }
    }
    kinds[i] = kind;
    if (explain) {
      reasons[i] = reason;
      reviews[i] = review;
    }
  }
  return { kinds, reasons, reviews, typed };
}

export function reviewLines(doc: ImportDocument, reading: Reading, corrections: Corrections = EMPTY_CORRECTIONS): ReviewLine[] {
  const { kinds, reasons, reviews, typed } = judge(doc, reading, corrections, true);
  return doc.paragraphs.map((p, i) => ({ ...p, content: contentOf(p, typed[i]!, reading), kind: kinds[i]!, reason: reasons[i]!, review: reviews[i]! }));
}

/** A typed paragraph's words without the tabs and spaces that laid it out, once the layout has been read. */
const contentOf = (p: Paragraph, typed: boolean, reading: Reading) => (reading === 'detect' && typed ? withoutLayout(p.content) : p.content);

const hasCorrections = (c: Corrections) => Object.keys(c.lines).length > 0 || Object.keys(c.styles).length > 0;

function unwrap(content: InlineNode[]): InlineNode[] {
  const text = paragraphText({ content }).trim();
  if (!(text.startsWith('(') && text.endsWith(')'))) return content;
  const out = content.map((n) => ({ ...n }));
  const first = out[0];
  if (first?.type === 'text') first.text = first.text.replace(/^(\s*)\(/, '$1');
  const last = out[out.length - 1];
  if (last?.type === 'text') last.text = last.text.replace(/\)(\s*)$/, '$1');
  return out.filter((n) => n.type !== 'text' || n.text !== '');
}

/** The Fountain text an import becomes. */
export function makeScript(doc: ImportDocument, title: string, reading: Reading, corrections: Corrections = EMPTY_CORRECTIONS): string {
  if (doc.fountain !== undefined && title === documentTitle(doc) && reading === 'detect' && !hasCorrections(corrections)) return doc.fountain;
  const { kinds, typed } = judge(doc, reading, corrections, false);
  const ps = doc.paragraphs;
  const blocks: BlockNode[] = new Array(ps.length);
  for (let i = 0; i < ps.length; i++) {
    const p = ps[i]!;
    const kind = kinds[i]!;
    const before = kinds[i - 1];
    if ((kind === 'dialogue' || kind === 'parenthetical') && !(before && SPEECH.has(before))) {
      fail(
        `Paragraph ${i + 1} ${kind === 'dialogue' ? 'is Dialogue' : 'is a Parenthetical'} without a character cue. Set its speaker’s paragraph to Character, or use Stage Direction for this paragraph.`,
      );
    }
    const words = contentOf(p, typed[i]!, reading);
    const content = kind === 'parenthetical' ? unwrap(words) : words;
    const block: BlockNode = { type: kind };
    if (kind !== 'pageBreak' && content.length) block.content = content;
    if (p.attrs && Object.keys(p.attrs).length) block.attrs = p.attrs;
    blocks[i] = block;
  }
  // These blocks are written once and dropped: the writer need not remember them.
  // The title as the source wrote it, emphasis and all, unless the writer gave another.
  const written = title === documentTitle(doc) && doc.frontMatter.title ? doc.frontMatter.title : title;
  const text = serialize({ frontMatter: { ...doc.frontMatter, title: written }, doc: { type: 'doc', content: blocks } }, { remember: false });
  assertDocumentText(text);
  return text;
}
