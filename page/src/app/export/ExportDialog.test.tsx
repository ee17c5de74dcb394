// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { FrontMatter } from '../../fountain/document';
import { block, doc } from '../../layout/fixtures';
import { paginateDoc } from '../../layout/paginate';
import { anonymousMeta, sidesDoc } from '../../pdf/sides';
import { format } from '../../pdf/test-support/play';
import { ExportDialog, type ExportOptions, type ExportRequest, type ExportWorkspace } from './ExportDialog';
import { useExportDialog } from '../shell/open-export';
import { loadDeferredCode } from '../shell/deferred-loader';
import { CLOSED_EXPORT, exportFactsNow, subscribeExportFacts, tutorialActions } from '../../tutorial/export-facts';

const spec = format('stage-us-modern');

// Sheets stand one under another, a thousand pixels apart, in rail and pane alike.
const boxOf = HTMLElement.prototype.getBoundingClientRect;
HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
  if (this.classList.contains('export-thumb') || this.classList.contains('export-pane__sheet')) {
    const top = Array.prototype.indexOf.call(this.parentElement!.children, this) * 1000;
    return { x: 0, y: top, top, left: 0, width: 100, height: 1000, right: 100, bottom: top + 1000, toJSON: () => ({}) } as DOMRect;
  }
  return boxOf.call(this);
};

function workspace(pages: number, extra: Partial<ExportWorkspace> = {}, frontMatter: FrontMatter | null = { title: 'Salt', authors: ['Jane Quill'] }) {
  const content = [];
  for (let p = 1; p <= pages; p++) {
    if (p > 1) content.push(block('pageBreak'));
    content.push(block('character', p % 2 ? 'MARA' : 'TOMAS'), block('dialogue', `Line on page ${p}.`));
  }
  const play = doc(...content);
  const exported: ExportOptions[] = [];
  const ws: ExportWorkspace = {
    castWeights: new Map([
      ['TOMAS', { lines: 3 }],
      ['MARA', { lines: 5 }],
      ['NOBODY', { lines: 0 }],
    ]),
    frontMatter,
    format: spec,
    scriptTitle: 'Salt',
    playLanguage: 'en-US',
    exporting: false,
    savePlayLanguage: vi.fn(async () => true),
    openScriptKey: 'salt.fountain',
    exportScript: vi.fn(async (o: ExportOptions) => void exported.push(o)),
    layoutForExport: async (sidesFor, anonymous) => {
      const meta = { title: 'Salt', author: 'Jane Quill', frontMatter };
      return paginateDoc(sidesFor ? sidesDoc(play, sidesFor) : play, spec, anonymous ? anonymousMeta(meta, 'Salt') : meta);
    },
    layoutMeta: { title: 'Salt', author: 'Jane Quill', frontMatter },
    ...extra,
  };
  return { ws, exported };
}

async function open(ws: ExportWorkspace, action: 'export' | 'print' = 'export', request?: ExportRequest) {
  const onClose = vi.fn();
  let view!: ReturnType<typeof render>;
  await act(async () => {
    view = render(<ExportDialog ws={ws} action={action} request={request} onClose={onClose} />);
  });
  return { onClose, view };
}

const footerButtons = () => within(screen.getByRole('dialog')).getAllByRole('button').filter((b) => /…|Cancel/.test(b.textContent ?? '')).map((b) => b.textContent);

