import { describe, expect, it } from 'vitest';
import { builtinFormats } from '../format/builtins';
import { inchesToCh, elementColumnIn } from '../format/geometry';
import { comparisonView, isDocumentPath, isScriptPath, LOOK_KEY, readLook, writeLook, type LookStore } from './look';
import { marginRuleCss } from './margin-rule';
import { diffRows, textRedline } from './text-redline';

describe('the plain text redline', () => {
  it('marks words inside a rewritten line and whole lines cut or added', () => {
    expect(textRedline('one\nHe walked in quickly.\nold line', 'one\nHe walked in slowly.\n')).toEqual([
      { kind: 'line', redline: null, pieces: [{ text: 'one', state: 'same' }] },
      {
        kind: 'line',
        redline: 'mod',
        pieces: [
          { text: 'He walked in ', state: 'same' },
          { text: 'quickly', state: 'del' },
          { text: 'slowly', state: 'add' },
          { text: '.', state: 'same' },
        ],
      },
      { kind: 'line', redline: 'del', pieces: [{ text: 'old line', state: 'del' }] },
      // The empty last line added carries no rule.
      { kind: 'line', redline: null, pieces: [] },
    ]);
  });

  it('draws no margin rule for an empty line added', () => {
    const got = textRedline('a\nb', 'a\nb\n\nnew');
    expect(got.slice(-2)).toEqual([
      { kind: 'line', redline: null, pieces: [] },
      { kind: 'line', redline: 'add', pieces: [{ text: 'new', state: 'add' }] },
    ]);
  });

  it('leaves long unchanged runs out with two lines of context', () => {
    const lines = Array.from({ length: 10 }, (_, i) => `l${i}`);
    const got = textRedline(lines.join('\n'), [...lines.slice(0, 9), 'changed'].join('\n'));
    expect(got[0]).toEqual({ kind: 'skip', count: 7 });
    expect(got).toHaveLength(4);
  });
});

describe('Line by Line', () => {
  it('signs each row and says what changed', () => {
    const lines = Array.from({ length: 8 }, (_, i) => `l${i}`);
    const rows = diffRows(lines.join('\n'), lines.map((l, i) => (i === 4 ? 'new' : l)).join('\n'));
    expect(rows.map((r) => `${r.sign}|${r.said}${r.text}`)).toEqual([
      '|\u22ef 2 unchanged lines',
      ' |l2',
      ' |l3',
      '\u2212|Removed: l4',
      '+|Added: new',
      ' |l5',
      ' |l6',
      ' |l7',
    ]);
  });
});

describe('the look and the kind of file', () => {
  const store = (value: string | null, fail = false): LookStore & { set: string[] } => {
    const set: string[] = [];
    return {
      set,
      getItem: () => {
        if (fail) throw new Error('denied');
        return value;
      },
      setItem: (k, v) => {
        if (fail) throw new Error('denied');
        set.push(`${k}=${v}`);
      },
    };
  };

  it.each([
    ['lines', 'lines'],
    ['page', 'page'],
    ['LINES', 'page'],
    [null, 'page'],
  ] as const)('a stored %j reads as %j', (value, look) => {
    expect(readLook(store(value))).toBe(look);
  });

  it('reads On the Page and ignores a failed store when storage fails', () => {
    expect(readLook(store('lines', true))).toBe('page');
    expect(() => writeLook(store(null, true), 'lines')).not.toThrow();
    const s = store(null);
    writeLook(s, 'lines');
    expect(s.set).toEqual([`${LOOK_KEY}=lines`]);
  });

  it.each([
    ['Act One.fountain', true, false],
    ['a/b.FOUNTAIN', true, false],
    ['Notes/Mara.md', false, true],
    ['x.Markdown', false, true],
    ['x.fountain.bak', false, false],
    ['x.txt', false, false],
  ])('%s', (path, script, document) => {
    expect([isScriptPath(path), isDocumentPath(path)]).toEqual([script, document]);
  });
});

describe('marginRuleCss', () => {
  it('sets each element\u2019s offset in character widths, standalone indents apart', () => {
    for (const spec of builtinFormats()) {
      const css = marginRuleCss(spec);
      const cue = Number(inchesToCh(spec, elementColumnIn(spec, 'character').leftIn).toFixed(4));
      expect(css).toContain(`.play-page .pl-character { --redline-in: ${cue}ch;`);
      for (const [kind, el] of Object.entries(spec.elements))
        expect(css.includes(`.pl-${kind}:not(.pm-beside-body)`)).toBe(el.standaloneIndentFromMargin != null);
    }
  });
});

describe('comparisonView', () => {
  const all = { script: true, scriptPage: true, document: false, documentPage: true };
  it.each([
    ['lines', all, 'lines'],
    ['page', all, 'script'],
    ['page', { ...all, scriptPage: false }, 'text'],
    ['page', { script: false, scriptPage: true, document: true, documentPage: true }, 'document'],
    ['page', { script: false, scriptPage: true, document: true, documentPage: false }, 'text'],
  ] as const)('%s with %j draws %s', (look, has, view) => {
    expect(comparisonView(look, has)).toBe(view);
  });
});
