// Generated play documents for property tests: documents in the form the reader gives, so that
// writing and reading back must give them unchanged.

import fc from 'fast-check';
import type { BlockNode, CharacterEntry, FrontMatter, InlineNode, Mark, MarkType, ParsedScript } from '../document';
import { normalizeInline } from '../inline';

const WORDS = [
  'a', 'the', 'Mara', 'MARA', 'McTeague', 'IVO', 'INT.', 'EXT.', 'I/E', 'int', 'TO:', 'OUT.', 'BLACK.',
  'FADE', 'CUT', '*', '**', '_', '\\', '[', ']', '[[', ']]', '!', '!x', '>', '<', '~', '~x', '=', '==',
  '===', '#', '@', '^', ':', 'Title:', 'Notes:', 'Setting:', 'é', 'ß', 'ÜBER', '😀', '/', '/*', '*/',
  '{', '}', 'id:', '-', '—', '...', '1', '12A', '(', ')', '(beat)', '\uE000', '\uE001', '\uE003BY0',
  '\uE000BY0\uE000', '\uE004', '\uE005', 'snake_case', '"quoted"', 'x.', 'Ab', 'TO', 'é!',
  '____', '__/__', '__init__', 'C:\\temp\\new', '\\o/', '[x]', '*', '* *', 'Он', 'ДА', 'マラ', '\uE0000\uE000',
];

const SAFE_NAME_WORDS = ['MARA', 'IVO', 'Mara', 'mcteague', 'DR.', 'ÉLODIE', '2ND', 'MAN', 'THE', '*', '_', '@', 'X!', 'TO:', 'OUT.', '>', '=', '#', '~', '—', '😀'];
const NOTE_WORDS = ['Robin:', 'todo:', 'a', 'see', 'snake_case', '*x*', '{', '}', '{12', 'id:01ARZ3NDEKTSV4RRFFQ69G5FAV', '[', '(x)', 'é', '~', '>', '<', '\\', '_'];

const MARK_SETS: MarkType[][] = [[], [], [], ['em'], ['strong'], ['strong', 'em'], ['underline'], ['strong', 'underline'], ['em', 'underline'], ['strong', 'em', 'underline']];

function marks(list: MarkType[]): Mark[] | undefined {
  return list.length ? list.map((type) => ({ type })) : undefined;
}

// Words of any characters but white space, sometimes led by white space of other kinds.
const WILD_CHARS = [...'aZ09.,;:!?"\'-—()[]{}<>~=#@^*_/\\|&%$+`', 'é', 'ß', '😀', '\u0301', 'ש', '\uE000', '\uE003', '\uE005', '\u200b'];
const wildWord = fc
  .tuple(fc.constantFrom('', '', '', ' ', '\u00a0', '\t'), fc.string({ unit: fc.constantFrom(...WILD_CHARS), minLength: 1, maxLength: 4 }))
  .map(([lead, w]) => lead + w);

/** A line of words joined by single spaces, cut into runs with random marks. */
function lineArb(words: readonly string[], max = 5, wild = false): fc.Arbitrary<InlineNode[]> {
  const word = wild ? fc.oneof({ weight: 3, arbitrary: fc.constantFrom(...words) }, { weight: 1, arbitrary: wildWord }) : fc.constantFrom(...words);
  return fc
    .array(fc.tuple(word, fc.constantFrom(...MARK_SETS)), { minLength: 1, maxLength: max })
    .map((parts) =>
      parts.map(([w, m], i) => {
        const n: InlineNode = { type: 'text', text: (i ? ' ' : '') + w };
        const mk = marks(m);
        if (mk) n.marks = mk;
        return n;
      }),
    );
}

const boneArb: fc.Arbitrary<InlineNode> = fc
  .string({ unit: fc.constantFrom('a', ' ', '\n', '*', '/', 'é', '[[', ']]', '_'), maxLength: 8 })
  .filter((s) => !s.includes('*/') && !s.endsWith('*'))
  .map((s) => (s ? { type: 'inlineBoneyard', content: [{ type: 'text', text: s }] } : { type: 'inlineBoneyard' }));

const noteArb: fc.Arbitrary<InlineNode> = fc
  .tuple(fc.array(fc.constantFrom(...NOTE_WORDS), { minLength: 0, maxLength: 4 }), fc.boolean())
  .map(([ws, broken]) => {
    const text = broken && ws.length > 1 ? ws[0] + '\n' + ws.slice(1).join(' ') : ws.join(' ');
    return text ? { type: 'note', content: [{ type: 'text', text }] } : { type: 'note' };
  });

