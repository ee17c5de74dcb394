import { describe, expect, it } from 'vitest';
import type { RecBlock, RecInline } from '../comments';
import { documentRedline, materialRedline } from './document-redline';
import { REDLINE_ADD, REDLINE_DEL } from './draw';

/** The drawn tree, one line a block, indented by depth, words marked {+ +} and [- -]. */
function show(blocks: readonly RecBlock[] | undefined, depth = 0): string[] {
  const out: string[] = [];
  for (const b of blocks ?? []) {
    const attrs = (b.attrs ?? {}) as Record<string, unknown>;
    const pad = '  '.repeat(depth);
    if (b.type === 'paragraph' || b.type === 'heading') {
      const text = (b.content ?? [])
        .map((n: RecInline) => {
          const types = (n.marks ?? []).map((m) => m.type);
          const t = n.text ?? `<${n.type}>`;
          return types.includes(REDLINE_ADD) ? `{+${t}+}` : types.includes(REDLINE_DEL) ? `[-${t}-]` : t;
        })
        .join('');
      out.push(`${pad}${attrs.redline ? `${String(attrs.redline)} ` : ''}${b.type}: ${text}`);
    } else if (b.type === 'redlineSkip') out.push(`${pad}skip ${String(attrs.count)}`);
    else {
      out.push(`${pad}${b.type}${attrs.start !== undefined ? ` from ${String(attrs.start)}` : ''}${attrs.redline ? ` ${String(attrs.redline)}` : ''}`);
      out.push(...show(b.content as RecBlock[], depth + 1));
    }
  }
  return out;
}

describe('documentRedline', () => {
  it('has no change for the same body', () => {
    expect(documentRedline('# Mara\n\nShe is tall.\n', '# Mara\n\nShe is tall.\n')).toEqual({ doc: null, changes: 0 });
  });

  it('marks words in a rewritten paragraph and keeps two elements of context', () => {
    const before = '# Mara\n\nOne.\n\nTwo.\n\nThree.\n\nShe is tall.\n';
    const got = documentRedline(before, before.replace('tall', 'short'));
    expect(got.changes).toBe(1);
    expect(show(got.doc!.content)).toEqual([
      'skip 2',
      'paragraph: Two.',
      'paragraph: Three.',
      'mod paragraph: She is [-tall-]{+short+}.',
    ]);
  });

  it('shows a nested item with the items it hangs from, its ordered list from its own number', () => {
    const deep = (last: string) => [1, 2, 3, 4, 5].map((n) => `     ${n}. item ${n}`).concat(`     6. ${last}`);
    const body = (last: string) =>
      ['Intro.', '', 'Other.', '', 'Third.', '', '- outer', '  1. middle', '  2. middle two', ...deep(last), ''].join('\n');
    const got = documentRedline(body('deep old'), body('deep new'));
    expect(show(got.doc!.content)).toEqual([
      'skip 3',
      'bulletList',
      '  listItem',
      '    paragraph: outer',
      '    orderedList from 1',
      '      listItem',
      '        paragraph: middle',
      '      listItem',
      '        paragraph: middle two',
      'skip 3',
      'bulletList',
      '  listItem',
      '    paragraph: ',
      '    orderedList from 1',
      '      listItem',
      '        paragraph: ',
      '        orderedList from 4',
      '          listItem',
      '            paragraph: item 4',
      '          listItem',
      '            paragraph: item 5',
      '          listItem',
      '            mod paragraph: deep [-old-]{+new+}',
    ]);
  });

  it('marks a whole element and wraps a quote', () => {
    const got = documentRedline('Para.\n', 'Para.\n\n> Quoted words\n\n---\n');
    expect(show(got.doc!.content)).toEqual(['paragraph: Para.', 'blockquote', '  add paragraph: {+Quoted words+}', 'horizontalRule add']);
  });
});

describe('materialRedline', () => {
  it('compares the bodies and says when only the details at the top changed', () => {
    expect(materialRedline('---\nage: 30\n---\nTall.\n', '---\nage: 31\n---\nTall.\n')).toEqual({ doc: null, changes: 0, detailsChanged: true });
    expect(materialRedline('Tall.\n', '---\nage: 1\n---\nTall.\n')).toMatchObject({ doc: null, detailsChanged: true });
    expect(materialRedline('---\nage: 30\n---\nTall.\n', '---\nage: 30\n---\nShort.\n')).toMatchObject({ changes: 1, detailsChanged: false });
  });
});
