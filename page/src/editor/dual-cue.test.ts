// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { BlockNode, Doc } from '../fountain';
import { fromEditorDoc } from '../editor-model/bridge';
import { playSchema } from '../editor-model/schema';
import { playPlugins } from './plugins';
import { caretIn, mountEditor, press, typeKeys, unmountEditors } from './test-support/view';

afterEach(unmountEditors);

const b = (type: string, text = '', attrs?: Record<string, unknown>): BlockNode =>
  ({ type, ...(text ? { content: [{ type: 'text', text }] } : {}), ...(attrs ? { attrs } : {}) }) as BlockNode;

function editor(blocks: BlockNode[]) {
  const view = mountEditor({ type: 'doc', content: blocks } as Doc, playPlugins({ keyStyle: 'pc' }));
  caretIn(view, blocks.length - 1);
  return view;
}

const cues = (view: ReturnType<typeof editor>) =>
  fromEditorDoc(view.state.doc)
    .content.filter((block) => block.type === 'character')
    .map((block) => [block.content?.map((n) => (n.type === 'text' ? n.text : '')).join('') ?? '', !!block.attrs?.dual]);

describe('the dual cue however it was typed', () => {
  it('makes a name typed with " ^" on a stage direction the dual cue when Enter makes it a cue', () => {
    const view = editor([b('character', 'MARA'), b('dialogue', 'Now.'), b('action')]);
    typeKeys(view, 'NELL ^');
    press(view, 'Enter');
    expect(cues(view)).toEqual([
      ['MARA', false],
      ['NELL', true],
    ]);
  });

  it.each<[string, string, [string, boolean][]]>([
    ['a line made a cue from the menu', 'NELL ^', [['NELL', true]]],
    ['a "^" with no space', 'NELL^', [['NELL', true]]],
    ['a cue of only "^", which has no name yet', '^', [['^', false]]],
  ])('%s', (_what, text, want) => {
    const view = editor([b('action', text)]);
    view.dispatch(view.state.tr.setNodeMarkup(0, playSchema.nodes.character));
    expect(cues(view)).toEqual(want);
  });

  it('leaves a cue read from a script as it was given', () => {
    const view = editor([b('character', 'NELL', { dual: true }), b('dialogue', 'Hi.')]);
    expect(cues(view)).toEqual([['NELL', true]]);
  });
});