/** Lines joined by line breaks; a line may carry a note at its end. */
function linesArb(opts: {
  words?: readonly string[];
  maxLines: number;
  notes: boolean;
  emptyLines?: boolean;
  wild?: boolean;
}): fc.Arbitrary<InlineNode[]> {
  const words = lineArb(opts.words ?? WORDS, 5, opts.wild);
  // Omitted text stands among the words of a line, never alone on it.
  const withBone = fc
    .tuple(words, boneArb, words)
    .map(([a, bone, c]) => [...a, bone, ...c.map((n, i) => (i === 0 && n.type === 'text' ? { ...n, text: ' ' + n.text.trimStart() || ' ' } : n))]);
  const line = opts.notes ? fc.oneof({ weight: 5, arbitrary: words }, { weight: 1, arbitrary: withBone }) : words;
  const one = fc.tuple(line, opts.notes ? fc.option(noteArb, { freq: 4 }) : fc.constant(null));
  const next = opts.emptyLines ? fc.oneof({ weight: 6, arbitrary: one }, { weight: 1, arbitrary: fc.constant(null) }) : one;
  return fc.tuple(one, fc.array(next, { maxLength: opts.maxLines - 1 })).map(([first, rest]) => {
    const out: InlineNode[] = [];
    [first, ...rest].forEach((l, i) => {
      if (i) out.push({ type: 'text', text: '\n' });
      if (l) {
        out.push(...l[0]);
        if (l[1]) out.push(l[1]);
      }
    });
    return normalizeInline(out);
  });
}

const single = (notes = true, words: readonly string[] = WORDS, wild = false) => linesArb({ words, maxLines: 1, notes, wild });

function blk(type: BlockNode['type'], content: InlineNode[] | undefined, attrs?: BlockNode['attrs']): BlockNode {
  const b: BlockNode = { type };
  if (attrs && Object.keys(attrs).length) b.attrs = attrs;
  if (content && content.length) b.content = content;
  return b;
}

const plainStart = (c: InlineNode[]) => {
  const first = c[0];
  return !(first?.type === 'text' && /^[.\s]/.test(first.text));
};

const headingArb = fc
  .tuple(single(true, WORDS, true).filter(plainStart), fc.option(fc.constantFrom('1', '12A', 'B.2', 'x-1'), { freq: 3 }))
  .map(([c, n]) => blk('sceneHeading', c, n ? { sceneNumber: n } : undefined));

const sectionArb = fc
  .tuple(fc.constantFrom<'act' | 'scene'>('act', 'scene'), fc.option(single(true, WORDS, true), { freq: 5 }), fc.constantFrom(undefined, undefined, 3, 4))
  .map(([type, c, level]) => blk(type, c ?? undefined, type === 'scene' && level ? { level } : undefined));

const actionArb = linesArb({ maxLines: 4, notes: true, emptyLines: true, wild: true }).map((c) => blk('action', c));
const notesOnlyArb = fc.array(noteArb, { minLength: 1, maxLength: 3 }).map((c) => blk('action', c));
const transitionArb = fc.option(single(true, WORDS, true), { freq: 8 }).map((c) => blk('transition', c ?? undefined));
const centeredArb = linesArb({ maxLines: 3, notes: true, emptyLines: true, wild: true }).map((c) => blk('centered', c));
const synopsisArb = single(true, WORDS, true).map((c) => blk('synopsis', c));
const boneyardArb = fc
  .string({ unit: fc.constantFrom('a', ' ', '\n', '*', '/', 'x', 'é', '[[', ']]'), maxLength: 12 })
  .filter((s) => !s.includes('*/') && !s.endsWith('*'))
  .map((s): BlockNode => (s ? { type: 'boneyard', content: [{ type: 'text', text: s }] } : { type: 'boneyard' }));

const cueArb = fc
  .tuple(
    fc.array(fc.constantFrom(...SAFE_NAME_WORDS), { minLength: 1, maxLength: 2 }),
    fc.constantFrom(...MARK_SETS),
    fc.option(noteArb, { freq: 4 }),
    fc.boolean(),
    fc.option(fc.constantFrom('(V.O.)', "(CONT'D)", '(o.s.)'), { freq: 3 }),
    fc.boolean(),
  )
  .map(([ws, m, note, noteFirst, ext, dual]) => {
    const t: InlineNode = { type: 'text', text: ws.join(' ') };
    const mk = marks(m);
    if (mk) t.marks = mk;
    const content = note ? (noteFirst ? [note, t] : [t, note]) : [t];
    const attrs: BlockNode['attrs'] = {};
    if (ext) attrs.extension = ext;
    if (dual) attrs.dual = true;
    return blk('character', content, attrs);
  });

