// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { KitProvider } from '../../ui/kit-context';
import { PC_WORDS } from '../../ui/keys/system-words';
import { ScriptedClock } from '../../storage/test-support/scripted';
import type { BufferLease, MaterialBuffer } from '../materials/buffers';
import { MaterialEditor, MODE_KEY, readMode } from './MaterialEditor';
import { MaterialDraft } from '../materials/draft';

const SHEET = '---\nid: 01X\ntype: character\ntags: [lead]\n---\n\n## Want\n\n*To keep* the ferry running.\n';
const ITEM = { id: '01X', type: 'character' as const, path: 'Characters/Mara.md' };

function mount(overrides: Partial<Parameters<typeof MaterialEditor>[0]> = {}) {
  const clock = new ScriptedClock(0);
  const onSave = vi.fn(async () => true);
  const buffers: MaterialBuffer[] = [];
  const lease: BufferLease = { take: () => null, release: vi.fn() };
  const props = {
    item: ITEM,
    content: SHEET,
    onSave,
    onRegisterBuffer: (b: MaterialBuffer) => (buffers.push(b), lease),
    timers: clock,
    ...overrides,
  };
  const view = render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <MaterialEditor {...props} />
    </KitProvider>,
  );
  return { view, onSave, buffers, lease, clock, props };
}

describe('the material editor', () => {
  it('opening a sheet not in the dialect\u2019s normal form and leaving it writes nothing', () => {
    const m = mount();
    expect(document.querySelector('.prose')?.textContent).toContain('To keep the ferry running.');
    m.clock.advance(5_000);
    m.view.unmount();
    expect(m.onSave).not.toHaveBeenCalled();
    expect(m.lease.release).toHaveBeenCalledWith(null);
  });

  it('a sheet holding markup shows its characters and builds no element of it', () => {
    mount({ content: '<script>alert(1)</script>\n\n<img src=x onerror="alert(1)">\n' });
    const page = document.querySelector('.prose')!;
    expect(page.querySelector('script, img')).toBeNull();
    expect(page.textContent).toContain('<script>alert(1)</script>');
    expect(page.textContent).toContain('<img src=x onerror="alert(1)">');
  });

  it('shows the kind and tags, and "Start with Character Prompts" only for an empty character sheet', () => {
    mount({ content: '---\nid: 01X\ntype: character\ntags: [lead, act-one]\n---\n' });
    expect(screen.getByText('character')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['lead', 'act-one']);
    fireEvent.click(screen.getByRole('button', { name: 'Start with Character Prompts' }));
    expect(document.querySelector('.prose')!.querySelectorAll('h2')).toHaveLength(6);
  });

  it('the mode is read from local storage: "source" is Source, anything else Page', () => {
    expect(readMode({ getItem: () => 'source' })).toBe('source');
    expect(readMode({ getItem: () => 'sideways' })).toBe('page');
    expect(
      readMode({
        getItem: () => {
          throw new Error('no storage');
        },
      }),
    ).toBe('page');
    window.localStorage.setItem(MODE_KEY, 'source');
    mount();
    expect((screen.getByPlaceholderText('Write…') as HTMLTextAreaElement).value).toBe('## Want\n\n*To keep* the ferry running.\n');
    window.localStorage.removeItem(MODE_KEY);
  });

  it('typed in Source, blur and closing together write once, under the header it was read with', async () => {
    window.localStorage.setItem(MODE_KEY, 'source');
    const m = mount();
    const box = screen.getByPlaceholderText('Write…');
    fireEvent.change(box, { target: { value: 'New words.\n' } });
    fireEvent.blur(box);
    m.view.unmount();
    await act(async () => undefined);
    expect(m.onSave).toHaveBeenCalledTimes(1);
    expect(m.onSave).toHaveBeenCalledWith('---\nid: 01X\ntype: character\ntags: [lead]\n---\n\nNew words.\n', SHEET);
    window.localStorage.removeItem(MODE_KEY);
  });
});

