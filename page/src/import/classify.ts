// From paragraphs to play elements: the writer's corrections, the source's own elements and
// styles, then, for unstyled text, recognition by the shape of the words; and the script made.

import { serialize } from '../fountain';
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
  if (doc.frontMatter.title) return doc.frontMatter.title;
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

export function reviewLines(doc: ImportDocument, reading: Reading, corrections: Corrections = EMPTY_CORRECTIONS): ReviewLine[] {
  const out: ReviewLine[] = [];
  const ps = doc.paragraphs;
  for (let i = 0; i < ps.length; i++) {
    const p = ps[i]!;
    const choice = Object.prototype.hasOwnProperty.call(corrections.lines, i)
      ? corrections.lines[i]
      : Object.prototype.hasOwnProperty.call(corrections.styles, p.style)
        ? corrections.styles[p.style]
        : undefined;
    let kind = choice ?? p.kind ?? styleKind(p.style);
    let reason = choice ? 'Your choice' : (p.uncertainty ?? (p.kind ? 'From the script' : `Source style: ${p.style}`));
    let review = !choice && p.uncertainty !== undefined;
    if (!kind) {
      kind = 'action';
      reason = 'Kept as a stage direction';
      review = true;
      if (reading === 'detect') {
        const found = detect(paragraphText(p).trim(), p, ps[i + 1], out[i - 1]?.kind);
        if (found) {
          kind = found;
          if (found !== 'action') reason = 'Recognized from the text';
        }
      }
    }
    out.push({ ...p, kind, reason, review });
  }
  return out;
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
  const lines = reviewLines(doc, reading, corrections);
  const blocks: BlockNode[] = [];
  lines.forEach((line, i) => {
    const before = lines[i - 1]?.kind;
    if ((line.kind === 'dialogue' || line.kind === 'parenthetical') && !(before && SPEECH.has(before))) {
      fail(
        `Paragraph ${i + 1} ${line.kind === 'dialogue' ? 'is Dialogue' : 'is a Parenthetical'} without a character cue. Set its speaker’s paragraph to Character, or use Stage Direction for this paragraph.`,
      );
    }
    const content = line.kind === 'parenthetical' ? unwrap(line.content) : line.content;
    const block: BlockNode = { type: line.kind };
    if (line.kind !== 'pageBreak' && content.length) block.content = content;
    if (line.attrs && Object.keys(line.attrs).length) block.attrs = line.attrs;
    blocks.push(block);
  });
  const text = serialize({ frontMatter: { ...doc.frontMatter, title }, doc: { type: 'doc', content: blocks } });
  assertDocumentText(text);
  return text;
}