const parenArb = single(false, WORDS.filter((w) => !w.includes('(') && !w.includes(')'))).map((c) => blk('parenthetical', c));
const dialogueArb = linesArb({ maxLines: 3, notes: true, emptyLines: true, wild: true }).map((c) => blk('dialogue', c));
const emptyDialogueArb = fc.constant(blk('dialogue', undefined));
const lyricArb = linesArb({ maxLines: 3, notes: true }).map((c) => blk('lyric', c));

/** A cue and its speech: no two speeches of words touch, and no wordless one parts two verses. */
const speechArb = fc
  .tuple(cueArb, fc.array(fc.oneof(parenArb, dialogueArb, emptyDialogueArb, lyricArb), { minLength: 1, maxLength: 4 }))
  .map(([cue, parts]) => {
    const out: BlockNode[] = [cue];
    for (const p of parts) {
      const prev = out[out.length - 1]!;
      if (p.type === 'dialogue' && prev.type === 'dialogue') continue;
      if (p.type === 'lyric' && prev.type === 'dialogue' && !prev.content && out[out.length - 2]?.type === 'lyric') continue;
      out.push(p);
    }
    return out;
  });

const blockGroup: fc.Arbitrary<BlockNode[]> = fc.oneof(
  { weight: 3, arbitrary: speechArb },
  { weight: 3, arbitrary: actionArb.map((b) => [b]) },
  { weight: 1, arbitrary: notesOnlyArb.map((b) => [b]) },
  { weight: 2, arbitrary: headingArb.map((b) => [b]) },
  { weight: 1, arbitrary: sectionArb.map((b) => [b]) },
  { weight: 1, arbitrary: transitionArb.map((b) => [b]) },
  { weight: 1, arbitrary: centeredArb.map((b) => [b]) },
  { weight: 1, arbitrary: synopsisArb.map((b) => [b]) },
  { weight: 1, arbitrary: boneyardArb.map((b) => [b]) },
  { weight: 1, arbitrary: lyricArb.map((b) => [b]) },
  { weight: 1, arbitrary: fc.constant<BlockNode[]>([{ type: 'pageBreak' }]) },
);

/** The wordless speech line between two lyrics is the verse break, never kept as a block. */
function tidy(groups: BlockNode[][]): BlockNode[] {
  const all = groups.flat();
  return all.filter((b, i) => !(b.type === 'dialogue' && !b.content && all[i - 1]?.type === 'lyric' && all[i + 1]?.type === 'lyric'));
}

const valueArb = fc
  .array(fc.constantFrom('A', 'play', 'Mara', 'é', '1', 'x: y', '—', '"q"', '#', '*'), { minLength: 1, maxLength: 3 })
  .map((ws) => ws.join(' '));
const castArb: fc.Arbitrary<CharacterEntry> = fc
  .tuple(fc.constantFrom('MARA', 'MARY-JANE', 'IVO', 'Old Man'), fc.option(valueArb, { freq: 2 }))
  .map(([name, d]) => (d ? { name, description: d } : { name }));
const pageArb = fc.string({ unit: fc.constantFrom('a', '\n', ' ', '"', '\\', '#', 'é', '\u2028'), maxLength: 12 });

export const frontMatterArb: fc.Arbitrary<FrontMatter> = fc
  .record(
    {
      title: fc.array(valueArb, { minLength: 1, maxLength: 2 }).map((l) => l.join('\n')),
      credit: valueArb,
      authors: fc.array(valueArb, { maxLength: 3 }),
      source: valueArb,
      draftDate: valueArb,
      contact: fc.array(valueArb, { minLength: 1, maxLength: 2 }),
      setting: valueArb,
      time: valueArb,
      place: valueArb,
      characters: fc.array(castArb, { minLength: 1, maxLength: 3 }),
      titlePage: pageArb,
      charactersPage: pageArb,
      openingNotes: pageArb,
      openingNotesBeforeCharacters: fc.boolean(),
      _extra: fc
        .dictionary(fc.constantFrom('Format', 'Revision', 'Notes', 'Theatre', 'format', 'Copyright'), valueArb, { maxKeys: 2 })
        .filter((d) => Object.keys(d).length > 0),
    },
    { requiredKeys: [] },
  )
  .filter((fm) => !(fm.authors && fm.authors.length === 0 && Object.keys(fm).length > 1));

export const scriptArb: fc.Arbitrary<ParsedScript> = fc
  .tuple(fc.oneof(fc.constant({}), frontMatterArb), fc.array(blockGroup, { maxLength: 8 }))
  .map(([frontMatter, groups]) => ({ frontMatter, doc: { type: 'doc' as const, content: tidy(groups) } }));
