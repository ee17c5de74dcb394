// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../ui/test-support/dom';
import { PC_WORDS } from '../../storage/capabilities';
import { KitProvider } from '../../ui/kit-context';
import type { BinderItem } from '../../workspace/binder-tree';
import { Binder, type BinderProps } from './Binder';

const BINDER: BinderItem[] = [
  { id: 'S', type: 'script', path: 'Play.fountain' },
  {
    id: 'F1',
    type: 'folder',
    path: 'Characters',
    children: [
      { id: 'J', type: 'character', path: 'Characters/Jonah.md' },
      { id: 'JO', type: 'character', path: 'Characters/Joanna.md' },
    ],
  },
  { id: 'F2', type: 'folder', path: 'Drafts', children: [] },
  { id: 'N', type: 'document', path: 'Notes.md' },
];

function rail(over: Partial<BinderProps> = {}) {
  const calls = {
    onConsumeCreated: vi.fn(),
    onSelect: vi.fn(),
    onReorder: vi.fn(),
    onMove: vi.fn(),
    onRename: vi.fn(),
    onDelete: vi.fn(),
    onDuplicate: vi.fn(),
    onReveal: vi.fn(),
    onNew: vi.fn(),
    onOpenScene: vi.fn(),
    onSetSceneColor: vi.fn(),
    onAcknowledgeFiled: vi.fn(),
  };
  const props: BinderProps = {
    binder: BINDER,
    activeId: 'S',
    playTitle: 'Tide',
    readOnly: false,
    justCreated: null,
    newlyFiled: new Set(),
    missingIds: new Set(),
    scenes: [{ id: 'c1', ordinal: 0, label: 'The jetty', color: 'cream', pages: '1–2' }],
    ...calls,
    ...over,
  };
  const view = render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <Binder {...props} />
    </KitProvider>,
  );
  const redraw = (more: Partial<BinderProps>) =>
    view.rerender(
      <KitProvider keyStyle="pc" words={PC_WORDS}>
        <Binder {...props} {...more} />
      </KitProvider>,
    );
  return { calls, view, redraw };
}

