// Canonical writing: every line the Fountain rules would read as another element is written
// behind its element's forcing mark, so a written script reads back as the same document and
// is written with the same bytes on its next save.

import type { BlockNode, InlineNode, ParsedScript, TextNode } from './document';
import { textContent } from './document';
import { normalizeInline, serializeInline, serializeInlineHeld } from './inline';
import { isNaturalCueLine, matchForcedCue } from './cue-line';
import { freeMark, parse, withoutNotes } from './parse';
import { opensWithTitlePage, serializeTitlePage } from './title-page';
import {
  isCentered,
  isLyrics,
  isPageBreak,
  isParentheticalLine,
  isSungLine,
  matchSceneHeading,
  matchSection,
  matchSpeech,
  matchSynopsis,
  matchTransition,
  opensWithStandardTitlePage,
} from './tokenize';

export { serializeInline };

const NATURAL_HEADING = /^(?:(?:int|i)\.?\/(?:ext|e)|int|ext|est)[. ]/i;
const NATURAL_TRANSITION = /^(?:[^a-z\n]+ TO:|FADE (?:TO BLACK|OUT)\.|CUT TO BLACK\.)$/;
const FORCING = /^[ \t]*[.>@~=#!]/;
export const NATURAL_CUE_PATTERN =
  /^(?!\s*\\@|\s*[!.>~=#@])(?!\s*[0-9 _*]+(?:\(.*\))?[*_]*\^?\s*$)\s*[^^()\n\p{Ll}\p{Lt}]+(?<!(?:BLACK|OUT)\.|TO:\s*)(?:\(.*\))?[ *_]*\^?\s*$/u;
const LOWER = /[\p{Ll}\p{Lt}]/u;
const UPPER = /\p{Lu}/u;
export const FORCED_CUE_PATTERN = /^@[^^()\n]+(?:\(.*\))?[ *_]*(\^?)\s*$/;
const isNaturalCue = (line: string) => isNaturalCueLine(line) ?? NATURAL_CUE_PATTERN.test(line);
const EMPTY_LINE = '  ';

interface Marks {
  /** Stands for a line break inside a note while lines are judged. */
  noteBreak: string;
  /** With an index, stands for a boneyard while lines are judged. */
  bone: string;
  /** The boneyards set aside, fences included, by index. */
  bones: string[];
  /** Whether each block's lines are kept for its next writing. */
  remember: boolean;
}

/** A block's inline markup as lines are judged: note breaks and boneyards held as tags. */
function inl(content: readonly InlineNode[] | undefined, m: Marks, noteLineLead = ''): string {
  return serializeInlineHeld(content, m.noteBreak + noteLineLead, (t) => `${m.bone}${m.bones.push('/*' + t + '*/') - 1}${m.bone}`);
}

const hasNote = (c: readonly InlineNode[] | undefined) => !!c?.some((n) => n.type === 'note');
const plainOf = (b: BlockNode) => textContent(b.content);

function isBlankLine(line: string): boolean {
  return line !== EMPTY_LINE && line.trim() === '';
}

/** The block as a reader hands it to the rules: its lines down to the first blank one. */
function readerBlock(lines: readonly string[]): string {
  const out: string[] = [];
  for (const l of lines) {
    if (isBlankLine(l)) break;
    out.push(l === EMPTY_LINE ? '\uE001' : l);
  }
  // The reader leaves the notes out of a line that opens with "@" before the rules judge it.
  const at = out.length > 1 ? /^[^\S\n]*@/.exec(out[0]!) : null;
  if (at) out[0] = at[0] + withoutNotes(out[0]!.slice(at[0].length));
  return out.join('\n');
}

function readAsOther(block: string): boolean {
  return (
    matchSceneHeading(block) !== null ||
    isCentered(block) ||
    matchTransition(block) !== null ||
    matchSpeech(block) !== null ||
    matchSection(block) !== null ||
    matchSynopsis(block) !== null ||
    isLyrics(block) ||
    isPageBreak(block)
  );
}

// Where the reader trims a line, white space at its start is kept behind a backslash; white
// space at its end cannot be, and reads as nothing, so it is not written.
const keepLead = (line: string) => (/^\s/.test(line) ? '\\' + line : line);
const dropTrail = (line: string) => line.trimEnd();
const trimmedLine = (line: string) => keepLead(dropTrail(line));

const doubleBang = (line: string) => line.replace(/^([^\S\n]*)!(?! )/, '$1!!');

const hasWords = (s: string) => /\S/.test(s.replace(/\\([\s\S])/g, '$1').replace(/[*_]/g, ''));

// "! " keeps the line's own spaces only when words follow; otherwise the first space is escaped.
const forceAction = (line: string) => (line.startsWith(' ') && !hasWords(line) ? '!\\' + line : '!' + line);

/** A stage direction's lines, or null when it has nothing to write. */
function writeAction(content: readonly InlineNode[] | undefined, m: Marks): string | null {
  const nodes = normalizeInline(content ?? []);
  if (nodes.length && nodes.every((n) => n.type === 'note')) return inl(nodes, m);
  const lines = inl(nodes, m).split('\n');
  // White-space lines cannot open a block; inside one they are Fountain's empty line.
  while (lines.length && /^[^\S\n]*$/.test(lines[0]!)) lines.shift();
  if (!lines.length) return null;
  for (let i = 0; i < lines.length; i++) {
    if (i > 0 && /^[^\S\n]*$/.test(lines[i]!)) lines[i] = EMPTY_LINE;
    // The rules turn leading tabs into spaces, and read two spaces before a line separator as
    // Fountain's empty line; behind a backslash both stay as they are.
    else lines[i] = lines[i]!.replace(/^( *)\t/, '$1\\\t').replace(/^ {2}(?=[\u2028\u2029])/, '\\  ');
  }
  const first = lines[0]!;
  const forced =
    FORCING.test(first) ||
    (UPPER.test(first) && !LOWER.test(first)) ||
    NATURAL_HEADING.test(first) ||
    /\bTO:\s*$/.test(first) ||
    // Omitted words alone on the first line read back as an omitted block, not as the line's.
    new RegExp(`^\\s*${m.bone}\\d+${m.bone}\\s*$`).test(first) ||
    readAsOther(readerBlock(lines.map((l, i) => (i === 0 ? l : doubleBang(l)))));
  const out = lines.map((l, i) => (i === 0 ? (forced ? forceAction(l) : doubleBang(l)) : doubleBang(l))).join('\n');
  // A line read as a transition first is trimmed by that reading.
  return lines.length === 1 && matchTransition(out) !== null ? dropTrail(out) : out;
}

function writeHeading(b: BlockNode, m: Marks): string | null {
  // Words ending like a scene number keep their last "#" behind a backslash.
  const text = trimmedLine(inl(b.content, m)).replace(/(#[\w.-]+)#(\s*)$/, '$1\\#$2');
  const number = b.attrs?.sceneNumber;
  if (text === '') return number ? `.#${number}#` : null;
  const natural = NATURAL_HEADING.test(text) && matchSceneHeading(text)?.text === text;
  // After the forcing "." a second "." would unforce the heading.
  const line = natural ? text : '.' + (text.startsWith('.') ? '\\' + text : text);
  return number ? `${line} #${number}#` : line;
}

function cueLine(b: BlockNode, m: Marks): string {
  let line = trimmedLine(inl(b.content, m));
  if (b.attrs?.extension) line += ' ' + b.attrs.extension;
  if (b.attrs?.dual) line += ' ^';
  return line;
}

function hasCueLine(b: BlockNode): boolean {
  return hasNote(b.content) || plainOf(b).trim() !== '';
}

function writeCue(b: BlockNode, m: Marks): string | null {
  const line = cueLine(b, m);
  if (line.trim() === '') return null;
  // Judged as the reader hands it over: a forced cue without its notes.
  const readable = (l: string) =>
    !l.includes('\n') && matchSpeech((l.startsWith('@') ? '@' + withoutNotes(l.slice(1)) : l) + '\nx') !== null;
  const dual = !!b.attrs?.dual;
  const forcedOk = (l: string) => {
    const f = matchForcedCue(l);
    return !!f && f.dual === dual;
  };
  if (!hasCueLine(b)) {
    // No name: as it is when that reads, else behind "@", else not as a cue at all.
    if (readable(line)) return line;
    return forcedOk('@' + line) && readable('@' + line) ? '@' + line : UNREADABLE_CUE;
  }
  let at = hasNote(b.content) || LOWER.test(plainOf(b));
  if (!at && !line.includes('\n') && !isNaturalCue(line)) at = forcedOk('@' + line);
  const out = at ? '@' + line : line;
  return readable(out) ? out : UNREADABLE_CUE;
}

/** A cue line the rules cannot read as a cue in any form. */
const UNREADABLE_CUE = '';

function writeDialogue(b: BlockNode, m: Marks): string {
  return inl(b.content, m)
    .split('\n')
    .map((l) => {
      l = trimmedLine(l);
      if (l === '') return EMPTY_LINE;
      // A speech line that the rules would take for a bracket or a sung line is escaped.
      const t = l.trim();
      if (isParentheticalLine(t)) return l.replace('(', '\\(');
      if (isSungLine(t)) return l.replace('~', '\\~');
      return l;
    })
    .join('\n');
}

function writeTransition(b: BlockNode, m: Marks): string {
  const text = trimmedLine(inl(b.content, m));
  if (!hasNote(b.content) && !FORCING.test(text) && matchSceneHeading(text) === null && NATURAL_TRANSITION.test(text))
    return text;
  return '> ' + text.replace(/<([^\S\n]*)$/, '\\<$1');
}

/** A lyric's verses, each a list of lines written with "~" in front. */
function lyricVerses(b: BlockNode, m: Marks): string[] {
  type Line = { nodes: InlineNode[]; breakMarks?: TextNode['marks'] };
  const lines: Line[] = [{ nodes: [] }];
  for (const n of normalizeInline(b.content ?? [])) {
    if (n.type !== 'text') {
      lines[lines.length - 1]!.nodes.push(n);
      continue;
    }
    const parts = n.text.split('\n');
    parts.forEach((p, i) => {
      if (i > 0) lines.push({ nodes: [], breakMarks: n.marks });
      if (p) lines[lines.length - 1]!.nodes.push(n.marks ? { type: 'text', text: p, marks: n.marks } : { type: 'text', text: p });
    });
  }
  const verses: InlineNode[][] = [];
  let verse: InlineNode[] | null = null;
  for (const line of lines) {
    const blank = !hasNote(line.nodes) && textContent(line.nodes).trim() === '';
    if (blank) {
      verse = null;
      continue;
    }
    const nodes = [...line.nodes];
    const head = nodes[0];
    if (head?.type === 'text' && !head.marks) {
      const t = head.text.replace(/^ +/, '');
      if (t) nodes[0] = { type: 'text', text: t };
      else nodes.shift();
    }
    if (!verse) {
      verse = [];
      verses.push(verse);
    } else {
      verse.push(line.breakMarks ? { type: 'text', text: '\n', marks: line.breakMarks } : { type: 'text', text: '\n' });
    }
    verse.push(...nodes);
  }
  return verses.map((v) =>
    inl(v, m, '~')
      .split('\n')
      .map((l) => '~' + dropTrail(l))
      .join('\n'),
  );
}

function writeCentered(b: BlockNode, m: Marks): string {
  return inl(b.content, m)
    .split('\n')
    .map((l) => `> ${trimmedLine(l)} <`)
    .join('\n');
}

interface Written {
  block: BlockNode;
  /** The block's type as written: a speech part with no cue above is written as a stage direction. */
  as: BlockNode['type'];
  text: string;
  held: boolean;
  verses?: string[];
}

const SPEECH_PART = new Set(['parenthetical', 'dialogue', 'lyric']);

// An autosave writes the whole play every few seconds of typing, and judging each block's lines
// against the reading rules is most of that: a block the editor left untouched keeps its object,
// so its lines are judged once. Blocks are never changed in place.
const writtenBefore = new WeakMap<BlockNode, { how: string; content: unknown; attrs: unknown; text: string | null }>();

function writtenOnce(b: BlockNode, way: string, m: Marks, write: () => string | null): string | null {
  if (!m.remember) return write();
  const how = `${way}|${m.noteBreak}|${m.bone}`;
  const known = writtenBefore.get(b);
  if (known && known.how === how && known.content === b.content && known.attrs === b.attrs) return known.text;
  const bones = m.bones.length;
  const text = write();
  // A boneyard inside the words is written by its place among the script's, which moves.
  if (m.bones.length === bones) writtenBefore.set(b, { how, content: b.content, attrs: b.attrs, text });
  return text;
}

function isWordless(b: BlockNode): boolean {
  return b.type === 'dialogue' && !hasNote(b.content) && plainOf(b).trim() === '';
}

function writeBody(blocks: readonly BlockNode[], m: Marks, forceFirst: boolean): string {
  const bones = m.bones;
  // Blocks with no line, and the wordless speech that parts two verses, are left out.
  const verseCache = new Map<BlockNode, string[]>();
  let list = blocks.filter((b) => {
    if (b.type === 'parenthetical') return serializeInline(b.content) !== '';
    if (b.type === 'lyric') {
      const v = lyricVerses(b, m);
      verseCache.set(b, v);
      return v.length > 0;
    }
    return true;
  });
  list = list.filter((b, i) => {
    if (!isWordless(b)) return true;
    let p = i - 1;
    while (p >= 0 && isWordless(list[p]!)) p--;
    let n = i + 1;
    while (n < list.length && isWordless(list[n]!)) n++;
    return !(list[p]?.type === 'lyric' && list[n]?.type === 'lyric');
  });

  const held = new Set<BlockNode>();
  for (let i = 0; i < list.length; i++) {
    const b = list[i]!;
    if (b.type !== 'character' || !hasCueLine(b)) continue;
    let last = i;
    let j = i + 1;
    for (; j < list.length && SPEECH_PART.has(list[j]!.type); j++) if (list[j]!.type !== 'lyric') last = j;
    for (let k = i; k <= last; k++) held.add(list[k]!);
  }

  const written: Written[] = [];
  let inSpeech = false;
  for (const b of list) {
    let as = b.type;
    let text: string | null;
    let verses: string[] | undefined;
    const isHeld = held.has(b);
    if ((b.type === 'parenthetical' || b.type === 'dialogue') && !inSpeech) {
      // No cue above: the words are kept as a stage direction.
      as = 'action';
      const content: InlineNode[] =
        b.type === 'parenthetical'
          ? [{ type: 'text', text: '(' }, ...(b.content ?? []), { type: 'text', text: ')' }]
          : [...(b.content ?? [])];
      text = writtenOnce(b, 'loose', m, () => writeAction(content, m));
    } else text = b.type === 'lyric' ? writeBlock(b, m) : writtenOnce(b, 'own', m, () => writeBlock(b, m));
    if (b.type === 'character' && text === UNREADABLE_CUE) {
      // Kept as a stage direction, its speech after it, rather than written as a cue that
      // would read back as something else.
      as = 'action';
      const ext = [b.attrs?.extension, b.attrs?.dual ? '^' : undefined].filter(Boolean).join(' ');
      text = writtenOnce(b, 'cue-as-action', m, () => writeAction([...(b.content ?? []), ...(ext ? [{ type: 'text' as const, text: ' ' + ext }] : [])], m));
    }
    if (b.type === 'lyric') {
      verses = verseCache.get(b) ?? lyricVerses(b, m);
      text = verses.join(isHeld ? '\n' + EMPTY_LINE + '\n' : '\n\n');
      // Outside a speech every verse must read as sung lines by itself; one that cannot (a
      // line break the rules do not know) is kept as a stage direction.
      const cueAbove = written[written.length - 1]?.as === 'character' && inSpeech;
      if (!isHeld && !cueAbove && !verses.every((v) => isLyrics(v))) {
        as = 'action';
        verses = undefined;
        text = writeAction(b.content, m);
      }
    }
    if (text === null) {
      // Nothing of it is written, so what follows is no longer under its cue.
      if (!SPEECH_PART.has(b.type)) inSpeech = false;
      continue;
    }
    if (as === 'character') inSpeech = true;
    else if (b.type === 'lyric') inSpeech = inSpeech && isHeld;
    else if (as !== 'parenthetical' && as !== 'dialogue') inSpeech = false;
    const w: Written = { block: b, as, text, held: isHeld };
    if (verses) w.verses = verses;
    written.push(w);
  }

  const firstWords = written.findIndex((w) => w.text.trim() !== '');
  if (forceFirst && firstWords >= 0) forceAtTop(written[firstWords]!);

  let out = '';
  for (let i = 0; i < written.length; i++) {
    const w = written[i]!;
    const prev = written[i - 1];
    if (prev) out += joinBefore(prev, w);
    out += w.as === 'boneyard' ? `${m.bone}${bones.push(w.text) - 1}${m.bone}` : w.text;
    const next = written[i + 1];
    if (
      w.as === 'character' &&
      hasCueLine(w.block) &&
      !(next && SPEECH_PART.has(next.as)) &&
      !plainOf(w.block).includes('\n')
    )
      out += '\n' + EMPTY_LINE;
  }

  // White-space lines above the first words are written empty.
  out = out.replace(/^(?:[^\S\n]*\n)+/, (top) => '\n'.repeat(top.length - top.replaceAll('\n', '').length));
  if (/(?:^|\n) {2}(?:\n|$)/.test(out)) out = clearOpeningEmptyLines(out);
  return out;
}

function forceAtTop(w: Written): void {
  if (w.as === 'transition') {
    w.text = '> ' + w.text;
  } else if (w.as === 'character') {
    const firstLine = w.text.split('\n')[0]!;
    if (matchForcedCue('@' + firstLine)) w.text = '@' + w.text;
  } else {
    w.text = w.text.replace(/^(\s*)/, '$1!');
  }
}

function joinBefore(prev: Written, w: Written): string {
  const cueAbove = prev.as === 'character';
  if (w.as === 'lyric') {
    if (w.held) return prev.as === 'lyric' ? '\n' + EMPTY_LINE + '\n' : '\n';
    return cueAbove ? '\n' : '\n\n';
  }
  if (w.as === 'parenthetical' || w.as === 'dialogue') {
    if (cueAbove || prev.as === 'parenthetical' || prev.as === 'dialogue' || (prev.as === 'lyric' && prev.held))
      return '\n';
    return '\n\n';
  }
  return '\n\n';
}

/** Fountain's empty line opening a block holds nothing together: written empty. */
function clearOpeningEmptyLines(text: string): string {
  const lines = text.split('\n');
  let top = true;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    if (/\S/.test(line)) top = false;
    else if (top) {
      if (line === EMPTY_LINE) lines[i] = '';
    } else if (line !== EMPTY_LINE) top = true;
  }
  return lines.join('\n');
}

function writeBlock(b: BlockNode, m: Marks): string | null {
  switch (b.type) {
    case 'act':
      return '# ' + trimmedLine(inl(b.content, m));
    case 'scene':
      return '#'.repeat(b.attrs?.level ?? 2) + ' ' + trimmedLine(inl(b.content, m));
    case 'sceneHeading':
      return writeHeading(b, m);
    case 'action':
      return writeAction(b.content, m);
    case 'character':
      return writeCue(b, m);
    case 'parenthetical':
      return '(' + inl(b.content, m) + ')';
    case 'dialogue':
      return writeDialogue(b, m);
    case 'transition':
      return writeTransition(b, m);
    case 'lyric':
      return '';
    case 'centered':
      return writeCentered(b, m);
    case 'synopsis':
      return '= ' + trimmedLine(inl(b.content, m));
    case 'pageBreak':
      return '===';
    case 'boneyard':
      return '/*' + textContent(b.content) + '*/';
  }
}

function holdsPrivateMarks(script: ParsedScript): boolean {
  const pua = /[\uE000-\uE005]/;
  const inline = (c: readonly InlineNode[] | undefined): boolean =>
    !!c?.some((n) => (n.type === 'text' ? pua.test(n.text) : inline(n.content)));
  return script.doc.content.some(
    (b) => inline(b.content) || (b.attrs?.extension !== undefined && pua.test(b.attrs.extension)),
  );
}

export interface SerializeOptions {
  /**
   * Keep each block's written lines for the next writing of the same block object (the default):
   * an autosave writes the same blocks again and again. Off for blocks written once and dropped.
   */
  remember?: boolean;
}

/** Writes a script as canonical Fountain text. */
export function serialize(script: ParsedScript, options: SerializeOptions = {}): string {
  // Marks only need lengthening in the rare script that holds private-use characters itself.
  const all = holdsPrivateMarks(script) ? JSON.stringify(script.doc) : '';
  // A digit inside the tag keeps two tags, or a tag beside the script's own character, apart.
  const nb = freeMark('\uE003', all);
  const m: Marks = { noteBreak: nb + '0' + nb, bone: freeMark('\uE005', all), bones: [], remember: options.remember ?? true };
  const titlePage = serializeTitlePage(script.frontMatter);
  const blocks = script.doc.content;
  const boneTag = new RegExp(`${m.bone}(\\d+)${m.bone}`, 'g');
  const unmask = (s: string, bones: readonly string[]) => {
    if (bones.length) s = s.replace(boneTag, (_x, n: string) => bones[Number(n)]!);
    return s.includes(m.noteBreak) ? s.replaceAll(m.noteBreak, '\n') : s;
  };
  let body = writeBody(blocks, m, false);
  // Both tests read no further than the first blank line.
  const looksLikeTitlePage = (s: string) => {
    const top = unmask(s.slice(0, (s.indexOf('\n\n') + 1 || s.length + 1) - 1), m.bones);
    return opensWithStandardTitlePage(top) || (titlePage === '' && opensWithTitlePage(top));
  };
  if (looksLikeTitlePage(body)) {
    m.bones = [];
    body = writeBody(blocks, m, true);
  }
  body = unmask(body, m.bones);
  let out = !/\S/.test(body) ? titlePage : titlePage ? titlePage + '\n\n' + body : body;
  let end = out.length;
  while (end > 0 && out.charCodeAt(end - 1) === 10) end--;
  out = out.slice(0, end) + '\n';
  return out.includes('\\[[') || out.includes('\\]]') ? looseBrackets(out) : out;
}

/**
 * Double brackets that cannot open or close a note are written as typed, without the backslash
 * other tools would show: a "[[" with no "]]" after it before a blank line, a "]]" with no note
 * open. The text is kept only if it reads back the same.
 */
function looseBrackets(text: string): string {
  const chunks = text.split(/(\n[ \t]*\n)/);
  let changed = false;
  for (let c = 0; c < chunks.length; c += 2) {
    const chunk = chunks[c]!;
    if (!chunk.includes('\\[[') && !chunk.includes('\\]]')) continue;
    // Where the unescaped "]]" stand, and where an escape is its own (an even run of backslashes before it).
    const own = (at: number) => {
      let k = at - 1;
      while (k >= 0 && chunk[k] === '\\') k--;
      return (at - 1 - k) % 2 === 0;
    };
    let lastClose = -1;
    for (let i = chunk.indexOf(']]'); i >= 0; i = chunk.indexOf(']]', i + 1)) if (own(i)) lastClose = i;
    let out = '';
    let open = false;
    for (let i = 0; i < chunk.length; i++) {
      const ch = chunk[i]!;
      if (ch === '\\' && own(i) && (chunk.startsWith('[[', i + 1) || chunk.startsWith(']]', i + 1))) {
        const opening = chunk[i + 1] === '[';
        if (opening ? i > lastClose : !open) {
          out += opening ? '[[' : ']]';
          i += 2;
          changed = true;
          continue;
        }
        out += chunk.slice(i, i + 3);
        i += 2;
        continue;
      }
      if (own(i) && chunk.startsWith('[[', i)) {
        open = true;
        out += '[[';
        i++;
        continue;
      }
      if (own(i) && chunk.startsWith(']]', i)) {
        open = false;
        out += ']]';
        i++;
        continue;
      }
      out += ch;
    }
    chunks[c] = out;
  }
  if (!changed) return text;
  const loose = chunks.join('');
  return JSON.stringify(parse(loose)) === JSON.stringify(parse(text)) ? loose : text;
}