describe('the export dialog', () => {
  it('opens for a word processor with its title, button and hint', async () => {
    await open(workspace(3).ws, 'export', { sidesFor: null, type: 'odt' });
    expect(screen.getByText('Export .odt', { selector: 'h2, h1, [id=sheet-title], *' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Export .odt…' })).toBeTruthy();
    expect(screen.getByText('A word processor sets its own page breaks, so they can differ from this preview.')).toBeTruthy();
  });

  it('puts the way out the writer asked for last', async () => {
    await open(workspace(3).ws, 'print');
    expect(footerButtons()).toEqual(['Cancel', 'Export PDF…', 'Print…']);
  });

  it('starts an excerpt without the title page, and ticking it puts it first', async () => {
    const user = userEvent.setup();
    await open(workspace(30).ws);
    const field = screen.getByRole('textbox', { name: 'Pages to export' });
    await user.type(field, '12-20');
    expect(screen.getByText('9 of 30 pages')).toBeTruthy();
    const title = screen.getByRole('checkbox', { name: 'Title page' });
    expect(title.getAttribute('aria-checked')).toBe('false');
    await user.click(title);
    expect(screen.getByText('Title page · sheet 1 of 10')).toBeTruthy();
  });

  it('writes an empty field when the only ticked page is unticked: the whole script again', async () => {
    const user = userEvent.setup();
    await open(workspace(5).ws);
    await user.type(screen.getByRole('textbox', { name: 'Pages to export' }), '3');
    await user.click(screen.getByRole('checkbox', { name: 'Include page 3' }));
    expect((screen.getByRole('textbox', { name: 'Pages to export' }) as HTMLInputElement).value).toBe('');
    expect(screen.getByText('The whole script — 5 pages')).toBeTruthy();
  });

  it('empties the preview and stops both ways out while the range cannot be read', async () => {
    const user = userEvent.setup();
    await open(workspace(5).ws);
    await user.type(screen.getByRole('textbox', { name: 'Pages to export' }), '9');
    expect(screen.getByText('The script is 5 pages long — there is no page 9.')).toBeTruthy();
    expect(screen.getByText('Nothing to export until the page range above can be read.')).toBeTruthy();
    expect(document.querySelectorAll('.export-thumb.is-excluded').length).toBe(document.querySelectorAll('.export-thumb').length);
    expect((screen.getByRole('button', { name: 'Export PDF…' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Print…' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('says where the name still stands on an anonymous copy', async () => {
    const user = userEvent.setup();
    const fm = { title: 'Salt', authors: ['Jane Quill'], charactersPage: '# Characters\n\nFor Jane Quill, with thanks.' };
    await open(workspace(3, {}, fm).ws);
    expect(screen.getByText('For a blind reading: no name or contact details.')).toBeTruthy();
    await user.click(screen.getByRole('checkbox', { name: 'Anonymous copy' }));
    expect(screen.getByText('Your name or contact details are still on the characters page.')).toBeTruthy();
  });

  it('starts one export for two quick presses, with the choices made', async () => {
    const user = userEvent.setup();
    const { ws, exported } = workspace(4);
    const { onClose } = await open(ws);
    await user.type(screen.getByRole('textbox', { name: 'Pages to export' }), '2-3');
    const button = screen.getByRole('button', { name: 'Export PDF…' });
    await act(async () => {
      button.click();
      button.click();
    });
    expect(exported).toEqual([{ pages: [2, 3], front: [], sidesFor: null, anonymous: false, to: 'file', type: 'pdf' }]);
    expect(ws.savePlayLanguage).toHaveBeenCalledWith('en-US', 'salt.fountain');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open when the language cannot be saved', async () => {
    const user = userEvent.setup();
    const { ws, exported } = workspace(2, { savePlayLanguage: vi.fn(async () => false) });
    const { onClose } = await open(ws);
    await user.click(screen.getByRole('button', { name: 'Export PDF…' }));
    expect(screen.getByText('The language could not be saved. Check that this play is still open and writable, then try again.')).toBeTruthy();
    expect(exported).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('offers sides heaviest part first, with no front sheets ticked, keeping a front choice made for the script', async () => {
    const user = userEvent.setup();
    await open(workspace(3).ws);
    await user.click(screen.getByRole('checkbox', { name: 'Title page' })); // off
    await user.click(screen.getByRole('checkbox', { name: 'Title page' })); // on, chosen
    await user.click(screen.getByRole('button', { name: /^Part — what to export/ }));
    const options = screen.getAllByRole('menuitemradio').map((o) => o.textContent);
    expect(options).toEqual(['Whole Script', 'MARA', 'TOMAS']);
    await user.click(screen.getByRole('menuitemradio', { name: 'MARA' }));
    expect(screen.getByText("MARA's speeches, each after the line that cues it (in italics), and the scene headings. Sides number their own pages.")).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: 'Title page' }).getAttribute('aria-checked')).toBe('true');
  });

  it('builds eight thumbnails and three preview sheets of a long play', async () => {
    await open(workspace(90, {}, null).ws);
    expect(document.querySelectorAll('.export-thumb').length).toBe(90);
    expect(document.querySelectorAll('.export-rail .export-sheet:not(.export-sheet--blank)').length).toBe(8);
    expect(document.querySelectorAll('.export-pane .export-sheet:not(.export-sheet--blank)').length).toBe(3);
  });
});

describe("the export dialog's fields and the tutorial's facts", () => {
  it('marks a range or a language that cannot be read as invalid on the field itself', async () => {
    const user = userEvent.setup();
    await open(workspace(5).ws);
    const pages = screen.getByRole('textbox', { name: 'Pages to export' });
    const language = screen.getByRole('textbox', { name: 'Play language' });
    expect(document.activeElement).toBe(pages);
    for (const [field, bad] of [
      [pages, '9'],
      [language, 'not a language!'],
    ] as const) {
      expect(field.getAttribute('aria-invalid')).toBeNull();
      await user.clear(field);
      await user.type(field, bad);
      expect(field.getAttribute('aria-invalid')).toBe('true');
      expect(field.classList.contains('is-invalid')).toBe(true);
    }
    expect(document.getElementById(language.getAttribute('aria-describedby')!)!.textContent).toBe('Enter a language code, such as en-US or fr.');
  });

  it('publishes what the sheet shows while open, each change once, and the closed facts when it goes', async () => {
    const user = userEvent.setup();
    const heard: string[] = [];
    const stop = subscribeExportFacts(() => heard.push(JSON.stringify(exportFactsNow())));
    const { view } = await open(workspace(5).ws);
    expect(exportFactsNow()).toEqual({ open: true, range: false, rangeError: false, opening: false, preview: true });
    const pages = screen.getByRole('textbox', { name: 'Pages to export' });
    await user.type(pages, '9');
    expect(exportFactsNow()).toMatchObject({ range: false, rangeError: true, preview: false });
    await user.clear(pages);
    await user.type(pages, '2');
    expect(exportFactsNow()).toMatchObject({ range: true, rangeError: false, preview: true });
    await user.click(screen.getByRole('checkbox', { name: 'Title page' }));
    expect(exportFactsNow().opening).toBe(true);
    // Every publication a subscriber hears is a change.
    expect(heard.filter((h, i) => i > 0 && h === heard[i - 1])).toEqual([]);
    view.unmount();
    expect(exportFactsNow()).toEqual(CLOSED_EXPORT);
    expect([...tutorialActions.keys()]).toEqual([]);
    stop();
  });

  it("lends the tutorial its demonstrations: a range of page 1, and the title page toggled", async () => {
    await open(workspace(5).ws);
    expect([...tutorialActions.keys()].sort()).toEqual(['export-opening', 'export-preview', 'export-range']);
    await act(async () => tutorialActions.get('export-range')!());
    expect((screen.getByRole('textbox', { name: 'Pages to export' }) as HTMLInputElement).value).toBe('1');
    const title = () => screen.getByRole('checkbox', { name: 'Title page' }).getAttribute('aria-checked');
    expect(title()).toBe('true');
    await act(async () => tutorialActions.get('export-opening')!());
    expect(title()).toBe('false');
    await act(async () => tutorialActions.get('export-opening')!());
    expect(title()).toBe('true');
    expect(exportFactsNow()).toMatchObject({ range: true, opening: true });
  });
});

describe('opening the dialog', () => {
  // The shell has the dialog's code by the time a script is open.
  beforeAll(() => loadDeferredCode(), 30_000);

  function Host({ ws, asks }: { ws: ExportWorkspace; asks: (open: (r: ExportRequest) => void) => void }) {
    const { openExport, element } = useExportDialog(ws);
    asks(openExport);
    return <>{element}</>;
  }

  it('opens on a request, and a second request changes only the file type', async () => {
    let openExport!: (r: ExportRequest) => void;
    await act(async () => {
      render(<Host ws={workspace(3).ws} asks={(o) => (openExport = o)} />);
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => openExport({ sidesFor: 'MARA', action: 'print' }));
    expect(screen.getByText('Salt — MARA sides')).toBeTruthy();
    await act(async () => openExport({ sidesFor: null, type: 'docx' }));
    expect(screen.getByText('Salt — MARA sides')).toBeTruthy();
    expect(footerButtons()).toEqual(['Cancel', 'Export .docx…', 'Print…']);
  });
});
