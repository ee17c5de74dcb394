import { describe, expect, it } from 'vitest';
import type { RecBlock, RecDoc } from '../comments';
import { REDLINE_ADD, REDLINE_DEL, scriptRedline, skipRuleLabel, type RedlineSkip } from './script-redline';

/** Each drawn block as one line: its state, its text with {+added+} and [-cut-] words, its skips. */
function show(doc: RecDoc | null): string[] {
  if (!doc) return [];
  return doc.content.map((b: RecBlock) => {
    const attrs = (b.attrs ?? {}) as { redline?: string; redlineSkipBefore?: RedlineSkip; redlineSkipAfter?: RedlineSkip; dual?: boolean };
    const text = (b.content ?? [])
      .map((n) => {
        const t = n.type === 'text' ? n.text : n.type === 'lineBreak' ? '\u21b5' : `[[${n.content?.[0]?.text ?? ''}]]`;
        const types = (n.marks ?? []).map((m) => m.type);
        if (types.includes(REDLINE_ADD)) return `{+${t}+}`;
        if (types.includes(REDLINE_DEL)) return `[-${t}-]`;
        return t;
      })
      .join('');
    const skip = (s?: RedlineSkip) => (s ? ` (skip ${s.count}${s.label ? `: ${s.label}` : ''})` : '');
    return `${skip(attrs.redlineSkipBefore)}${attrs.redline ?? 'same'} ${b.type}${attrs.dual ? '^' : ''}: ${text}${skip(attrs.redlineSkipAfter)}`.trim();
  });
}

const script = (...blocks: string[]) => blocks.join('\n\n') + '\n';

describe('scriptRedline', () => {
  it('reads marking words for a comment as no change', () => {
    const r = scriptRedline(
      script('She pauses at the door[[Robin: too long?]] and turns.'),
      script('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.'),
    );
    expect(r).toEqual({ doc: null, changes: 0, openingPages: false });
  });

  it('marks the words that changed inside a rewritten line', () => {
    const r = scriptRedline(script('He walked in quickly.'), script('He walked in slowly.'));
    expect(r.changes).toBe(1);
    expect(show(r.doc)).toEqual(['mod action: He walked in [-quickly-]{+slowly+}.']);
  });

  it('reads a cue that gained an extension as the cue rewritten, and a cue made dual as settings alone', () => {
    const gained = scriptRedline(script('MARA\nHello.'), script('MARA (O.S.)\nHello.'));
    expect(show(gained.doc)).toEqual(['mod character: MARA {+(O.S.)+}', 'same dialogue: Hello.']);
    const dual = scriptRedline(script('BOB\nHi.', 'MARA\nHello.'), script('BOB\nHi.', 'MARA ^\nHello.'));
    expect(show(dual.doc)).toEqual(['same character: BOB', 'same dialogue: Hi.', 'mod character^: MARA', 'same dialogue: Hello.']);
  });

  it('draws whole added and cut elements, their edge spaces plain', () => {
    const r = scriptRedline(script('Keep.', 'Gone now.'), script('Keep.', 'BOB\nBrand new words.'));
    expect(show(r.doc)).toEqual([
      'same action: Keep.',
      'del action: [-Gone now.-]',
      'add character: {+BOB+}',
      'add dialogue: {+Brand new words.+}',
    ]);
  });

  it('keeps a cue with its speech however far above the change', () => {
    const speech = (last: string) =>
      'MARA\n' + Array.from({ length: 5 }, (_, i) => `line ${i}\n(beat)`).join('\n') + `\n${last}`;
    const r = scriptRedline(script('A.', 'B.', 'C.', speech('last words')), script('A.', 'B.', 'C.', speech('last word')));
    const drawn = show(r.doc);
    // Ten elements of speech stand between the cue and the change, and the cue is still shown.
    expect(drawn[0]).toBe('(skip 3)same character: MARA');
    expect(drawn).toHaveLength(12);
    expect(drawn.at(-1)).toBe('mod dialogue: last [-words-]{+word+}');
  });

  it('shows one unchanged element between two stretches rather than a rule for it', () => {
    const rows = Array.from({ length: 9 }, (_, i) => `Line ${i}.`);
    const changed = rows.map((l, i) => (i === 0 || i === 8 ? `Changed ${i}.` : l));
    const r = scriptRedline(script(...rows), script(...changed));
    expect(r.doc!.content).toHaveLength(9);
  });

  it('labels a skip with the act and the scene the next element is in', () => {
    const body = (last: string) =>
      script(
        '# ACT ONE',
        'INT. HALL - DAY',
        ...Array.from({ length: 5 }, (_, i) => `Hall ${i}.`),
        'INT. KITCHEN - NIGHT',
        ...Array.from({ length: 8 }, (_, i) => `Kitchen ${i}.`),
        last,
      );
    const r = scriptRedline(body('The end.'), body('The very end.'));
    const first = r.doc!.content[0]!;
    const skip = (first.attrs as { redlineSkipBefore: RedlineSkip }).redlineSkipBefore;
    expect(skip).toEqual({ count: 13, label: 'ACT ONE \u00b7 INT. KITCHEN - NIGHT' });
    expect(skipRuleLabel(skip)).toBe('13 unchanged elements not shown. ACT ONE \u00b7 INT. KITCHEN - NIGHT');
    expect(skipRuleLabel({ count: 1, label: null })).toBe('1 unchanged element not shown');
  });

  it('puts a skip at the end after the last drawn element', () => {
    const rows = Array.from({ length: 8 }, (_, i) => `Line ${i}.`);
    const r = scriptRedline(script(...rows), script('New.', ...rows));
    expect(show(r.doc).at(-1)).toBe('same action: Line 2. (skip 5)');
  });

  it('says when only the opening pages changed', () => {
    const r = scriptRedline('Title: One\n\nAction.\n', 'Title: Two\n\nAction.\n');
    expect(r).toEqual({ doc: null, changes: 0, openingPages: true });
  });

  it('keeps a whole element whole and a comment a token of its own', () => {
    const r = scriptRedline(script('Keep.', '==='), script('Keep.', 'Words [[Sam: new]] here.'));
    expect(show(r.doc)).toEqual(['same action: Keep.', 'del pageBreak:', 'add action: {+Words +}{+[[Sam: new]]+}{+ here.+}']);
  });

  it('keeps what came from the file as text, never markup', () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const r = scriptRedline(script(`Cut ${hostile} line.`), script('Other.'));
    const texts = r.doc!.content.flatMap((b) => (b.content ?? []).map((n) => n.text ?? ''));
    expect(texts.join('')).toContain(hostile);
    expect(JSON.stringify(r.doc)).not.toContain('"html"');
  });
});
