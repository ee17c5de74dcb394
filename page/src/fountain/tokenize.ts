// Fountain's block rules, blind to the program's own conventions. The reader wraps them with
// passes that hold back what they would misread; the writer asks them whether a line needs forcing.

export type Token =
  | { type: 'spaces' }
  | { type: 'scene_heading'; text: string; scene_number?: string }
  | { type: 'centered'; text: string }
  | { type: 'transition'; text: string }
  | { type: 'dialogue_begin'; dual?: 'right' | 'left' }
  | { type: 'character'; text: string }
  | { type: 'parenthetical'; text: string }
  | { type: 'dialogue'; text: string }
  | { type: 'lyrics'; text: string }
  | { type: 'dialogue_end' }
  | { type: 'dual_dialogue_begin' }
  | { type: 'dual_dialogue_end' }
  | { type: 'section'; text: string; depth: number }
  | { type: 'synopsis'; text: string }
  | { type: 'note'; text: string }
  | { type: 'page_break' }
  | { type: 'action'; text: string };

export type TextToken = Extract<Token, { text: string }>;

const SEPARATOR = /\n(?:(?! {2}\n)(?:[^\S\n]*| {3,}[^\S\n]*)(?:\n|$))+|^[^\S\n]*(?:\n|$)/;
const SEPARATOR_G = new RegExp(SEPARATOR.source, 'g');

