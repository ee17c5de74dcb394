// @vitest-environment jsdom
import '../ui/test-support/dom';
import { render } from '@testing-library/react';
import { TextSelection } from 'prosemirror-state';
import { describe, expect, it, vi } from 'vitest';
import { ProseEditor, type ProseHandle } from './ProseEditor';

function mount(markdown: string) {
  const onChange = vi.fn();
  let handle: ProseHandle | null = null;
  const view = render(<ProseEditor markdown={markdown} onChange={onChange} onReady={(h) => (handle = h)} />);
  const type = (text: string) => {
    const v = handle!.view;
    v.dispatch(v.state.tr.insertText(text, v.state.selection.from));
  };
  const rerender = (next: string) => view.rerender(<ProseEditor markdown={next} onChange={onChange} onReady={(h) => (handle = h)} />);
  return { onChange, view, type, rerender, handle: () => handle! };
}

describe('the prose editor', () => {
  it('is an element of class "prose" with spell checking on and inline suggestions off', () => {
    mount('Words.\n');
    const el = document.querySelector('.prose')!;
    expect([el.getAttribute('spellcheck'), el.getAttribute('writingsuggestions'), el.getAttribute('lang')]).toEqual(['true', 'false', 'en-US']);
  });

  it('a late echo of an earlier emission neither reloads the page nor moves the caret', () => {
    const m = mount('Start\n');
    const v = m.handle().view;
    v.dispatch(v.state.tr.setSelection(TextSelection.atEnd(v.state.doc)));
    m.type(' one');
    m.type(' two');
    m.type(' three');
    expect(m.onChange.mock.calls.map((c) => c[0])).toEqual(['Start one\n', 'Start one two\n', 'Start one two three\n']);
    const before = { doc: v.state.doc, at: v.state.selection.from };
    m.rerender('Start one\n');
    expect([v.state.doc === before.doc, v.state.selection.from]).toEqual([true, before.at]);
  });

  it('a property equal to neither an emission nor the page replaces the content and reports nothing', () => {
    const m = mount('Mine\n');
    m.type('x');
    m.onChange.mockClear();
    m.rerender('Theirs\n');
    expect(document.querySelector('.prose')!.textContent).toBe('Theirs');
    expect(m.onChange).not.toHaveBeenCalled();
    m.type('!');
    expect(m.onChange).toHaveBeenCalledWith('!Theirs\n');
  });
});
