// Drafts typed in a word processor, where tabs, spaces and blank lines did the work of styles:
// where each kind of paragraph sits is learned from the draft itself (cue, speech, parenthetical
// and direction each keep to their own indent), then each paragraph is read by where it sits and
// by the shape of its words. The layout is dropped from the words once it has been read.

import type { InlineNode } from '../fountain/document';
import type { Element, Paragraph } from './model';
import { paragraphText } from './model';

export const ACT = /^ACT\s+(?:[IVXLCDM]+|\d+|ONE|TWO|THREE|FOUR|FIVE)\b/i;
export const SCENE = /^SCENE\s+(?:[IVXLCDM]+|\d+|ONE|TWO|THREE|FOUR|FIVE)\b/i;
export const HEADING = /^(?:INT\.?|EXT\.?|INT\.?\/EXT\.?)\s/i;
export const TRANSITIONS: ReadonlySet<string> = new Set(['CUT TO:', 'FADE OUT.', 'BLACKOUT.']);
const STAGE_WORDS = /^(?:LIGHTS (?:UP|DOWN|OUT)|CURTAIN|END OF (?:ACT|PLAY)|THE END)[.!]?$/i;
const UPPER = /\p{Lu}/u;
const LOWER = /\p{Ll}/u;
/** The forms a transition ends in: "… TO:", "FADE IN:", "… OUT.", "INTERCUT WITH:", "BURN TO PINK.". */
const TRANSITION_FORM = /(?:\bTO:|\bIN:|\bWITH:|\bOUT\.|\bTO\s+[^\p{Ll}]+\.)$/u;
/** Words that tell a heading without INT. or EXT. from a name. */
const HEADING_WORDS =
  /\b(?:POV|ANGLE ON|CLOSE ON|INSERT|BACK (?:IN|TO|AT|ON|INSIDE)|LATER|CONTINUOUS|FLASHBACK|MONTAGE|SERIES OF SHOTS|(?:IN|AT|ON|INSIDE|OUTSIDE) THE)\b|\s[-–—]\s/;
const SPEECH: ReadonlySet<Element> = new Set(['character', 'dialogue', 'parenthetical']);

/** A tab advances to the next stop, half an inch of a typed page. */
const TAB_COLUMNS = 5;
/** Two indents this close are one: a writer's spaces are not counted exactly. */
const NEAR = 2;
/** A typed page's line, in columns: what a centred line is centred in. */
const LINE_COLUMNS = 60;

export const HEADING_REASON = 'Read as a scene heading from where it stands. Check that it begins a scene.';

interface Line {
  text: string;
  indent: number;
  caps: boolean;
  lower: boolean;
  parens: boolean;
  /** A short line in capitals that could be a name. */
  cueShape: boolean;
  blankBefore: boolean;
  /** Read by its layout: the paragraph names no element of its own. */
  typed: boolean;
}

interface Levels {
  cue?: number;
  speech?: number;
  parenthetical?: number;
  direction: number;
  /** The draft is laid out by indents at all. */
  indented: boolean;
  /** Names seen as cues, without their extensions. */
  cast: ReadonlySet<string>;
  /** Most cues have a blank line before their speech. */
  blankAfterCues: boolean;
}

function indentOf(raw: string): number {
  let col = 0;
  for (const ch of raw) {
    if (ch === '\t') col = (Math.floor(col / TAB_COLUMNS) + 1) * TAB_COLUMNS;
    else if (ch === ' ' || ch === '\u00a0') col++;
    else if (ch !== '\n' && !/\s/.test(ch)) break;
  }
  return col;
}

const nameOf = (text: string) => text.replace(/\s*\([^()]*\)\s*$/, '').trim();
const words = (text: string) => text.split(/\s+/).filter(Boolean).length;

// A paragraph with an element of its own is looked at only for its blank line (and, where it
// follows a transition, for its words: `headingAt`).
const STYLED = [false, true].map((blankBefore): Line => Object.freeze({ text: '', indent: 0, caps: false, lower: false, parens: false, cueShape: false, blankBefore, typed: false }));

function lineOf(p: Paragraph, typed: boolean): Line {
  if (!typed) return STYLED[p.afterBlank ? 1 : 0]!;
  const raw = paragraphText(p);
  const text = raw.trim();
  const caps = UPPER.test(text) && !LOWER.test(text);
  return {
    text,
    indent: indentOf(raw),
    caps,
    lower: LOWER.test(text),
    parens: text.length > 2 && text.startsWith('(') && text.endsWith(')'),
    cueShape: caps && text.length <= 55 && !/[.!?:;,\n]$/.test(text) && !ACT.test(text) && !SCENE.test(text) && !HEADING.test(text) && !STAGE_WORDS.test(text),
    blankBefore: p.afterBlank === true,
    typed,
  };
}

