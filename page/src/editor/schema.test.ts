// @vitest-environment jsdom
import { DOMParser as PMDOMParser, DOMSerializer } from 'prosemirror-model';
import { afterEach, describe, expect, it } from 'vitest';
import { fromEditorDoc, toEditorDoc } from '../editor-model/bridge';
import { ellipsisFloor } from './ellipsis';
import { playSchema } from '../editor-model/schema';
import { blocksOf, caretIn, mountEditor, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

function render(html: string) {
  const box = document.createElement('div');
  box.append(document.createRange().createContextualFragment(html));
  return PMDOMParser.fromSchema(playSchema).parse(box);
}

describe('the schema', () => {
  it('takes action as the block nobody named', () => {
    expect(playSchema.topNodeType.contentMatch.defaultType?.name).toBe('action');
  });

  it('renders blocks with their kind, spelling fence and data attributes', () => {
    const d = toEditorDoc({
      type: 'doc',
      content: [
        { type: 'character', attrs: { dual: true }, content: [{ type: 'text', text: 'Mara' }] },
        { type: 'sceneHeading', attrs: { sceneNumber: '12A' }, content: [{ type: 'text', text: 'INT. HALL' }] },
        { type: 'dialogue', content: [{ type: 'text', text: 'a\nb' }] },
      ],
    });
    const frag = DOMSerializer.fromSchema(playSchema).serializeFragment(d.content);
    const [c, h, s] = [...frag.childNodes] as [HTMLElement, HTMLElement, HTMLElement];
    expect([c.className, c.dataset.pl, c.getAttribute('spellcheck'), c.getAttribute('data-dual'), c.getAttribute('data-forced'), c.hasAttribute('data-extension')]).toEqual([
      'pl pl-character', 'character', 'false', '', '', false,
    ]);
    expect([h.getAttribute('data-scene-number'), s.hasAttribute('spellcheck'), s.querySelectorAll('br').length]).toEqual(['12A', false, 1]);
  });

  it.each([
    ['bare flags', '<div data-pl="character" data-dual data-forced>Mara</div>', { dual: true, forced: true }],
    ['flags with any value', '<div data-pl="character" data-dual="false" data-forced="0">Mara</div>', { dual: true, forced: true }],
    ['no flags', '<div data-pl="character">MARA</div>', { dual: false, forced: false }],
  ])('reads cue flags by presence: %s', (_name, html, want) => {
    const cue = render(html).firstChild!;
    expect({ dual: cue.attrs.dual, forced: cue.attrs.forced }).toEqual(want);
  });

  it('reads notes, breaks and the emphasis tags back', () => {
    const d = render('<div data-pl="action"><b>a</b><i>b</i><u>c</u><span class="pl-note">n</span>x<br>y</div>');
    expect(fromEditorDoc(d).content[0]!.content).toEqual([
      { type: 'text', text: 'a', marks: [{ type: 'strong' }] },
      { type: 'text', text: 'b', marks: [{ type: 'em' }] },
      { type: 'text', text: 'c', marks: [{ type: 'underline' }] },
      { type: 'note', content: [{ type: 'text', text: 'n' }] },
      { type: 'text', text: 'x\ny' },
    ]);
  });
});

describe('pasting', () => {
  it('gives three actions for three paragraphs of plain text', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'action' }] });
    view.pasteText('one\n\ntwo\n\nthree', pasteEvent());
    expect(blocksOf(view)).toEqual([['action', 'one'], ['action', 'two'], ['action', 'three']]);
  });

  it('keeps a cut cue forced and dual', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'character', attrs: { dual: true }, content: [{ type: 'text', text: 'Mara' }] }, { type: 'action' }] });
    // The editor's own copy: the whole cue selected, as a cut takes it.
    const { dom } = view.serializeForClipboard(view.state.doc.slice(0, view.state.doc.firstChild!.nodeSize));
    caretIn(view, 1);
    view.pasteHTML(new XMLSerializer().serializeToString(dom), pasteEvent());
    const cues = fromEditorDoc(view.state.doc).content.filter((b) => b.type === 'character');
    expect(cues.map((c) => c.attrs)).toEqual([{ dual: true, forced: true }, { dual: true, forced: true }]);
  });
});

// jsdom has no clipboard events; the paste path reads none of its fields.
function pasteEvent(): ClipboardEvent {
  return new Event('paste') as ClipboardEvent;
}

describe('pasted ellipses', () => {
  it('become three points in text and in markup, before they are read', () => {
    const view = mountEditor({ type: 'doc', content: [{ type: 'action' }] }, [ellipsisFloor()]);
    view.pasteText('She waits…', pasteEvent());
    view.pasteHTML('<div data-pl="dialogue">Well…</div>', pasteEvent());
    expect(blocksOf(view).map(([, text]) => text).join('|')).not.toContain('…');
  });
});
