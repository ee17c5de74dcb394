// From paragraphs to play elements: the writer's corrections, the source's own elements and
// styles, then, for unstyled text, recognition by the shape of the words; and the script made.

import { serialize, titleWords } from '../fountain';
import type { BlockNode, InlineNode } from '../fountain/document';
import { assertDocumentText, fail } from './limits';
import type { Corrections, Element, ImportDocument, Paragraph, Reading, ReviewLine } from './model';
import { EMPTY_CORRECTIONS, paragraphText } from './model';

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

export function documentTitle(doc: Pick<ImportDocument, 'frontMatter' | 'name'>): string {
  // The play is named by the title's words, never its marks.
  const words = doc.frontMatter.title ? titleWords(doc.frontMatter.title) : '';
  if (words) return words;
  const bare = doc.name.replace(/\.pages\.zip$/i, '');
  if (bare !== doc.name) return bare;
  const dot = doc.name.lastIndexOf('.');
  return dot > 0 ? doc.name.slice(0, dot) : doc.name;
}

const ACT = /^ACT\s+(?:[IVXLCDM]+|\d+|ONE|TWO|THREE|FOUR|FIVE)\b/i;
const SCENE = /^SCENE\s+(?:[IVXLCDM]+|\d+|ONE|TWO|THREE|FOUR|FIVE)\b/i;
const HEADING = /^(?:INT\.?|EXT\.?|INT\.?\/EXT\.?)\s/i;
const TRANSITIONS = new Set(['CUT TO:', 'FADE OUT.', 'BLACKOUT.']);
const STAGE_WORDS = /^(?:LIGHTS (?:UP|DOWN|OUT)|CURTAIN|END OF (?:ACT|PLAY)|THE END)[.!]?$/i;
const UPPER = /\p{Lu}/u;
const LOWER = /\p{Ll}/u;
const SPEECH: ReadonlySet<Element> = new Set(['character', 'dialogue', 'parenthetical']);

function isCue(text: string, next: Paragraph | undefined): boolean {
  return (
    text.length <= 55 &&
    UPPER.test(text) &&
    !LOWER.test(text) &&
    !/[.!?:;\n]$/.test(text) &&
    next !== undefined &&
    !next.afterBlank &&
    LOWER.test(paragraphText(next))
  );
}

function detect(text: string, p: Paragraph, next: Paragraph | undefined, previous: Element | undefined): Element | undefined {
  // A blank line before the paragraph ends the speech it would otherwise continue.
  const inSpeech = previous !== undefined && SPEECH.has(previous) && !p.afterBlank;
  if (ACT.test(text)) return 'act';
  if (SCENE.test(text)) return 'scene';
  if (HEADING.test(text)) return 'sceneHeading';
  if (TRANSITIONS.has(text)) return 'transition';
  if (STAGE_WORDS.test(text)) return 'action';
  if (inSpeech && text.length > 2 && text.startsWith('(') && text.endsWith(')')) return 'parenthetical';
  if (isCue(text, next)) return 'character';
  if (inSpeech && !/^[[(]/.test(text)) return 'dialogue';
  return undefined;
}

/** Each paragraph's element, and with `explain` why and whether it is offered for review. */
function judge(doc: ImportDocument, reading: Reading, corrections: Corrections, explain: boolean) {
  const ps = doc.paragraphs;
  const kinds: Element[] = new Array(ps.length);
  const reasons: string[] = explain ? new Array(ps.length) : [];
  const reviews: boolean[] = explain ? new Array(ps.length) : [];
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
    let kind = choice ?? p.kind ?? styleKind(p.style);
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
        const found = detect(paragraphText(p).trim(), p, ps[i + 1], kinds[i - 1]);
        if (found) {
          kind = found;
          if (found !== 'action') reason = 'Recognized from the text';
        }
      }
    }
    kinds[i] = kind;
    if (explain) {
      reasons[i] = reason;
      reviews[i] = review;
    }
  }
  return { kinds, reasons, reviews };
}

export function reviewLines(doc: ImportDocument, reading: Reading, corrections: Corrections = EMPTY_CORRECTIONS): ReviewLine[] {
  const { kinds, reasons, reviews } = judge(doc, reading, corrections, true);
  return doc.paragraphs.map((p, i) => ({ ...p, kind: kinds[i]!, reason: reasons[i]!, review: reviews[i]! }));
}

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
  const { kinds } = judge(doc, reading, corrections, false);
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
    const content = kind === 'parenthetical' ? unwrap(p.content) : p.content;
    const block: BlockNode = { type: kind };
    if (kind !== 'pageBreak' && content.length) block.content = content;
    if (p.attrs && Object.keys(p.attrs).length) block.attrs = p.attrs;
    blocks[i] = block;
  }
  // These blocks are written once and dropped: the writer need not remember them.
  const text = serialize({ frontMatter: { ...doc.frontMatter, title }, doc: { type: 'doc', content: blocks } }, { remember: false });
  assertDocumentText(text);
  return text;
}
