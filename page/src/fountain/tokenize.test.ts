import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { isNaturalCueLine, matchForcedCue } from './cue-line';
import { FORCED_CUE_PATTERN, NATURAL_CUE_PATTERN } from './serialize';
import {
  eachBlockTokens,
  isCentered,
  isSpacesBlock,
  matchSceneHeading,
  matchTransition,
  matchSpeech,
  matchSpeechPattern,
  opensWithStandardTitlePage,
  SCENE_NUMBER_PATTERN,
  sceneNumber,
  SEPARATOR_PATTERN,
  splitBlocks,
  speechUnderCue,
  tokenize,
  type Token,
  UNDECIDED,
} from './tokenize';

// The reader hands the tokenizer its body behind one line feed.
const kinds = (body: string) =>
  tokenize('\n' + body)
    .filter((t) => !['dialogue_begin', 'dialogue_end'].includes(t.type))
    .map((t) => ('text' in t ? `${t.type}:${t.text}` : t.type));

describe('block rules', () => {
  it.each([
    ['MARA\nHello.', ['character:MARA', 'dialogue:Hello.']],
    ['Mara\nHello.', ['action:Mara\nHello.']],
    ['MARA', ['action:MARA']],
    ['MARA\n(beat)', ['character:MARA', 'parenthetical:(beat)']],
    ['1234\nHello.', ['action:1234\nHello.']],
    ['@Ivo\nHi.', ['character:Ivo', 'dialogue:Hi.']],
    ['Smash cut TO:', ['transition:Smash cut TO:']],
    ['X TO:\nmore', ['action:X TO:\nmore']],
    ['> FADE <', ['centered:FADE']],
    ['> a < b <', ['centered:ab']],
    ['> BLACKOUT.', ['transition:BLACKOUT.']],
    ['> Smash cut TO:', ['transition:> Smash cut TO:']],
    ['!He points TO:', ['transition:!He points TO:']],
    ['## Back TO:', ['transition:## Back TO:']],
    ['===', ['page_break']],
    ['= a word', ['synopsis:a word']],
    ['== word', ['action:== word']],
    ['[[a]][[b]]', ['note:a]][[b']],
    ['INT. HOUSE #12A#', ['scene_heading:INT. HOUSE']],
    ['int. house', ['scene_heading:int. house']],
    ['INTERIOR HOUSE', ['action:INTERIOR HOUSE']],
    ['.BASEMENT', ['scene_heading:BASEMENT']],
    ['...and then', ['action:...and then']],
    ['### Deep', ['section:Deep']],
    ['~la\n~la la', ['lyrics:la\nla la']],
    ['!x\n\tindented', ['action:x\n    indented']],
    ['MARA\none\n  \ntwo', ['character:MARA', 'dialogue:one\n\ntwo']],
    ['one\n  \ntwo', ['action:one\n  \ntwo']],
    ['one\n   \ntwo', ['action:one', 'action:two']],
    ['MARA\n(a) and (b)\n()', ['character:MARA', 'parenthetical:(a) and (b)', 'dialogue:()']],
    ['MARA\n*(beat)*', ['character:MARA', 'parenthetical:*(beat)*']],
  ])('%j', (body, expected) => {
    expect(kinds(body)).toEqual(expected);
  });

  it('marks the right-hand speaker of dual dialogue', () => {
    const tokens = tokenize('\nMARA\nOne.\n\nIVO ^\nTwo.');
    const begins = tokens.filter((t) => t.type === 'dialogue_begin');
    expect(begins).toEqual([
      { type: 'dialogue_begin', dual: 'left' },
      { type: 'dialogue_begin', dual: 'right' },
    ]);
    expect(tokens.find((t) => t.type === 'character' && t.text === 'IVO')).toBeTruthy();
    expect(tokens[0]!.type).toBe('dual_dialogue_begin');
    // A right-hand speaker over another is the left half of that pair too; other blocks between do not part them.
    const chain = tokenize('\nA\nx\n\nB ^\ny\n\nAn act.\n\nC ^\nz');
    expect(chain.filter((t) => t.type === 'dialogue_begin').map((t) => t.dual)).toEqual(['left', 'right', 'right']);
    expect(chain.filter((t) => t.type === 'dual_dialogue_begin')).toHaveLength(2);
  });

  it('hands over block by block the tokens of the whole script', () => {
    // Block by block no speech learns of the one below: the marks of a left half are all it lacks.
    const LINES = ['', '', 'MARA', 'IVO ^', '@ivo', 'Hi.', 'There.', '(beat)', '~la', '~ la', 'A *b*', 'CUT TO:', '# Act', '= syn', '> x <', '===', 'INT. X', '[[n]]', '  '];
    fc.assert(
      fc.property(fc.array(fc.constantFrom(...LINES), { maxLength: 40 }), (body) => {
        const lines = ['', ...body];
        const whole = tokenize(lines.join('\n'))
          .filter((t) => t.type !== 'dual_dialogue_begin')
          .map((t) => (t.type === 'dialogue_begin' && t.dual === 'left' ? { type: 'dialogue_begin' } : t));
        const seen: Token[] = [];
        eachBlockTokens(lines, (tokens, count) => {
          for (let i = 0; i < count; i++) if (tokens[i]) seen.push({ ...tokens[i]! });
        });
        expect(seen).toEqual(whole);
      }),
      { numRuns: 1000 },
    );
  }, 60_000);

  it('takes a white-space line at the very top alone', () => {
    expect(splitBlocks('  \nMARA\nHi')).toEqual(['MARA\nHi']);
    expect(tokenize('\n  \nMARA\nHi')[0]).toEqual({ type: 'spaces' });
  });

  it('stays quick on lines that make backtracking patterns explode', () => {
    // Centered and title-page patterns written as patterns backtrack exponentially on these.
    const angles = '>' + '<>'.repeat(40) + 'x';
    expect(tokenize('\n' + angles)[0]!.type).toBe('transition');
    expect(opensWithStandardTitlePage('Title: ' + 'a '.repeat(40) + '\u2028\n')).toBe(false);
  });
});

