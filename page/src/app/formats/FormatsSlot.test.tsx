// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { FormatRegistry } from '../../format/registry';
import { formatFileText } from '../../format/validate';
import { PC_WORDS } from '../../ui/keys/system-words';
import { KitProvider } from '../../ui/kit-context';
import { ToastHost } from '../../ui/toast/ToastHost';
import { FormatsSlot, type FormatsDeps } from './FormatsSlot';
import { moveFormat, newPlaysFormat, orderedFormats, playsWithOpen, storedDefault, trashDetail } from './formats-list';

// A loaded machine renders slowly: wait for what the writer would wait for, not a tight clock.
configure({ asyncUtilTimeout: 5000 });

/** A toast's title, as drawn (its words are also announced, in a region of their own). */
const toastShows = (title: string) => waitFor(() => expect([...document.querySelectorAll('.toast__title')].map((t) => t.textContent)).toContain(title));

const builtins = FormatRegistry.withBuiltins();
const dg = builtins.get('dg-modern')!;
const mineText = formatFileText({ ...dg, id: 'mine', name: 'Mine', page: { ...dg.page, margins: { ...dg.page.margins, left: 2 } } });

function registryWith(files: Record<string, string>) {
  const r = FormatRegistry.withBuiltins();
  for (const [name, content] of Object.entries(files)) r.addUserFormat(name, content);
  return r;
}

describe('the list and its order', () => {
  it('puts the formats the writer ordered first, then the rest in registration order', () => {
    const ids = orderedFormats(builtins, ['sketch-comedy']).map((f) => f.id);
    expect(ids).toEqual(['sketch-comedy', 'dg-modern', 'stage-us-modern', 'stage-uk', 'samuel-french', 'dg-traditional', 'dg-musical']);
    expect(orderedFormats(builtins, ['gone', 'stage-uk', 'stage-uk'])[0]!.id).toBe('stage-uk');
  });

  it.each([
    [2, 1, ['a', 'c', 'b', 'd']],
    [0, 3, ['b', 'c', 'd', 'a']],
    [1, 1, null],
    [-1, 0, null],
    [0, 4, null],
  ])('moves %i to %i', (from, to, out) => {
    expect(moveFormat(['a', 'b', 'c', 'd'], from, to)).toEqual(out);
  });

  it('starts new plays in the chosen format while it is registered, and stores the default as null', () => {
    expect(newPlaysFormat(builtins, null)).toBe('dg-modern');
    expect(newPlaysFormat(builtins, 'stage-uk')).toBe('stage-uk');
    expect(newPlaysFormat(builtins, 'gone')).toBe('dg-modern');
    expect([storedDefault('dg-modern'), storedDefault('stage-uk')]).toEqual([null, 'stage-uk']);
  });

  it('names who used a removed format, a play naming none counting as the default', () => {
    const plays = [{ title: 'A', format: 'mine' }, { title: 'B', format: 'mine' }, { title: 'C' }];
    expect(trashDetail(plays, 'mine', builtins)).toBe('“A” and “B” use Dramatists Guild — Modern until you choose another format.');
    expect(trashDetail(plays, 'dg-modern', builtins)).toBe('“C” uses Dramatists Guild — Modern until you choose another format.');
    expect(trashDetail([], 'mine', builtins)).toBe('No play in this folder was using it.');
  });

  it('counts the open play by the format it names now, not as it was listed', () => {
    const listed = [{ id: 'p1', title: 'Low Tide', format: 'dg-modern' }, { id: 'p2', title: 'Ash' }];
    const users = playsWithOpen(listed, { id: 'p1', title: 'Low Tide', format: 'mine' });
    expect(trashDetail(users, 'mine', builtins)).toBe('“Low Tide” uses Dramatists Guild — Modern until you choose another format.');
    // An open play the list has not caught up with yet is counted too.
    expect(trashDetail(playsWithOpen([], { id: 'p3', title: 'New', format: 'mine' }), 'mine', builtins)).toContain('“New” uses');
    expect(playsWithOpen(listed, null)).toBe(listed);
  });
});

