import fc from 'fast-check';
import { Node } from 'prosemirror-model';
import { EditorState, TextSelection } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { markdownToNode, nodeToMarkdown, normalised } from './bridge';
import { linkCommand, paragraphStyleAt, setParagraphStyle, toggleList } from './commands';
import { firstLineOffset, toFirstLine } from './first-line';
import { backspaceAtItemStart, continueNumbering, indentItem, numberingAt, outdentItem, settleListsPlugin, startNumberingAt } from './lists';
import { wrapSide } from './caret';
import { ProseSync } from './sync';
import { proseSchema } from './schema';

const stateOf = (markdown: string) => EditorState.create({ doc: markdownToNode(markdown), plugins: [settleListsPlugin()] });

/** The caret at the start of the text block holding `words`, or just after them with `after`. */
function caretAt(state: EditorState, words: string, after = false): EditorState {
  let at = -1;
  state.doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text!.includes(words)) at = pos + node.text!.indexOf(words) + (after ? words.length : 0);
  });
  if (at < 0) throw new Error(`no "${words}"`);
  if (!after) at = state.doc.resolve(at).start();
  return state.apply(state.tr.setSelection(TextSelection.create(state.doc, at)));
}

function run(state: EditorState, command: (s: EditorState, d?: (tr: import('prosemirror-state').Transaction) => void) => boolean) {
  let next = state;
  const ok = command(state, (tr) => (next = state.apply(tr)));
  return { ok, state: next, md: nodeToMarkdown(next.doc) };
}