describe('standard title page test', () => {
  it.each([
    ['Notes: buy milk', true],
    ['TITLE: X', true],
    ['Foo: bar', false],
    ['Title:\n   The Play', true],
    ['Title:\n   Author: X', false],
    ['Title:', false],
    ['Draft date: 1 May', true],
    ['\n\nTitle: X', true],
  ])('%j → %s', (text, expected) => {
    expect(opensWithStandardTitlePage(text)).toBe(expected);
  });
});

describe('hand-written rules decide as their patterns', () => {
  // The rules' own patterns backtrack badly on long lines; the hand-written forms must agree with
  // them on every text, which short texts of the characters that matter show.
  const unit = fc.constantFrom(...'aZ09 _*^()@!.#=~>\\:\t\n\n\n\u2028\r'.split(''), 'TO:', 'BLACK.', 'OUT.', '  ', 'é', 'Ж', 'ж', '(x)');
  const textArb = fc.array(unit, { maxLength: 14 }).map((a) => a.join(''));
  const runs = { numRuns: Number(process.env.RULES_FUZZ_RUNS ?? 3000) };

  it('splits blocks and finds spacing as the separator pattern does', () => {
    const g = new RegExp(SEPARATOR_PATTERN.source, 'g');
    fc.assert(
      fc.property(textArb, (s) => {
        expect(splitBlocks(s)).toEqual(s.split(g).filter((b) => b.length > 0));
        expect(isSpacesBlock(s)).toBe(SEPARATOR_PATTERN.test(s));
        expect(tokenize(s).some((t) => t.type === 'spaces')).toBe(splitBlocks(s).some(isSpacesBlock));
      }),
      runs,
    );
  }, 60_000);

  it('reads a speech as the speech pattern does', () => {
    fc.assert(
      fc.property(textArb, (s) => {
        expect(matchSpeech(s)).toEqual(matchSpeechPattern(s));
      }),
      runs,
    );
  }, 60_000);

  it('decides a speech from its first two lines as from the whole block', () => {
    fc.assert(
      fc.property(textArb, textArb, (first, text) => {
        if (first.includes('\n')) return;
        // A line of white space under the cue is the case where the line feed does not decide.
        for (const rest of [text, '  \n' + text, ' ' + text]) {
          const block = first + '\n' + rest;
          const u = speechUnderCue(first, rest.split('\n')[0]!);
          if (u === UNDECIDED) continue;
          // Taken at once: the answer is one object that the next call fills again.
          const under = u && { ...u };
          // Where it decides, the block is no heading, centred text or transition either.
          expect([matchSceneHeading(block), isCentered(block), matchTransition(block)]).toEqual([null, false, null]);
          const m = matchSpeech(block);
          expect(under && { cue: block.slice(0, under.cueEnd), dual: under.dual, lines: block.slice(under.linesAt) }).toEqual(m);
        }
      }),
      runs,
    );
  }, 60_000);

  it('finds a scene number as its pattern does', () => {
    fc.assert(
      fc.property(fc.array(fc.constantFrom('#', 'a', '1', '.', '-', ' ', '\t', 'x y', '_'), { maxLength: 10 }), (a) => {
        const s = a.join('');
        const m = SCENE_NUMBER_PATTERN.exec(s);
        expect(sceneNumber(s)).toEqual(m ? { at: m.index, number: m[1] } : null);
      }),
      runs,
    );
  }, 60_000);

  it('takes a line for a natural or a forced cue as the writer patterns do', () => {
    fc.assert(
      fc.property(textArb, (s) => {
        const natural = isNaturalCueLine(s);
        if (natural !== null) expect(natural).toBe(NATURAL_CUE_PATTERN.test(s));
        const f = FORCED_CUE_PATTERN.exec('@' + s);
        expect(matchForcedCue('@' + s)).toEqual(f ? { dual: f[1] === '^' } : null);
      }),
      runs,
    );
  }, 60_000);
});