function slot(over: Partial<FormatsDeps> = {}, plays: { title: string; format?: string }[] = []) {
  const errors: string[] = [];
  const onOpenDesigner = vi.fn();
  let deps: FormatsDeps = {
    registry: registryWith({ 'mine.json': mineText }),
    reload: vi.fn(async () => undefined),
    formatOrder: [],
    defaultFormat: null,
    update: vi.fn(),
    importFile: vi.fn(async () => null),
    save: vi.fn(async () => undefined),
    listFiles: vi.fn(async () => [{ fileName: 'mine.json' }]),
    exportFile: vi.fn(async () => null),
    trash: vi.fn(async () => undefined),
    openFolder: vi.fn(async () => undefined),
    ...over,
  };
  const ui = (d: FormatsDeps) => (
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <ToastHost onError={(code) => errors.push(code)}>
        <FormatsSlot deps={d} canReveal plays={plays} onOpenDesigner={onOpenDesigner} />
      </ToastHost>
    </KitProvider>
  );
  const view = render(ui(deps));
  return {
    deps,
    errors,
    onOpenDesigner,
    rows: () => within(screen.getByRole('list', { name: 'Formats' })).getAllByRole('listitem'),
    rerender: (next: Partial<FormatsDeps>) => {
      deps = { ...deps, ...next };
      view.rerender(ui(deps));
    },
  };
}

const more = async (name: string) => userEvent.click(screen.getByRole('button', { name: `More actions for “${name}”` }));

