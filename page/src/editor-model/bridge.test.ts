import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { parse, serialize, type BlockNode, type Doc, type InlineNode } from '../fountain';
import { scriptArb } from '../fountain/test-support/arbitraries';
import { emptyEditorDoc, ensureNonEmpty, fromEditorDoc, toEditorDoc } from './bridge';

const t = (text: string, ...marks: ('strong' | 'em' | 'underline')[]): InlineNode =>
  marks.length ? { type: 'text', text, marks: marks.map((type) => ({ type })) } : { type: 'text', text };
const note = (text: string): InlineNode => ({ type: 'note', content: [t(text)] });
const doc = (...content: BlockNode[]): Doc => ({ type: 'doc', content });
const cue = (content: InlineNode[], attrs?: BlockNode['attrs']): BlockNode => (attrs ? { type: 'character', attrs, content } : { type: 'character', content });

describe('toEditorDoc', () => {
  it.each([
    ['a model cue with an extension shows it as text', cue([t('EDDA')], { extension: '(V.O.)' }), { text: 'EDDA (V.O.)', forced: false }],
    ['a mixed-case cue from a file is forced', cue([t('McTeague')]), { text: 'McTeague', forced: true }],
    ['a capitals cue is not', cue([t('MARA')]), { text: 'MARA', forced: false }],
    ['the case test reads the folded extension', cue([t('HANS')], { extension: '(on the radio)' }), { text: 'HANS (on the radio)', forced: true }],
    ['a lower-case comment leaves the cue unforced', cue([t('MARA '), note('check this')]), { text: 'MARA ', forced: false }],
    ['a marked last run gets a run of its own', cue([t('IVO', 'em')], { extension: '(O.S.)' }), { text: 'IVO (O.S.)', forced: false }],
    ['an empty cue takes the extension alone', { type: 'character', attrs: { extension: '(V.O.)' } } as BlockNode, { text: '(V.O.)', forced: false }],
  ])('%s', (_name, block, want) => {
    const cueNode = toEditorDoc(doc(block)).firstChild!;
    expect(cueNode.type.name).toBe('character');
    expect(cueNode.textContent.replace(/check this/, '')).toBe(want.text);
    expect(cueNode.attrs.forced).toBe(want.forced);
    expect(cueNode.attrs.extension).toBeNull();
  });

  it('turns newlines into line break nodes, in notes too, keeping marks', () => {
    const d = toEditorDoc(doc({ type: 'dialogue', content: [t('one\ntwo', 'em'), t('\n'), { type: 'note', content: [t('a\nb')] }] }));
    const kinds: string[] = [];
    d.firstChild!.forEach((n) => kinds.push(n.isText ? `${n.text}${n.marks.length ? '*' : ''}` : n.type.name));
    expect(kinds).toEqual(['one*', 'lineBreak', 'two*', 'lineBreak', 'note']);
    const inNote: string[] = [];
    d.firstChild!.lastChild!.forEach((n) => inNote.push(n.isText ? n.text! : n.type.name));
    expect(inNote).toEqual(['a', 'lineBreak', 'b']);
  });

  it('loads an empty or missing document as one empty action', () => {
    for (const d of [doc(), undefined, null]) expect(toEditorDoc(ensureNonEmpty(d)).toJSON()).toEqual({ type: 'doc', content: [{ type: 'action' }] });
    expect(ensureNonEmpty(doc())).toEqual(emptyEditorDoc());
  });
});

describe('fromEditorDoc', () => {
  // Typed cues: the editor's text as the writer left it, and the model it goes out as.
  it.each([
    ['a typed bracket becomes the extension', [t('MARA(V.O.)')], { content: [t('MARA')], attrs: { extension: '(V.O.)' } }],
    ['a bracket alone is half typed', [t('(V.O.)')], { content: [t('(V.O.)')] }],
    ['no space is left before a comment', [t('MARA '), note('x'), t(' (V.O.)')], { content: [t('MARA'), note('x')], attrs: { extension: '(V.O.)' } }],
    ['a bracket before a comment stays text', [t('MARA (V.O.) '), note('x')], { content: [t('MARA (V.O.) '), note('x')] }],
    ['a marked name keeps its run', [t('MARA', 'strong'), t(' (O.S.)')], { content: [t('MARA', 'strong')], attrs: { extension: '(O.S.)' } }],
  ])('%s', (_name, content, want) => {
    const editor = toEditorDoc(doc(cue(content as InlineNode[])));
    const out = fromEditorDoc(editor).content[0]!;
    expect(out.content).toEqual(want.content);
    expect(out.attrs?.extension).toBe((want as { attrs?: { extension: string } }).attrs?.extension);
  });

  it('a break at the end of a speech survives, and a break cuts a marked run in two', () => {
    const model = doc({ type: 'dialogue', content: [t('one', 'em'), t('\n'), t('two', 'em'), t('\n')] });
    expect(fromEditorDoc(toEditorDoc(model))).toEqual(model);
  });

  it('keeps forced as the page holds it, and dual', () => {
    const out = fromEditorDoc(toEditorDoc(doc(cue([t('Mara')], { dual: true }))));
    expect(out.content[0]!.attrs).toEqual({ dual: true, forced: true });
  });
});

// What the round trip may change: a cue with letters that upper-casing changes comes back forced.
function withForced(d: Doc): Doc {
  const blocks: BlockNode[] = d.content.map((b) => {
    if (b.type !== 'character') return b;
    const own = (b.content ?? []).map((n) => (n.type === 'text' ? n.text : '')).join('') + (b.attrs?.extension ?? '');
    if (own.toUpperCase() === own || b.attrs?.forced) return b;
    return { ...b, attrs: { ...b.attrs, forced: true } };
  });
  return ensureNonEmpty({ type: 'doc', content: blocks });
}

describe('the round trip', () => {
  it('gives back every document the reader makes', () => {
    fc.assert(
      fc.property(scriptArb, (script) => {
        const read = parse(serialize(script)).doc;
        expect(fromEditorDoc(toEditorDoc(read))).toEqual(withForced(read));
      }),
      { numRuns: 300 },
    );
  });

  it('holds a comment on words as range marks, and writes the script back exactly', () => {
    const text = 'She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n\nMARA\nOne [[{]]two.\n\nthree[[}]][[c]]\n';
    const read = parse(text);
    const editor = toEditorDoc(read.doc);
    const marked: string[] = [];
    editor.descendants((n) => {
      if (n.isText && n.marks.some((m) => m.type.name === 'commentRange')) marked.push(n.text ?? '');
    });
    expect(marked).toEqual(['at the door', 'two.', 'three']);
    expect(serialize({ ...read, doc: fromEditorDoc(editor) })).toBe(text);
  });

  it('keeps omitted words inside a line where they stood', () => {
    const text = 'MARA\nI never /* really */ loved him.\n\nShe sits. /* stands */ She waits.\n';
    const read = parse(text);
    const editor = toEditorDoc(read.doc);
    const hidden: string[] = [];
    editor.descendants((n) => {
      if (n.type.name === 'inlineBoneyard') hidden.push(n.textContent);
    });
    expect(hidden).toEqual([' really ', ' stands ']);
    expect(serialize({ ...read, doc: fromEditorDoc(editor) })).toBe(text);
  });
});