const tree = () => screen.getByRole('tree', { name: 'Binder items' });
const row = (key: string) => tree().querySelector<HTMLElement>(`[data-key="${key}"]`)!;
const press = (key: string, mods: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(document.activeElement ?? tree(), { key, ...mods });
const focusRow = (key: string) => act(() => row(key).focus());
const cursorRow = () => tree().querySelector<HTMLElement>('[role="treeitem"][tabindex="0"]')!.dataset.key;

// jsdom has no drag events; a drag is a mouse event with its data.
class DragEventShim extends MouseEvent {}
(window as unknown as { DragEvent: typeof MouseEvent }).DragEvent ??= DragEventShim;

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('the rail on the keyboard', () => {
  it('walks the rows, opens and closes folders, and opens files', () => {
    const { calls } = rail();
    focusRow('S');
    press('ArrowDown');
    expect(cursorRow()).toBe('scene:c1');
    press('ArrowDown');
    press('ArrowLeft');
    expect(row('F1').getAttribute('aria-expanded')).toBe('false');
    expect(localStorage.getItem('vorlandine.binder.expanded:Tide')).toBe('["F1"]');
    press('ArrowRight');
    press('ArrowRight');
    expect(cursorRow()).toBe('J');
    press('ArrowLeft');
    expect(cursorRow()).toBe('F1');
    press('End');
    expect(cursorRow()).toBe('N');
    press('ArrowDown');
    expect(cursorRow()).toBe('N');
    press('Enter');
    press('Home');
    expect(cursorRow()).toBe('S');
    expect(calls.onSelect.mock.calls.map((c) => c[0].id)).toEqual(['N']);
  });

  it('types ahead: the same letter moves on, two letters within the pause find the first match', () => {
    rail();
    focusRow('S');
    press('j');
    expect(cursorRow()).toBe('J');
    press('j');
    expect(cursorRow()).toBe('JO');
    press('Home');
    press('j');
    press('o');
    expect(cursorRow()).toBe('J');
  });

  it('renames with F2, keeping what was typed on Enter', () => {
    const { calls } = rail();
    focusRow('N');
    press('F2');
    const field = screen.getByRole('textbox', { name: 'New name for Notes' }) as HTMLInputElement;
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 5]);
    fireEvent.change(field, { target: { value: '  Ideas ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(calls.onRename.mock.calls).toEqual([['N', 'Ideas']]);
  });

  it('moves by chord only where a drag could, announcing it, and always takes the key', async () => {
    const { calls } = rail();
    focusRow('N');
    const right = fireEvent.keyDown(row('N'), { key: 'ArrowRight', ctrlKey: true, shiftKey: true });
    expect(right).toBe(false);
    expect(calls.onMove.mock.calls).toEqual([['N', 'F2', 0]]);
    await act(() => new Promise((r) => setTimeout(r, 60)));
    expect(document.querySelector('[data-announcer="polite"]')!.textContent).toBe('Moved into Drafts: Notes');
    focusRow('F1');
    expect(fireEvent.keyDown(row('F1'), { key: 'ArrowRight', ctrlKey: true, shiftKey: true })).toBe(false);
    expect(cursorRow()).toBe('F1');
    fireEvent.keyDown(row('F1'), { key: 'ArrowUp', ctrlKey: true, shiftKey: true });
    expect([calls.onMove.mock.calls.length, calls.onReorder.mock.calls]).toEqual([1, [['F1', 0]]]);
  });

  it('deletes the cursor row, the cursor taking the row that came into its place', () => {
    const { calls, redraw } = rail();
    focusRow('F2');
    press('Delete');
    expect(calls.onDelete.mock.calls).toEqual([['F2']]);
    redraw({ binder: BINDER.filter((i) => i.id !== 'F2') });
    expect(cursorRow()).toBe('N');
  });

  it('duplicates and makes a Document at the create target by chord', () => {
    const { calls } = rail();
    focusRow('J');
    press('d', { ctrlKey: true });
    press('n', { ctrlKey: true });
    expect([calls.onDuplicate.mock.calls, calls.onNew.mock.calls]).toEqual([[['J']], [['document', 'F1', 1]]]);
  });

  it('says in the New menu where a sheet made at the top level goes', () => {
    rail();
    fireEvent.click(screen.getByRole('button', { name: 'New' }));
    const rows = within(screen.getByRole('menu', { name: 'New' })).getAllByRole('menuitem').map((m) => m.textContent);
    expect(rows.slice(0, 4)).toEqual(['Documentin Notes', 'Characterin Characters', 'Script', 'Folder']);
  });

  it('opens the row menu by Shift+F10 in the system’s words', () => {
    rail();
    focusRow('N');
    press('F10', { shiftKey: true });
    const menu = screen.getByRole('menu', { name: 'Notes' });
    const labels = within(menu)
      .getAllByRole('menuitem')
      .map((m) => m.textContent);
    expect(labels).toEqual(['New', 'RenameF2', 'Move…', 'DuplicateCtrl+D', 'Reveal in File Explorer', 'Move to the Recycle BinDelete']);
  });

  it('colours a scene from its row and says so', async () => {
    const { calls } = rail();
    focusRow('scene:c1');
    press('Enter', { ctrlKey: true });
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Revise' }));
    await act(() => new Promise((r) => setTimeout(r, 60)));
    expect(calls.onSetSceneColor.mock.calls).toEqual([['c1', 'amber']]);
    expect(document.querySelector('[data-announcer="polite"]')!.textContent).toBe('The jetty: Revise');
    // A scene is not a file.
    press('Delete');
    press('F2');
    expect([calls.onDelete.mock.calls.length, screen.queryByRole('textbox', { name: /New name/ })]).toEqual([0, null]);
  });
});

describe('the rail as a whole', () => {
  it('filters, Escape clearing the filter', () => {
    rail({ binder: BINDER });
    const filter = screen.getByRole('searchbox', { name: 'Filter the binder' });
    fireEvent.change(filter, { target: { value: 'zz' } });
    expect(screen.getByText('Nothing matches \u201czz\u201d.')).toBeTruthy();
    fireEvent.keyDown(filter, { key: 'Escape' });
    expect((filter as HTMLInputElement).value).toBe('');
  });

  it('in a read-only play shows the mark and offers nothing to change', () => {
    const { calls } = rail({ readOnly: true, onSetSceneColor: undefined });
    expect(screen.getByText('read-only').getAttribute('title')).toBe('newer schema');
    expect(screen.queryByRole('button', { name: 'New' })).toBeNull();
    expect(screen.queryByRole('button', { name: /^Rename/ })).toBeNull();
    focusRow('N');
    press('F2');
    press('Delete');
    fireEvent.contextMenu(row('N'));
    expect([row('N').draggable, calls.onDelete.mock.calls.length, screen.queryByRole('menu'), screen.queryByRole('textbox', { name: /New name/ })]).toEqual([false, 0, null, null]);
  });

  it('puts an item just made into rename mode with its folder opened', () => {
    localStorage.setItem('vorlandine.binder.expanded:Tide', '["F1"]');
    const { calls } = rail({ justCreated: { id: 'JO', name: true } });
    expect(row('F1').getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('textbox', { name: 'New name for Joanna' })).toBeTruthy();
    expect(calls.onConsumeCreated).toHaveBeenCalledTimes(1);
  });
});

describe('dragging rows', () => {
  function dataTransfer() {
    const data = new Map<string, string>();
    return {
      setData: (t: string, v: string) => void data.set(t, v),
      getData: (t: string) => data.get(t) ?? '',
      get types() {
        return [...data.keys()];
      },
      files: [] as File[],
      effectAllowed: '',
      dropEffect: '',
    };
  }

  it('reorders before the row above from its upper half, and refuses its own previous sibling’s lower half', () => {
    const { calls } = rail();
    const dt = dataTransfer();
    fireEvent.dragStart(row('JO'), { dataTransfer: dt });
    expect(dt.getData('application/x-vorlandine-binder-item')).toBe('JO');
    fireEvent.dragOver(row('J'), { dataTransfer: dt, clientY: 15 });
    expect(row('J').className).toContain('is-no-drop');
    fireEvent.dragOver(row('J'), { dataTransfer: dt, clientY: 5 });
    expect(row('J').className).toContain('is-drop-before');
    fireEvent.drop(row('J'), { dataTransfer: dt, clientY: 5 });
    expect(calls.onReorder.mock.calls).toEqual([['JO', 0]]);
  });

  it('files into a folder from its middle, and a folder’s drag carries nothing for the panes', () => {
    const { calls } = rail();
    const dt = dataTransfer();
    fireEvent.dragStart(row('F2'), { dataTransfer: dt });
    expect(dt.types).toEqual([]);
    fireEvent.drop(row('N'), { dataTransfer: dt, clientY: 15 });
    const file = dataTransfer();
    fireEvent.dragStart(row('N'), { dataTransfer: file });
    fireEvent.dragOver(row('F1'), { dataTransfer: file, clientY: 10 });
    expect(row('F1').className).toContain('is-drop-inside');
    fireEvent.drop(row('F1'), { dataTransfer: file, clientY: 10 });
    expect([calls.onReorder.mock.calls, calls.onMove.mock.calls]).toEqual([[['F2', 3]], [['N', 'F1', 2]]]);
  });

  it('opens a closed folder hovered for 600 ms, and neither when the drag moves on before', () => {
    vi.useFakeTimers();
    localStorage.setItem('vorlandine.binder.expanded:Tide', '["F1","F2"]');
    rail();
    const dt = dataTransfer();
    fireEvent.dragStart(row('N'), { dataTransfer: dt });
    fireEvent.dragOver(row('F1'), { dataTransfer: dt, clientY: 10 });
    act(() => void vi.advanceTimersByTime(400));
    fireEvent.dragOver(row('F2'), { dataTransfer: dt, clientY: 10 });
    act(() => void vi.advanceTimersByTime(400));
    expect([row('F1').getAttribute('aria-expanded'), row('F2').getAttribute('aria-expanded')]).toEqual(['false', 'false']);
    act(() => void vi.advanceTimersByTime(200));
    expect(row('F2').getAttribute('aria-expanded')).toBe('true');
  });
});