describe('the Markdown round trip through the editor', () => {
  it('writes back what the dialect writes, for every kind of block', () => {
    const text = [
      '# Mara',
      '## Want',
      'To keep the **ferry** running, and _her brother_ home. See [the tides](https://example.org/tides).',
      '- one\n- two\n  - nested',
      '3. three\n4. four',
      '> A quote.',
      '```\ncode *not* marked\n```',
      '| a | b |\n| --- | :---: |\n| 1 | 2 |',
      '---',
    ].join('\n\n') + '\n';
    expect(nodeToMarkdown(markdownToNode(text))).toBe(text);
  });

  it('keeps the managed marker line exactly and an empty document writes nothing', () => {
    const text = '## Appearances\n\n<!-- vorlandine:managed — regenerated from the script; edits here are overwritten -->\n\n- Scene 1\n';
    expect(normalised(text)).toBe(normalised(normalised(text)));
    expect(normalised(text)).toContain('<!-- vorlandine:managed');
    expect(normalised('')).toBe('');
  });

  it('is stable: what the editor writes reads back to the same document', () => {
    const word = fc.stringMatching(/^[A-Za-z0-9 *_`#>\-\[\]()!.<>&"']{0,12}[A-Za-z0-9]$/);
    const line = fc.oneof(word, word.map((w) => `- ${w}`), word.map((w) => `## ${w}`), word.map((w) => `1. ${w}`), word.map((w) => `> ${w}`));
    fc.assert(
      fc.property(fc.array(line, { maxLength: 6 }), (lines) => {
        const once = normalised(lines.join('\n\n'));
        expect(normalised(once)).toBe(once);
      }),
      { numRuns: 300 },
    );
  });

  it.each([
    ['<script>alert(1)</script>'],
    ['<img src=x onerror="alert(1)">'],
  ])('a sheet holding %s keeps those characters as text', (html) => {
    const doc = markdownToNode(`${html}\n\nAfter.\n`);
    const texts: string[] = [];
    doc.descendants((n) => {
      if (n.isText) texts.push(n.text!);
    });
    expect(texts.join('')).toContain(html);
    expect(nodeToMarkdown(doc)).toContain(html.replace(/</g, '<'));
  });
});

describe('telling the editor\u2019s own words from a new document', () => {
  it('reports nothing before the writer acts, then only real changes', () => {
    const sync = new ProseSync('*x*\n', '_x_\n');
    expect(sync.update('_x_\n')).toBeNull();
    sync.claim();
    expect(sync.update('_x_\n')).toBeNull();
    expect(sync.update('_xy_\n')).toBe('_xy_\n');
  });

  it('a late echo drops it and the older emissions; a different document replaces the page', () => {
    const sync = new ProseSync('a\n', 'a\n');
    sync.claim();
    for (const t of ['ab\n', 'abc\n', 'abcd\n']) sync.update(t);
    expect(sync.incoming('ab\n')).toBe('echo');
    expect(sync.pending).toEqual(['abc\n', 'abcd\n']);
    expect(sync.incoming('ab\n')).toBe('same');
    expect(sync.incoming('abcd\n')).toBe('echo');
    expect(sync.incoming('theirs\n')).toBe('replace');
  });

  it('holds at most 64 emissions, the oldest dropped', () => {
    const sync = new ProseSync('', '');
    sync.claim();
    for (let i = 0; i < 70; i++) sync.update(`${i}\n`);
    expect(sync.pending).toHaveLength(64);
    expect(sync.pending[0]).toBe('6\n');
  });
});

describe('lists', () => {
  it('Backspace at the start of a second item joins its words to the first after a line break, nested lists following', () => {
    const s = caretAt(stateOf('- one\n- two\n  - under two\n'), 'two');
    const r = run(s, backspaceAtItemStart);
    expect(r.md).toBe('- one\\\n  two\n  - under two\n');
    expect(r.state.selection.from).toBe(caretAt(r.state, 'two', true).selection.from - 'two'.length);
  });

  it('Backspace at the start of the first item of a top-level list makes it a paragraph', () => {
    expect(run(caretAt(stateOf('- one\n- two\n'), 'one'), backspaceAtItemStart).md).toBe('one\n\n- two\n');
  });

  it('refuses to join into an item that ends in a quote', () => {
    const li = (...content: object[]) => ({ type: 'listItem', content });
    const para = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
    const doc = Node.fromJSON(proseSchema, {
      type: 'doc',
      content: [{ type: 'bulletList', content: [li(para('one'), { type: 'blockquote', content: [para('quoted')] }), li(para('two'))] }],
    });
    expect(run(caretAt(EditorState.create({ doc }), 'two'), backspaceAtItemStart).ok).toBe(false);
  });

  it('Shift-Tab at the top level and Tab on a first item change nothing, and the key is still spent', () => {
    const s = caretAt(stateOf('- one\n- two\n'), 'one');
    expect([run(s, outdentItem(true)).ok, run(s, outdentItem(true)).md]).toEqual([true, '- one\n- two\n']);
    expect([run(s, indentItem(true)).ok, run(s, indentItem(true)).md]).toEqual([true, '- one\n- two\n']);
    expect(run(s, indentItem(false)).ok).toBe(false);
    expect(run(caretAt(stateOf('- one\n- two\n'), 'two'), indentItem(true)).md).toBe('- one\n  - two\n');
  });

  it('a numbered list cut in two counts on below the cut, and "Start at 1" restarts it', () => {
    const s = caretAt(stateOf('1. one\n2. two\n3. three\n'), 'two');
    const cut = run(s, toggleList('orderedList'));
    expect(cut.md).toBe('1. one\n\ntwo\n\n2. three\n');
    const lower = caretAt(cut.state, 'three');
    expect(numberingAt(lower)).toEqual({ start: 2, continues: true, next: 2 });
    const restarted = run(lower, startNumberingAt(1));
    expect(restarted.md).toBe('1. one\n\ntwo\n\n1. three\n');
    expect(run(caretAt(restarted.state, 'three'), continueNumbering).md).toBe('1. one\n\ntwo\n\n2. three\n');
  });

  it('two bulleted lists that come to touch become one; two that already touched stay two', () => {
    const s = caretAt(stateOf('- a\n\nmiddle\n\n- b\n'), 'middle');
    const para = s.selection.$from;
    const gone = s.apply(s.tr.delete(para.before(), para.after()));
    expect(nodeToMarkdown(gone.doc)).toBe('- a\n- b\n');
    const two = stateOf('- a\n\n\n- b\n\nx\n');
    const typed = caretAt(two, 'x', true);
    expect(nodeToMarkdown(typed.apply(typed.tr.insertText('y')).doc)).toBe('- a\n\n\n- b\n\nxy\n');
  });

  it('"7." and the numbering menu: a list of its own start, and Continue with no list above does nothing', () => {
    const s = caretAt(stateOf('7. seven\n'), 'seven');
    expect(numberingAt(s)).toEqual({ start: 7, continues: false, next: null });
    expect(run(s, continueNumbering).ok).toBe(false);
  });
});

describe('the bar\u2019s commands and the first line', () => {
  it('a paragraph style is set and read back; a quote is the first that applies inside a quote', () => {
    const s = caretAt(stateOf('words\n'), 'words');
    const h = run(s, setParagraphStyle('h2'));
    expect([h.md, paragraphStyleAt(h.state)]).toEqual(['## words\n', 'h2']);
    expect(paragraphStyleAt(caretAt(stateOf('> quoted\n'), 'quoted'))).toBe('quote');
  });

  it('a link is made of the trimmed answer and taken off again', () => {
    const s = stateOf('see here\n');
    const sel = s.apply(s.tr.setSelection(TextSelection.create(s.doc, 5, 9)));
    const linked = run(sel, linkCommand('  https://example.org '));
    expect(linked.md).toBe('see [here](https://example.org)\n');
    expect(run(linked.state, linkCommand(null)).md).toBe('see here\n');
    expect(run(sel, linkCommand('   ')).ok).toBe(false);
  });

  it('a page that starts with a heading over nothing takes the caret into a new paragraph that writes nothing', () => {
    const s = stateOf('# Title\n');
    const next = s.apply(toFirstLine(s));
    expect(next.selection.$from.parent.type).toBe(proseSchema.nodes['paragraph']);
    expect(nodeToMarkdown(next.doc)).toBe('# Title\n');
    const under = stateOf('# Title\n\nFirst words.\n');
    expect(under.apply(toFirstLine(under)).selection.$from.parentOffset).toBe('First words.'.length);
    expect([firstLineOffset('# Title\nrest'), firstLineOffset('Plain')]).toEqual([8, 0]);
  });

  it.each([
    ['after End, the end of the upper line', { kind: 'line-end' } as const, 'upper'],
    ['after a press above the lower line', { kind: 'point', y: 5 } as const, 'upper'],
    ['after a press on the lower line', { kind: 'point', y: 25 } as const, 'lower'],
    ['with no hint', null, 'lower'],
  ])('at a line wrap the caret stands %s', (_name, hint, side) => {
    expect(wrapSide({ left: 300, top: 0, bottom: 18 }, { left: 10, top: 20, bottom: 38 }, hint)).toBe(side);
  });
});