describe('Settings › Formats', () => {
  it('shows each row’s chips and stores the whole order when the third moves up', async () => {
    const h = slot();
    const rows = h.rows();
    expect(rows).toHaveLength(8);
    expect(rows.slice(0, 3).every((r) => within(r).queryByText('In menu'))).toBe(true);
    expect(within(rows[3]!).queryByText('In menu')).toBeNull();
    expect(within(rows[0]!).getByText('New plays')).toBeTruthy();
    expect(within(rows[7]!).getByText('mine.json')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Move “Dramatists Guild — Modern” up' }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(screen.getByRole('button', { name: `Move “${rows[2]!.querySelector('.fmt-row__name')!.textContent}” up` }));
    expect(h.deps.update).toHaveBeenCalledWith({ formatOrder: ['dg-modern', 'stage-uk', 'stage-us-modern', 'samuel-french', 'dg-traditional', 'dg-musical', 'sketch-comedy', 'mine'] });
  });

  it('keeps a row moved by its own button in view', async () => {
    const h = slot();
    const seen = vi.fn();
    const was = HTMLElement.prototype.scrollIntoView;
    HTMLElement.prototype.scrollIntoView = function (this: HTMLElement) {
      seen(this.dataset.format);
    };
    try {
      await userEvent.click(screen.getByRole('button', { name: 'Move “Mine” up' }));
      h.rerender({ formatOrder: (h.deps.update as ReturnType<typeof vi.fn>).mock.lastCall![0].formatOrder });
      expect(seen).toHaveBeenCalledWith('mine');
    } finally {
      HTMLElement.prototype.scrollIntoView = was;
    }
  });

  it('chooses the format new plays start in', async () => {
    const h = slot();
    await userEvent.click(screen.getByRole('button', { name: /^Start new plays in/ }));
    await userEvent.click(screen.getByRole('menuitemradio', { name: 'Mine' }));
    expect(h.deps.update).toHaveBeenCalledWith({ defaultFormat: 'mine' });
  });

  it('opens the designer unsaved on an import whose id is taken, and saves a new one’s text unchanged', async () => {
    const taken = { fileName: 'copy.json', content: formatFileText(dg) };
    const fresh = { fileName: 'wide.json', content: formatFileText({ ...dg, id: 'wide', name: 'Wide' }).replace(/\n/g, '\r\n') };
    const h = slot({ importFile: vi.fn().mockResolvedValueOnce(taken).mockResolvedValueOnce(fresh) });
    await userEvent.click(screen.getByRole('button', { name: 'Import Format…' }));
    await waitFor(() => expect(h.onOpenDesigner).toHaveBeenCalledWith({ kind: 'imported', spec: dg, returnTo: 'settings' }));
    expect(h.deps.save).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: 'Import Format…' }));
    await waitFor(() => expect(h.deps.save).toHaveBeenCalledWith('wide.json', fresh.content));
    expect(h.deps.reload).toHaveBeenCalled();
    await toastShows('Imported “Wide”');
  });

  it('sends an import to the designer when a file of its name is in the folder, even one the registry skipped', async () => {
    const h = slot({
      importFile: vi.fn(async () => ({ fileName: 'wide.json', content: formatFileText({ ...dg, id: 'wide', name: 'Wide' }) })),
      listFiles: vi.fn(async () => [{ fileName: 'wide.json' }]),
    });
    await userEvent.click(screen.getByRole('button', { name: 'Import Format…' }));
    await waitFor(() => expect(h.onOpenDesigner).toHaveBeenCalled());
    expect(h.deps.save).not.toHaveBeenCalled();
  });

  it.each([
    [{ importFile: vi.fn(async () => Promise.reject(new Error('Permission denied'))) }, 'The file could not be read.', 'E-FORMAT-READ'],
    [{ importFile: vi.fn(async () => ({ fileName: 'bad.json', content: '{"id": 3}' })) }, '“bad.json” is not a format Vorlandine can use.', 'E-FORMAT-IMPORT'],
    [{ importFile: vi.fn(async () => ({ fileName: 'w.json', content: formatFileText({ ...dg, id: 'w', name: 'W' }) })), save: vi.fn(async () => Promise.reject(new Error('No space left on device'))) }, '“W” could not be imported.', 'E-FORMAT-IMPORT'],
  ])('says a failed import (%#)', async (over, title, code) => {
    const h = slot(over);
    await userEvent.click(screen.getByRole('button', { name: 'Import Format…' }));
    await toastShows(title);
    expect(h.errors).toEqual([code]);
  });

  it('exports a format as its file text under its id, and says a failure', async () => {
    const exportFile = vi.fn().mockResolvedValueOnce('/home/ada/mine.json').mockRejectedValueOnce(new Error('Permission denied'));
    const h = slot({ exportFile });
    await more('Mine');
    await userEvent.click(screen.getByRole('menuitem', { name: 'Export…' }));
    expect(exportFile).toHaveBeenCalledWith('mine.json', mineText);
    await toastShows('Exported “Mine”');
    await more('Mine');
    await userEvent.click(screen.getByRole('menuitem', { name: 'Export…' }));
    await toastShows('“Mine” could not be exported.');
    expect(h.errors).toEqual(['E-FORMAT-EXPORT']);
  });

  it('moves a user format to the Recycle Bin, sets new plays back, names its plays, and Undo writes it back', async () => {
    const h = slot({ defaultFormat: 'mine' }, [{ title: 'A', format: 'mine' }, { title: 'B', format: 'mine' }]);
    await more('Mine');
    await userEvent.click(screen.getByRole('menuitem', { name: 'Move to the Recycle Bin' }));
    await waitFor(() => expect(h.deps.trash).toHaveBeenCalledWith('mine.json'));
    await toastShows('“Mine” moved to the Recycle Bin');
    expect(document.querySelector('.toast__detail')!.textContent).toBe('“A” and “B” use Dramatists Guild — Modern until you choose another format.');
    expect(h.deps.update).toHaveBeenCalledWith({ defaultFormat: null });
    h.rerender({ defaultFormat: null });
    await userEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await waitFor(() => expect(h.deps.save).toHaveBeenCalledWith('mine.json', formatFileText(h.deps.registry.get('mine')!)));
    await waitFor(() => expect(h.deps.update).toHaveBeenLastCalledWith({ defaultFormat: 'mine' }));
  });

  it('leaves a new-plays choice made after the trash when Undo writes the format back', async () => {
    const h = slot({ defaultFormat: 'mine' });
    await more('Mine');
    await userEvent.click(screen.getByRole('menuitem', { name: 'Move to the Recycle Bin' }));
    await toastShows('“Mine” moved to the Recycle Bin');
    h.rerender({ defaultFormat: 'dg-classic' });
    await userEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await waitFor(() => expect(h.deps.reload).toHaveBeenCalledTimes(2));
    expect(h.deps.update).toHaveBeenLastCalledWith({ defaultFormat: null });
  });

  it('offers built-ins a preview and an export, never the Recycle Bin', async () => {
    const h = slot();
    await more('Dramatists Guild — Modern');
    expect(screen.getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Preview…', 'Export…']);
    await userEvent.click(screen.getByRole('menuitem', { name: 'Preview…' }));
    expect(h.onOpenDesigner).toHaveBeenCalledWith({ kind: 'edit', formatId: 'dg-modern', returnTo: 'settings' });
    await userEvent.click(screen.getByRole('button', { name: 'Duplicate “Dramatists Guild — Modern”' }));
    expect(h.onOpenDesigner).toHaveBeenLastCalledWith({ kind: 'duplicate', formatId: 'dg-modern', returnTo: 'settings' });
    await userEvent.click(screen.getByRole('button', { name: 'Edit “Mine”' }));
    expect(h.onOpenDesigner).toHaveBeenLastCalledWith({ kind: 'edit', formatId: 'mine', returnTo: 'settings' });
  });

  it('lists the problems of the Formats folder', () => {
    slot({ registry: registryWith({ 'broken.json': '{' }) });
    expect(screen.getByRole('region', { name: 'Problems in the Formats folder' }).textContent).toMatch(/^Problems in the Formats folderbroken\.json: broken\.json: not valid JSON/);
    void act;
  });
});