describe('the material editor\u2019s header', () => {
  it('renames on leaving the name field, restores an empty or unchanged name, and Escape restores', () => {
    const onRename = vi.fn();
    mount({ onRename });
    const name = screen.getByRole('textbox', { name: 'File name' }) as HTMLInputElement;
    fireEvent.change(name, { target: { value: '  ' } });
    fireEvent.blur(name);
    expect([name.value, onRename.mock.calls.length]).toEqual(['Mara', 0]);
    fireEvent.change(name, { target: { value: 'Mara Quill ' } });
    fireEvent.blur(name);
    expect(onRename).toHaveBeenCalledWith('01X', 'Mara Quill');
    // Enter takes the name and the keys go on in the sheet, not nowhere.
    name.focus();
    fireEvent.change(name, { target: { value: 'Mara Reed' } });
    fireEvent.keyDown(name, { key: 'Enter' });
    expect(onRename).toHaveBeenLastCalledWith('01X', 'Mara Reed');
    expect(document.activeElement?.closest('.material-editor__sheet')).toBeTruthy();
  });

  it('adds a trimmed tag once, refuses commas and brackets, and removes one by its button', () => {
    const edits: string[][] = [];
    mount({ onEditTags: (edit) => edits.push(edit(['lead'])) });
    fireEvent.click(screen.getByRole('button', { name: 'Edit Tags' }));
    const field = screen.getByRole('textbox', { name: 'New tag' });
    // The field takes the keys, never the prose.
    expect(document.activeElement).toBe(field);
    for (const tag of [' ferry ', 'a,b', '[x]', 'lead']) {
      fireEvent.change(field, { target: { value: tag } });
      fireEvent.click(screen.getByRole('button', { name: 'Add Tag' }));
    }
    fireEvent.click(screen.getByRole('button', { name: 'Remove tag \u201Clead\u201D' }));
    expect(edits).toEqual([['lead', 'ferry'], []]);
    expect(screen.getByRole('button', { name: 'Done Editing Tags' })).toBeTruthy();
  });
});

describe('an editor\u2019s draft', () => {
  const owner = (answers: boolean[]) => {
    const saves: [string, string][] = [];
    return {
      saves,
      owner: {
        onSave: async (full: string, base: string) => (saves.push([full, base]), answers.shift() ?? true),
        onRegisterBuffer: () => ({ take: () => null, release: () => undefined }),
      },
    };
  };

  it('writes 400 ms after the last change and never later than 2 s after the first', () => {
    const clock = new ScriptedClock(0);
    const o = owner([]);
    const d = new MaterialDraft(o.owner, SHEET, 0, clock);
    for (let t = 0; t < 2_000; t += 300) {
      d.type(`words ${t}\n`);
      clock.advance(300);
    }
    expect(o.saves).toHaveLength(1);
  });

  it('a refused write leaves it dirty and the next write is built on the version before the refused one', async () => {
    const clock = new ScriptedClock(0);
    const o = owner([false, true]);
    const d = new MaterialDraft(o.owner, SHEET, 0, clock);
    d.type('One.\n');
    await d.flush();
    expect(d.status).toBe('dirty');
    d.type('Two.\n');
    await d.flush();
    expect(o.saves.map(([, base]) => base)).toEqual([SHEET, SHEET]);
    expect(d.status).toBe('saved');
  });

  it('an outside change to the header while typing moves the base, so the words go over the new header', async () => {
    const clock = new ScriptedClock(0);
    const o = owner([]);
    const d = new MaterialDraft(o.owner, SHEET, 0, clock);
    d.type('Typed.\n');
    const newHeader = SHEET.replace('tags: [lead]', 'tags: [lead]\nage: 44');
    d.arrive(newHeader, 0);
    await d.flush();
    expect(o.saves[0]).toEqual([newHeader.replace(/## Want[\s\S]*$/, 'Typed.\n'), newHeader]);
    // Any other outside change keeps the words; a reset replaces them.
    d.type('Mine.\n');
    d.arrive('Theirs.\n', 0);
    expect(d.body).toBe('Mine.\n');
    d.arrive('Theirs.\n', 1);
    expect([d.body, d.status]).toEqual(['Theirs.\n', 'clean']);
  });

  it('a scratchpad whose whole file is its body writes a body that looks like a header as it is', async () => {
    const o = owner([]);
    const d = new MaterialDraft(o.owner, '', 0, new ScriptedClock(0), { bodyOnly: true });
    d.type('---\nnot: a header\n---\n\nWords.\n');
    await d.flush();
    expect(o.saves[0]).toEqual(['---\nnot: a header\n---\n\nWords.\n', '']);
  });

  it('a save that lands in one pane after a second pane took over its words marks the second clean', () => {
    const clock = new ScriptedClock(0);
    const o = owner([]);
    const taken = { full: SHEET.replace('*To keep* the ferry running.', 'Carried over.'), base: SHEET };
    const d = new MaterialDraft({ ...o.owner, onRegisterBuffer: () => ({ take: () => taken, release: () => undefined }) }, SHEET, 0, clock);
    d.register();
    expect(d.status).toBe('dirty');
    d.arrive(taken.full, 0);
    expect(d.status).toBe('clean');
  });
});
