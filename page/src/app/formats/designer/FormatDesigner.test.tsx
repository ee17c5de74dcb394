// @vitest-environment jsdom
import '../../../ui/test-support/dom';
import { configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { FormatRegistry } from '../../../format/registry';
import { formatFileText, parseFormatFile } from '../../../format/validate';
import { PC_WORDS } from '../../../ui/keys/system-words';
import { KitProvider } from '../../../ui/kit-context';
import { ToastHost } from '../../../ui/toast/ToastHost';
import { FormatDesigner, type DesignerDeps } from './FormatDesigner';
import { saveInFormatDesigner, type DesignerRequest } from './open';

// A loaded machine renders slowly: wait for what the writer would wait for, not a tight clock.
configure({ asyncUtilTimeout: 5000 });

/** A toast's title, as drawn (its words are also announced, in a region of their own). */
const toastShows = (title: string) => waitFor(() => expect([...document.querySelectorAll('.toast__title')].map((t) => t.textContent)).toContain(title));

const dg = FormatRegistry.withBuiltins().get('dg-modern')!;

function designer(request: DesignerRequest, over: Partial<DesignerDeps> = {}) {
  const registry = FormatRegistry.withBuiltins();
  registry.addUserFormat('mine.json', formatFileText({ ...dg, id: 'mine', name: 'Mine' }));
  const onClose = vi.fn();
  const deps: DesignerDeps = {
    registry,
    reload: vi.fn(async () => undefined),
    save: vi.fn(async () => undefined),
    listFiles: vi.fn(async () => [{ fileName: 'mine.json' }]),
    formatSaved: vi.fn(),
    ...over,
  };
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <ToastHost>
        <FormatDesigner request={request} deps={deps} onClose={onClose} />
      </ToastHost>
    </KitProvider>,
  );
  const field = (name: string) => screen.getByRole('textbox', { name: new RegExp(`^${name}`) }) as HTMLInputElement;
  const status = () => screen.getByTestId('designer-status').textContent;
  return { deps, onClose, field, status };
}

const retype = async (input: HTMLInputElement, text: string) => {
  await userEvent.clear(input);
  if (text) await userEvent.type(input, text);
};