function mode(values: number[]): number | undefined {
  const counts = new Map<number, number>();
  let best: number | undefined;
  let most = 0;
  for (const v of values) {
    const c = (counts.get(v) ?? 0) + 1;
    counts.set(v, c);
    if (c > most || (c === most && best !== undefined && v < best)) [best, most] = [v, c];
  }
  return best;
}

const near = (x: number, level: number | undefined) => level !== undefined && Math.abs(x - level) <= NEAR;

function learn(lines: Line[]): Levels {
  const speechy = (l: Line | undefined) => l !== undefined && l.typed && (l.lower || l.parens) && !l.cueShape;
  const cues: number[] = [];
  for (let i = 0; i < lines.length; i++) if (lines[i]!.typed && lines[i]!.cueShape && speechy(lines[i + 1])) cues.push(i);
  const cue = mode(cues.map((i) => lines[i]!.indent));
  const speech: number[] = [];
  const parens: number[] = [];
  const seen = new Map<string, number>();
  const sure = new Set<string>();
  let blankAfter = 0;
  for (const i of cues) {
    const name = nameOf(lines[i]!.text);
    seen.set(name, (seen.get(name) ?? 0) + 1);
    if (lines[i + 1]!.blankBefore) blankAfter++;
    else sure.add(name);
    if (!near(lines[i]!.indent, cue)) continue;
    let j = i + 1;
    if (lines[j]!.parens) {
      parens.push(lines[j]!.indent);
      j++;
    }
    const said = lines[j];
    if (said && said.typed && !said.parens && !said.cueShape) speech.push(said.indent);
  }
  for (const [name, n] of seen) if (n > 1) sure.add(name);
  // Once, a heading's words say it is no name.
  for (const name of sure) if (seen.get(name) === 1 && HEADING_WORDS.test(name)) sure.delete(name);
  // Directions: lines of words after a blank line that no cue stands over.
  const directions: number[] = [];
  for (let i = 1; i < lines.length; i++) {
    const l = lines[i]!;
    if (l.typed && l.lower && l.blankBefore && !(lines[i - 1]!.cueShape && speechy(l))) directions.push(l.indent);
  }
  const direction = mode(directions) ?? 0;
  const levels: Levels = {
    direction,
    indented: lines.some((l) => l.typed && l.indent > 0),
    cast: sure,
    blankAfterCues: blankAfter >= 3 && blankAfter * 2 >= cues.length,
  };
  const speechAt = mode(speech);
  const parenAt = mode(parens);
  if (cue !== undefined) levels.cue = cue;
  if (speechAt !== undefined) levels.speech = speechAt;
  if (parenAt !== undefined) levels.parenthetical = parenAt;
  return levels;
}

/** How a typed draft reads: each paragraph's element, learned once for the document. */
export interface TypedReading {
  /** The element of the paragraph at `i`, given the one before it; a reason when it is not the usual one. */
  element(i: number, previous: Element | undefined): { kind: Element; reason?: string } | undefined;
}

/**
 * The reading of a document's paragraphs; `typed(i)` is whether the paragraph at `i` is read by
 * its layout (it has no element of its own).
 */
