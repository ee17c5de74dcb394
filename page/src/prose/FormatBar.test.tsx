// @vitest-environment jsdom
import '../ui/test-support/dom';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { TextSelection } from 'prosemirror-state';
import { describe, expect, it, vi } from 'vitest';
import { KitProvider } from '../ui/kit-context';
import { PC_WORDS } from '../ui/keys/system-words';
import { FormatBar } from './FormatBar';
import { ProseEditor, type ProseHandle } from './ProseEditor';

function mount(markdown: string, openingPage = false) {
  const onChange = vi.fn();
  const box: { handle: ProseHandle | null } = { handle: null };
  function Page() {
    return (
      <KitProvider keyStyle="pc" words={PC_WORDS}>
        <Bar openingPage={openingPage} />
        <ProseEditor markdown={markdown} onChange={onChange} onReady={(h) => (box.handle = h)} />
      </KitProvider>
    );
  }
  function Bar(props: { openingPage: boolean }) {
    return box.handle ? <FormatBar editor={box.handle} openingPage={props.openingPage} ask={() => 'https://example.org'} /> : null;
  }
  // The bar is drawn once the editor has handed itself over.
  const view = render(<Page />);
  view.rerender(<Page />);
  const select = (from: number, to = from) =>
    act(() => {
      const v = box.handle!.view;
      v.dispatch(v.state.tr.setSelection(TextSelection.create(v.state.doc, from, to)));
    });
  return { onChange, select, handle: () => box.handle! };
}

const names = () => screen.getAllByRole('button').map((b) => b.getAttribute('aria-label')?.split(':')[0]);

describe('the formatting bar', () => {
  it('offers every control on a sheet', () => {
    mount('Words.\n');
    expect(names()).toEqual(['Paragraph style', 'Bold', 'Italic', 'Inline code', 'Link', 'Bulleted list', 'Numbered list', 'Table', 'Divider']);
    expect(screen.getByRole('button', { name: 'Bold' }).title).toBe('Bold (Ctrl+B)');
  });

  it('offers four styles, alignment and lists on an opening page', () => {
    mount('Words.\n', true);
    expect(names()).toEqual(['Paragraph style', 'Bold', 'Italic', 'Text alignment', 'Bulleted list', 'Numbered list']);
  });

  it('a press keeps the selection: bold and a link apply to the words selected', () => {
    const m = mount('see here\n');
    m.select(5, 9);
    const bold = screen.getByRole('button', { name: 'Bold' });
    expect(fireEvent.mouseDown(bold)).toBe(false);
    fireEvent.click(bold);
    expect(m.onChange).toHaveBeenLastCalledWith('see **here**\n');
    fireEvent.click(screen.getByRole('button', { name: 'Link' }));
    expect(m.onChange).toHaveBeenLastCalledWith('see [**here**](https://example.org)\n');
  });

  it('shows the numbering menu only inside a numbered list', () => {
    const m = mount('Para.\n\n3. three\n');
    m.select(2);
    expect(screen.queryByRole('button', { name: /^List numbering/ })).toBeNull();
    m.select(10);
    expect(screen.getByRole('button', { name: /^List numbering/ }).getAttribute('aria-label')).toBe('List numbering: Start at 3');
  });
});
