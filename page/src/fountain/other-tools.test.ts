// Files we write read the same in another Fountain reader: fountain-js reads the same elements
// from our written file as from the hand-written original.
import { readdirSync, readFileSync } from 'node:fs';
import { Fountain } from 'fountain-js';
import { describe, expect, it } from 'vitest';
import { parse } from './parse';
import { serialize } from './serialize';
import { writeKept } from './kept-text';
import { titleWords } from './title-words';

const dir = new URL('./fixtures/', import.meta.url);
const fixtures = readdirSync(dir)
  .filter((f) => f.endsWith('.fountain'))
  .sort()
  .map((f) => [f, readFileSync(new URL(f, dir), 'utf8')] as const);

// The title page is not compared: its keys are ours to write (several authors as one key, house
// keys in a fixed order); fountain-js's spacing tokens are no elements.
const ELEMENTS = new Set([
  'scene_heading', 'action', 'dialogue_begin', 'character', 'dialogue', 'parenthetical', 'dialogue_end',
  'dual_dialogue_begin', 'dual_dialogue_end', 'transition', 'centered', 'lyrics', 'note', 'section', 'synopsis',
  'page_break', 'boneyard_begin', 'boneyard_end',
]);

/** What fountain-js reads, element by element; its text with backslash escapes taken as the characters they escape. */
function elements(text: string): string[] {
  const tokens = new Fountain().parse(text, true).tokens ?? [];
  return tokens
    .filter((t) => ELEMENTS.has(t.type))
    .map((t) => (typeof t.text === 'string' ? `${t.type}:${t.text.replace(/\\(?=[!-/:-@[-`{-~])/g, '')}` : t.type));
}

/** Scripts fountain-js cannot read at all, with the reason. */
const UNREADABLE: Record<string, string> = {
  // Its lexer looks at the token before a lyric that opens a speech, and there is none: it throws
  // on the original as well.
  'elements.fountain': 'a speech whose first line under the cue is sung',
};

/**
 * Elements fountain-js reads differently from our file, as [from the original, from ours, why];
 * null where fountain-js reads nothing from the original.
 */
const KNOWN: Record<string, [string | null, string, string][]> = {
  'forced.fountain': [
    // fountain-js takes every line ending in " TO:" for a transition, its "#" included; we read
    // "#1 TO:" as the act "1 TO:" (as the rules' order says), and write acts as "# " and the text.
    ['transition:#1 TO:', 'transition:# 1 TO:', 'an act ending in TO:'],
  ],
  'notes-and-comments.fountain': [
    // A note that stands in the white space before a forced cue's extension is read as the end
    // of the name, and the white space goes with the extension's.
    // (fountain-js reads no note over two lines, in either file.)
    ['character:Mara [[a note', 'character:Mara[[a note', 'a cue note before its extension'],
  ],
  'odd-spacing.fountain': [
    // fountain-js reads a block that opens with Fountain's two-space line as spacing and drops its
    // words; we write that line empty (it holds nothing together there), so it reads them.
    [null, 'action:She waits.', 'words under an opening two-space line'],
  ],
};

describe('our written scripts in fountain-js', () => {
  it.each(fixtures)('%s reads as the same elements', (name, text) => {
    const written = serialize(parse(text));
    if (UNREADABLE[name]) {
      expect(() => elements(text)).toThrow();
      return;
    }
    const known = KNOWN[name] ?? [];
    const theirs = elements(text).map((e) => known.find(([from]) => from === e)?.[1] ?? e);
    const ours = elements(written);
    for (const [from, to] of known) if (from === null) ours.splice(ours.indexOf(to), 1);
    expect(ours).toEqual(theirs);
  });

  it('lists only differences that still occur', () => {
    for (const [name, pairs] of Object.entries(KNOWN)) {
      const text = fixtures.find(([f]) => f === name)![1];
      const original = elements(text);
      const ours = elements(serialize(parse(text)));
      for (const [from, to] of pairs) {
        if (from === null) expect(original).not.toContain(to);
        else expect(original).toContain(from);
        expect(ours).toContain(to);
      }
    }
  });
});

describe('a play from another program, saved by us, in fountain-js', () => {
  const foreign = readFileSync(new URL('kept/harbour-clock.fountain', dir), 'utf8');

  it('reads as it did, but for the one line edited: the song stays in its speech', () => {
    const script = parse(foreign);
    const doc = { ...script.doc, content: script.doc.content.map((b) => (b.type === 'action' && b.content?.[0]?.type === 'text' && b.content[0].text.startsWith('Night.') ? { ...b, content: [{ type: 'text' as const, text: 'Night. The lamp is out.' }] } : b)) };
    const ours = elements(writeKept(foreign, { ...script, doc }));
    expect(ours).toEqual(elements(foreign).map((e) => (e === 'action:Night. The lamp is lit.' ? 'action:Night. The lamp is out.' : e)));
  });

  it('names the play with the words fountain-js shows for its title', () => {
    const shown = (new Fountain().parse(foreign, true).title ?? '').replace(/<[^>]*>/g, '');
    expect(titleWords(parse(foreign).frontMatter.title!)).toBe(shown);
  });
});