const SCENE_HEADING = /^\s*((?:\*{0,3}_?)?(?:(?:int|i)\.?\/(?:ext|e)|int|ext|est)[. ].+$)|^\s*\.(?!\.+)(\S.*)$/i;
const SCENE_NUMBER = /\s*#([\w.-]+?)#\s*$/;
const TRANSITION = /^\s*((?:FADE (?:TO BLACK|OUT)|CUT TO BLACK)\.|.+ TO\:)[^\S\n]*$|^\s*> *(.+)$/;
// "Lower case" is every script's lower case, not ASCII's alone: a line of Cyrillic words is no cue.
const SPEECH =
  /(?!^\s*\\@|^\s*[!.>~=#])(?!^\s*[0-9 _*]+(?:\(.*\))?[*_]*(?:\^?)?\s*\n)(^\s*(?:@[^^()\n]+|[^^()\n\p{Ll}\p{Lt}]+(?<!(?:BLACK|OUT)\.|TO:\s*))(?:\(.*\))?[ *_]*)(\^?)?\s*\n(?!\n+)([\s\S]+)/uy;
const PARENTHETICAL =
  /^ *(?:(?<u1>_{0,1})(?<s1>\*{0,3})(?=.+\k<s1>\k<u1>)|(?<s2>\*{0,3})(?<u2>_{0,1})(?=.+\k<u2>\k<s2>))(\(.+?\))(\k<s1>\k<u1>|\k<u2>\k<s2>) *$/;
const SUNG_LINE = /^~(?! )./;
const SECTION = /^\s*(#+) *(.*)$/;
const SYNOPSIS = /^\s*=(?!=+) *(.*)$/;
const NOTE = /^\[{2}(?!\[+)(.+)]{2}(?!\[+)$/;
const LYRICS = /^\s*~(?! ).+(?:\n\s*~(?! ).+)*$/;
const PAGE_BREAK = /^={3,}$/;

/** The blocks of a body, in order: the pieces between separators, empty ones skipped. */
export function splitBlocks(body: string): string[] {
  return body.split(SEPARATOR_G).filter((b) => b.length > 0);
}

export function isSpacesBlock(block: string): boolean {
  return SEPARATOR.test(block);
}

export function matchSceneHeading(block: string): { text: string; scene_number?: string } | null {
  const m = SCENE_HEADING.exec(block);
  if (!m) return null;
  let text = (m[1] ?? m[2] ?? '').trim();
  const n = SCENE_NUMBER.exec(text);
  if (n) {
    text = text.slice(0, n.index);
    return { text, scene_number: n[1]! };
  }
  return { text };
}

const LINE_TERMINATOR = /[\n\r\u2028\u2029]/;

// Equivalent to `^\s*>.+<[^\S\r\n]*(?:\s*>.+<[^\S\r\n]*)*$`, without its exponential backtracking.
export function isCentered(block: string): boolean {
  if (!block.includes('>') || !block.includes('<')) return false;
  const pieces = block.split(LINE_TERMINATOR);
  let seen = false;
  for (let i = 0; i < pieces.length; i++) {
    const t = pieces[i]!.trim();
    if (t === '') {
      if (i === pieces.length - 1) return false;
      continue;
    }
    if (t.length < 3 || t[0] !== '>' || t[t.length - 1] !== '<') return false;
    seen = true;
  }
  return seen;
}

export function centeredText(block: string): string {
  return block.replace(/[^\S\n]*[<>][^\S\n]*/g, '');
}

export function matchTransition(block: string): string | null {
  // Every form ends in "TO:" or one of three words, or opens with ">".
  if (!block.includes('TO:') && !block.includes('>') && !block.includes('BLACK.') && !block.includes('OUT.')) return null;
  const m = TRANSITION.exec(block);
  if (!m) return null;
  return (m[1] ?? m[2] ?? '').trim();
}

export function matchSpeech(block: string): { cue: string; dual: boolean; lines: string } | null {
  // Sticky: a speech can only begin at the top of its block, so no other start is tried.
  SPEECH.lastIndex = 0;
  const m = SPEECH.exec(block);
  if (!m) return null;
  return { cue: m[1]!, dual: m[2] === '^', lines: m[3]! };
}

export function isParentheticalLine(line: string): boolean {
  return PARENTHETICAL.test(line);
}

export function isSungLine(trimmedLine: string): boolean {
  return SUNG_LINE.test(trimmedLine);
}

export function matchSection(block: string): { depth: number; text: string } | null {
  if (!block.includes('#')) return null;
  const m = SECTION.exec(block);
  return m ? { depth: m[1]!.length, text: m[2]! } : null;
}

export function matchSynopsis(block: string): string | null {
  if (!block.includes('=')) return null;
  const m = SYNOPSIS.exec(block);
  return m ? m[1]! : null;
}

export function matchNote(block: string): string | null {
  const m = NOTE.exec(block);
  return m ? m[1]! : null;
}

export function isLyrics(block: string): boolean {
  return block.includes('~') && LYRICS.test(block);
}

export function isPageBreak(block: string): boolean {
  return PAGE_BREAK.test(block);
}

export function actionText(block: string): string {
  return block
    .split('\n')
    .map((line) =>
      line.replace(/^([^\S\n]*)!(?! )/, '$1').replace(/^( *)(\t+)/, (_, sp: string, tabs: string) => sp + '    '.repeat(tabs.length)),
    )
    .join('\n');
}

function speechLineTokens(lines: string, out: Token[]): void {
  for (const raw of lines.split('\n')) {
    if (raw === '') continue;
    const line = raw === '  ' ? '' : raw.trim();
    const last = out[out.length - 1];
    if (isParentheticalLine(line)) {
      out.push({ type: 'parenthetical', text: line });
    } else if (isSungLine(line)) {
      if (last?.type === 'lyrics') last.text += '\n' + line.slice(1);
      else out.push({ type: 'lyrics', text: line.slice(1) });
    } else if (last?.type === 'dialogue') {
      last.text += '\n' + line;
    } else {
      out.push({ type: 'dialogue', text: line });
    }
  }
}

/** Reads a script body into tokens in document order. */
export function tokenize(body: string): Token[] {
  const blocks = splitBlocks(body);
  const reversed: Token[][] = [];
  let dualPending = false;
  for (let i = blocks.length - 1; i >= 0; i--) {
    const block = blocks[i]!;
    const tokens: Token[] = [];
    reversed.push(tokens);
    if (isSpacesBlock(block)) {
      tokens.push({ type: 'spaces' });
      continue;
    }
    const heading = matchSceneHeading(block);
    if (heading) {
      tokens.push({ type: 'scene_heading', ...heading });
      continue;
    }
    if (isCentered(block)) {
      tokens.push({ type: 'centered', text: centeredText(block) });
      continue;
    }
    const transition = matchTransition(block);
    if (transition !== null) {
      tokens.push({ type: 'transition', text: transition });
      continue;
    }
    const speech = matchSpeech(block);
    if (speech) {
      const left = dualPending;
      dualPending = speech.dual;
      if (left) tokens.push({ type: 'dual_dialogue_begin' });
      const begin: Token = { type: 'dialogue_begin' };
      if (speech.dual) begin.dual = 'right';
      else if (left) begin.dual = 'left';
      tokens.push(begin);
      let cue = speech.cue.trim();
      if (cue.startsWith('@')) cue = cue.slice(1).trim();
      tokens.push({ type: 'character', text: cue });
      speechLineTokens(speech.lines, tokens);
      tokens.push({ type: 'dialogue_end' });
      if (speech.dual) tokens.push({ type: 'dual_dialogue_end' });
      continue;
    }
    const section = matchSection(block);
    if (section) {
      tokens.push({ type: 'section', ...section });
      continue;
    }
    const synopsis = matchSynopsis(block);
    if (synopsis !== null) {
      tokens.push({ type: 'synopsis', text: synopsis });
      continue;
    }
    const note = matchNote(block);
    if (note !== null) {
      tokens.push({ type: 'note', text: note });
      continue;
    }
    if (isLyrics(block)) {
      tokens.push({
        type: 'lyrics',
        text: block
          .split('\n')
          .map((l) => l.replace(/^\s*~/, ''))
          .join('\n'),
      });
      continue;
    }
    if (isPageBreak(block)) {
      tokens.push({ type: 'page_break' });
      continue;
    }
    tokens.push({ type: 'action', text: actionText(block) });
  }
  const out: Token[] = [];
  for (let i = reversed.length - 1; i >= 0; i--) for (const t of reversed[i]!) out.push(t);
  return out;
}

const TITLE_KEY =
  /^\s*((?:title|credit|authors?|source|notes|draft ?date|date|contact|copyright|revisions?)\:)(?=[^\S\n]*(?:\n(?: {3,}|\t))?\S.*)/i;

// A run of value text that `(?:[^\S\n]*\S.*)+` covers: a non-space character after its last
// character that `.` cannot match.
function valueCovered(s: string): boolean {
  let last = -1;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c === 0x0d || c === 0x2028 || c === 0x2029) last = i;
  }
  return /\S/.test(s.slice(last + 1));
}

// Whether the title-page entry pattern matches at the top of the text; written out by hand
// because the pattern backtracks exponentially on some lines.
function opensWithEntry(text: string): boolean {
  const start = text.search(/\S/);
  if (start < 0) return false;
  let j = start;
  while (j < text.length && /[\w ]/.test(text[j]!)) j++;
  if (text[j] !== ':') return false;
  if (j === start && text[start - 1] !== ' ') return false;
  const lineEnd = text.indexOf('\n', j);
  const rest = text.slice(j + 1, lineEnd < 0 ? text.length : lineEnd);
  if (/\S/.test(rest)) return valueCovered(rest);
  if (lineEnd < 0) return false;
  const nextEnd = text.indexOf('\n', lineEnd + 1);
  const next = text.slice(lineEnd + 1, nextEnd < 0 ? text.length : nextEnd);
  if (/^[\w ]+:/.test(next)) return false;
  const indent = next.startsWith('   ') ? 3 : next.startsWith('\t') ? 1 : 0;
  if (indent === 0) return false;
  return valueCovered(next.slice(indent));
}

/** Whether a text opens with a standard Fountain title page. */
export function opensWithStandardTitlePage(text: string): boolean {
  return TITLE_KEY.test(text) && opensWithEntry(text);
}