describe('the format designer', () => {
  it('refuses the first keystroke in a built-in and offers a copy, which is named before it is saved', async () => {
    const d = designer({ kind: 'edit', formatId: 'dg-modern' });
    expect(d.status()).toBe('Can’t be changed.');
    await userEvent.type(d.field('Name'), 'x');
    const prompt = await screen.findByRole('alertdialog', { name: '“Dramatists Guild — Modern” is built in' });
    expect(d.field('Name').value).toBe('Dramatists Guild — Modern');
    await userEvent.click(within(prompt).getByRole('button', { name: 'Duplicate' }));
    expect(d.field('Name').value).toBe('');
    expect(d.status()).toBe('One value needs fixing before you can save. The preview shows the last valid values.');
    await userEvent.type(d.field('Name'), 'Wide');
    expect(d.status()).toBe('Not saved yet.');
  });

  it('opens a copy asking for its name, with no error until one was typed and cleared', async () => {
    const d = designer({ kind: 'duplicate', formatId: 'dg-modern' });
    const name = d.field('Name');
    expect(name.getAttribute('aria-invalid')).toBeNull();
    expect(document.body.textContent).not.toContain('Give the format a name.');
    expect(document.body.textContent).toContain('Name your copy before saving it.');
    await userEvent.type(name, 'W');
    await userEvent.clear(name);
    expect(d.field('Name').getAttribute('aria-invalid')).toBe('true');
  });

  it('says why an imported format opened unsaved, and asks before closing it away', async () => {
    const d = designer({ kind: 'imported', spec: { ...dg, id: 'mine', name: 'Mine' } });
    expect(document.body.textContent).toContain('A format called “Mine” is already in your formats, so this one was not added.');
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    const ask = await screen.findByRole('alertdialog', { name: 'Discard your changes to “Mine”?' });
    expect(ask.textContent).toContain('The format has never been saved, so none of it will be kept.');
    expect(ask.textContent).not.toContain('You changed');
    expect(d.onClose).not.toHaveBeenCalled();
  });

  it('says a problem at its field, keeps the last valid preview, and waits to save', async () => {
    const d = designer({ kind: 'duplicate', formatId: 'dg-modern' });
    await userEvent.type(d.field('Name'), 'Wide');
    await retype(d.field('Left margin'), '-1');
    const left = d.field('Left margin');
    expect(left.getAttribute('aria-invalid')).toBe('true');
    expect(document.getElementById(left.getAttribute('aria-describedby')!.split(' ')[0]!)!.textContent).toBe('Enter 0 or more.');
    expect(screen.getByText('Showing last valid values')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    await retype(d.field('Left margin'), '1.');
    expect(screen.queryByText('Showing last valid values')).toBeNull();
    expect(d.field('Left margin').getAttribute('aria-labelledby')).toMatch(/ /);
    expect(d.field('Left margin').getAttribute('aria-invalid')).toBeNull();
  });

  it('asks at the name when it is taken, and saves a free one as its file text', async () => {
    const d = designer({ kind: 'new' });
    expect(d.field('Name').value).toBe('New Format');
    await retype(d.field('Name'), 'Mine');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('A format called “Mine” already exists. Choose another name.')).toBeTruthy();
    expect(d.deps.save).not.toHaveBeenCalled();
    await retype(d.field('Name'), 'Wide Page');
    await retype(d.field('Right margin'), '0.75');
    // The menu bar's Save reaches the designer in front of the script.
    expect(saveInFormatDesigner()).toBe(true);
    await waitFor(() => expect(d.deps.save).toHaveBeenCalledTimes(1));
    const [fileName, text] = (d.deps.save as ReturnType<typeof vi.fn>).mock.calls[0]! as [string, string];
    expect(fileName).toBe('wide-page.json');
    const saved = parseFormatFile(fileName, text);
    expect(saved.ok && [saved.spec.id, saved.spec.name, saved.spec.page.margins.right]).toEqual(['wide-page', 'Wide Page', 0.75]);
    expect(d.deps.reload).toHaveBeenCalled();
    expect(d.deps.formatSaved).toHaveBeenCalled();
    await toastShows('Saved “Wide Page”');
    expect(d.status()).toBe('Saved as wide-page.json.');
  });

  it('keeps a user format’s file and id when it is renamed', async () => {
    const d = designer({ kind: 'edit', formatId: 'mine' });
    await retype(d.field('Name'), 'Renamed');
    expect(d.status()).toBe('Changes not saved.');
    await userEvent.keyboard('{Control>}s{/Control}');
    await waitFor(() => expect(d.deps.save).toHaveBeenCalled());
    const [fileName, text] = (d.deps.save as ReturnType<typeof vi.fn>).mock.calls[0]! as [string, string];
    expect(fileName).toBe('mine.json');
    expect(JSON.parse(text)).toMatchObject({ id: 'mine', name: 'Renamed' });
  });

  it('says a failed save and keeps the draft', async () => {
    const d = designer({ kind: 'edit', formatId: 'mine' }, { save: vi.fn(async () => Promise.reject(new Error('No space left on device'))) });
    await retype(d.field('Top margin'), '2');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await toastShows('“Mine” could not be saved.');
    expect(d.field('Top margin').value).toBe('2');
    expect(d.status()).toBe('Changes not saved.');
  });

  it('names what closing would lose', async () => {
    const d = designer({ kind: 'edit', formatId: 'mine' });
    await retype(d.field('Left margin'), '1.25');
    await userEvent.click(screen.getByRole('button', { name: /^Character/ }));
    await retype(d.field('Indent'), '3.25');
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    const prompt = await screen.findByRole('alertdialog', { name: 'Discard your changes to “Mine”?' });
    expect(prompt.textContent).toContain('You changed the margins and Character. The saved format stays as it was.');
    await userEvent.click(within(prompt).getByRole('button', { name: 'Discard Changes' }));
    expect(d.onClose).toHaveBeenCalled();
  });

  it('inserts a token at the caret from a slot’s Insert menu', async () => {
    const d = designer({ kind: 'duplicate', formatId: 'dg-modern' });
    await retype(d.field('Header left'), 'pp');
    d.field('Header left').setSelectionRange(1, 1);
    await userEvent.click(screen.getByRole('button', { name: 'Insert into Header left' }));
    await userEvent.click(screen.getByRole('menuitem', { name: /^Scene Number/ }));
    expect(d.field('Header left').value).toBe('p{sceneNumber}p');
    await retype(d.field('Header left'), '{{pages}');
    expect(screen.getByText('{pages} can’t be printed. Use Insert to add a page, act or scene number, the title, author or draft date.')).toBeTruthy();
  });
});