export function typedReading(ps: readonly Paragraph[], typed: (i: number) => boolean): TypedReading {
  const lines = ps.map((p, i) => lineOf(p, typed(i)));
  const levels = learn(lines);
  const { indented } = levels;
  const speechLevel = (l: Line) => near(l.indent, levels.speech) || near(l.indent, levels.parenthetical);
  // The line after a cue is its speech: set where speeches are, or, with no indents, words.
  const speechAfter = (i: number) => {
    const next = lines[i + 1];
    if (!next || !next.typed || next.cueShape) return false;
    if (indented && levels.cue !== undefined && levels.speech !== undefined) return speechLevel(next) || next.parens;
    return next.lower || next.parens;
  };
  const headingAt = (i: number) => {
    const l = lines[i];
    if (l === undefined) return false;
    const text = l.typed ? l.text : paragraphText(ps[i]!).trim();
    return HEADING.test(text) || ACT.test(text) || SCENE.test(text) || HEADING_WORDS.test(text);
  };
  const alone = (i: number) => {
    const next = lines[i + 1];
    return (i === 0 || lines[i]!.blankBefore) && (next === undefined || (next.blankBefore && headingAt(i + 1)));
  };
  const setRight = (l: Line) => l.indent >= 30 && l.indent + l.text.length >= 45 && !(levels.cue !== undefined && l.indent <= levels.cue + NEAR);
  const centred = (l: Line) =>
    l.indent > 0 &&
    !near(l.indent, levels.direction) &&
    !near(l.indent, levels.speech) &&
    !near(l.indent, levels.parenthetical) &&
    Math.abs(2 * l.indent + l.text.length - LINE_COLUMNS) <= 16;
  // A direction begins a sentence: words, its first letter a capital.
  const direction = (l: Line | undefined) => {
    if (!l || !l.typed || !l.lower || (indented && speechLevel(l) && !near(l.indent, levels.direction))) return false;
    const first = /\p{L}/u.exec(l.text);
    return first !== null && UPPER.test(first[0]);
  };
  const inCast = (text: string) => levels.cast.has(nameOf(text));

  return {
    element(i, previous) {
      const l = lines[i]!;
      const { text } = l;
      const next = lines[i + 1];
      if (ACT.test(text)) return { kind: 'act' };
      if (SCENE.test(text)) return { kind: 'scene' };
      if (HEADING.test(text)) return { kind: 'sceneHeading' };
      if (TRANSITIONS.has(text)) return { kind: 'transition' };
      if (STAGE_WORDS.test(text)) return centred(l) ? { kind: 'centered' } : { kind: 'action' };
      if (l.caps && (TRANSITION_FORM.test(text) || text.endsWith(':'))) {
        if (setRight(l) || alone(i) || (/\bTO:$/.test(text) && (i === 0 || l.blankBefore))) return { kind: 'transition' };
      }
      const speaking = previous !== undefined && SPEECH.has(previous);
      // A parenthetical stands under a cue, or inside a speech with no blank line before it.
      if (l.parens && (previous === 'character' || (speaking && !l.blankBefore)) && !(indented && near(l.indent, levels.direction) && !speechLevel(l)))
        return { kind: 'parenthetical' };
      if (l.cueShape) {
        const named = inCast(text);
        if (HEADING_WORDS.test(text) && !named && direction(next) && (i === 0 || l.blankBefore)) return { kind: 'sceneHeading', reason: HEADING_REASON };
        if (speechAfter(i)) {
          // Set where cues are, said by a name known as a cue, or followed straight by its words.
          if (indented && levels.cue !== undefined && levels.speech !== undefined) {
            if (near(l.indent, levels.cue) || (named && !near(l.indent, levels.direction)) || (!next!.blankBefore && !near(l.indent, levels.direction))) return { kind: 'character' };
          } else if (named || !next!.blankBefore || (levels.blankAfterCues && words(text) <= 3)) return { kind: 'character' };
        } else if (named && next && next.typed && !next.cueShape && !headingAt(i + 1) && !(indented && near(next.indent, levels.direction) && !near(levels.direction, levels.speech))) {
          // A name known as a cue, over a speech in capitals: "NO!"
          return { kind: 'character' };
        }
        if ((i === 0 || l.blankBefore) && direction(next) && !named) return { kind: 'sceneHeading', reason: HEADING_REASON };
      }
      if (l.caps && centred(l) && !(speaking && !l.blankBefore) && indented && l.indent > levels.direction + NEAR) return { kind: 'centered' };
      if (/^[[(]/.test(text)) return undefined;
      // A cue or a parenthetical is always followed by words said, whatever the blank line,
      // unless the line is set where directions are.
      const atDirection = indented && levels.speech !== undefined && near(l.indent, levels.direction) && !near(levels.direction, levels.speech);
      if (previous === 'character' || (previous === 'parenthetical' && !atDirection)) return { kind: 'dialogue' };
      // Where directions have an indent of their own, a line set there ends the speech.
      if (speaking && !l.blankBefore && !atDirection) return { kind: 'dialogue' };
      return undefined;
    },
  };
}

/** Layout runs: any run with a tab, or three spaces and more. */
const LAYOUT_RUN = /[ \u00a0]*\t[\t \u00a0]*|[ \u00a0]{3,}/g;

/** The words without the tabs and spaces that placed them: none at either end or beside a line break, one space for a run inside. */
export function withoutLayout(content: InlineNode[]): InlineNode[] {
  const out: InlineNode[] = [];
  for (const n of content) {
    if (n.type !== 'text') {
      out.push(n);
      continue;
    }
    // Inside brackets a run only pushed the words along: "(    picking up)" is "(picking up)".
    const text = n.text
      .replace(LAYOUT_RUN, (run, at: number, whole: string) => (whole[at - 1] === '(' || whole[at + run.length] === ')' ? '' : ' '))
      .replace(/[ \t\u00a0]*\n[ \t\u00a0]*/g, '\n');
    out.push(text === n.text ? n : { ...n, text });
  }
  // The ends, across as many nodes as they take.
  for (let i = 0; i < out.length; i++) {
    const n = out[i]!;
    if (n.type !== 'text') break;
    const text = n.text.replace(/^[\s\u00a0]+/, '');
    out[i] = { ...n, text };
    if (text) break;
  }
  for (let i = out.length - 1; i >= 0; i--) {
    const n = out[i]!;
    if (n.type !== 'text') break;
    const text = n.text.replace(/[\s\u00a0]+$/, '');
    out[i] = { ...n, text };
    if (text) break;
  }
  return out.filter((n) => n.type !== 'text' || n.text !== '');
}
