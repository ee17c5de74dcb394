// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { analyze, answer } from '../../import/analyze';
import { readDocument } from '../../import/read';
import { ImportPanel, type ImportPanelProps } from './ImportPanel';
import type { ImportRequest } from './queue';

const file = (name: string, text: string) => new File([text], name);
// jsdom's files have no arrayBuffer; the web view's do.
Blob.prototype.arrayBuffer ??= function (this: Blob) {
  return new Promise<ArrayBuffer>((resolve) => {
    const r = new FileReader();
    r.onload = () => resolve(r.result as ArrayBuffer);
    r.readAsArrayBuffer(this);
  });
};
// The reader's own answer, through the same pipeline as the worker's, on this thread.
const inProcess: ImportPanelProps['read'] = (name, bytes, signal) =>
  analyze(name, bytes, signal, {
    startWorker() {
      const w = {
        onmessage: null as ((e: { data: unknown }) => void) | null,
        onerror: null,
        terminate() {},
        postMessage: (m: { name: string; bytes: Uint8Array }) => setTimeout(() => w.onmessage?.({ data: answer(readDocument, m) })),
      };
      return w;
    },
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as number),
  });
const SCRIPT = 'Title: Salt\n\nINT. KITCHEN - DAY\n\nMARA\nHello.\n';

async function show(request: Partial<ImportRequest>, over: Partial<ImportPanelProps> = {}) {
  const props: ImportPanelProps = {
    request: { id: 1, sources: [], parentId: null, ...request },
    destination: '/home/w/Plays',
    onClose: vi.fn(),
    onCreate: vi.fn(async () => true),
    readPath: vi.fn(async () => new TextEncoder().encode(SCRIPT)),
    read: inProcess,
    ...over,
  };
  await act(async () => {
    render(<ImportPanel {...props} />);
  });
  return props;
}

const subtitle = () => document.querySelector('.sheet__subtitle')?.textContent;
const note = () => document.querySelector('.import-note')?.textContent;
const alertText = () => document.querySelector('.import-alert')?.textContent;
// Files read themselves asynchronously.
const reads = (words: string) => waitFor(() => expect(subtitle()).toBe(words));

describe('the import review sheet', () => {
  it('adds three queued files to the play one at a time, saying how many remain and how many were made', async () => {
    const user = userEvent.setup();
    const onAdd = vi.fn(async () => true);
    const props = await show(
      { play: 'Salt', parentId: 'f1', folder: 'Drafts', sources: [file('one.fountain', SCRIPT), file('two.md', 'A *note*'), file('three.txt', 'Words')] },
      { onAdd },
    );
    await reads('one.fountain · Fountain · 2 files remaining');
    expect(screen.getByText('In Salt › Drafts')).toBeTruthy();
    expect((screen.getByRole('textbox', { name: 'New script name' }) as HTMLInputElement).value).toBe('Salt');
    await user.click(screen.getByRole('button', { name: 'Add Script' }));
    expect(onAdd).toHaveBeenLastCalledWith('script', 'Salt', SCRIPT, { name: 'one.fountain', base64: btoa(SCRIPT) });
    await reads('two.md · Markdown · 1 file remaining');
    expect(note()).toBe('1 imported. Adds a document to Salt. Keeps a copy of the original.');
    // Prose goes in as a binder document by default.
    await user.click(screen.getByRole('button', { name: 'Add Document' }));
    expect(onAdd).toHaveBeenLastCalledWith('document', 'two', 'A _note_\n', { name: 'two.md', base64: btoa('A *note*') });
    await reads('three.txt · Plain Text');
    await user.click(screen.getByRole('button', { name: 'Add Document' }));
    expect(onAdd).toHaveBeenCalledTimes(3);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps the review and its title after a refused add, and the button presses again', async () => {
    const user = userEvent.setup();
    const onAdd = vi.fn(async () => false);
    const props = await show({ play: 'Salt', sources: [file('one.fountain', SCRIPT)] }, { onAdd });
    await reads('one.fountain · Fountain');
    const title = screen.getByRole('textbox', { name: 'New script name' });
    await user.clear(title);
    await user.type(title, 'Kitchen');
    await user.click(screen.getByRole('button', { name: 'Add Script' }));
    expect(alertText()).toContain('“Kitchen” could not be added to Salt. Your review is still here.');
    expect((screen.getByRole('textbox', { name: 'New script name' }) as HTMLInputElement).value).toBe('Kitchen');
    await user.click(screen.getByRole('button', { name: 'Add Script' }));
    expect(onAdd).toHaveBeenCalledTimes(2);
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it('says what is wrong with a file it cannot read, offers the chooser and lets the writer skip it', async () => {
    const user = userEvent.setup();
    await show({ sources: [file('play.doc', 'x'), file('next.txt', 'Words')] });
    await waitFor(() => expect(alertText()).toBeTruthy());
    expect(alertText()).toBe('About “play.doc”Save a copy as Word Document (.docx). Older .doc files need Save As first.');
    expect(screen.getByRole('button', { name: 'Choose Files…' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Skip This File' }));
    expect(document.querySelector('.import-alert')).toBeNull();
    await reads('next.txt · Plain Text');
    expect(screen.getByRole('textbox', { name: 'New play name' })).toBeTruthy();
    expect(screen.getByText('/home/w/Plays')).toBeTruthy();
  });

  it('reads a path opened from outside through the host and makes a new play of it', async () => {
    const user = userEvent.setup();
    const props = await show({ sources: ['/home/w/Downloads/salt.fountain'] });
    await reads('salt.fountain · Fountain');
    expect(props.readPath).toHaveBeenCalledWith('/home/w/Downloads/salt.fountain');
    await user.click(screen.getByRole('button', { name: 'Create New Play' }));
    expect(props.onCreate).toHaveBeenCalledWith('Salt', SCRIPT, { name: 'salt.fountain', base64: btoa(SCRIPT) });
    expect(props.onClose).toHaveBeenCalled();
  });

  it('refuses 21 chosen files and keeps what it has', async () => {
    const user = userEvent.setup();
    await show({ sources: [] });
    const chooser = document.querySelector<HTMLInputElement>('input[type=file]')!;
    await user.upload(chooser, Array.from({ length: 21 }, (_, i) => file(`d${i}.txt`, 'x')));
    expect(alertText()).toContain('Choose up to 20 files at a time. Each becomes its own play.');
    expect(subtitle()).toBe('Review your draft before creating a play.');
  });

  it('makes the script from the writer’s corrections by line and by style, and the reading chosen', async () => {
    const user = userEvent.setup();
    const props = await show({ sources: [file('typed.txt', 'MARY\nWhere were you?\n\nShe sits.\nHe stands.')] });
    await reads('typed.txt · Plain Text');
    expect(document.querySelector('.import-review__summary')?.textContent).toBe('4 paragraphs · 0 scene headings · 1 character · 4 inferred or unrecognized');
    // Paragraph 4, a stage direction, becomes a transition by itself.
    await user.click(screen.getByRole('button', { name: 'Paragraph 4, Stage Direction, inferred or unrecognized: He stands.' }));
    await user.click(screen.getByRole('button', { name: /^Element/ }));
    await user.click(screen.getByRole('menuitemradio', { name: 'Transition' }));
    expect(screen.getByRole('button', { name: 'Paragraph 4, Transition: He stands.' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Create New Play' }));
    expect(props.onCreate).toHaveBeenLastCalledWith('typed', 'Title: typed\n\nMARY\nWhere were you?\n\nShe sits.\n\n> He stands.\n', expect.anything());
  });

  it('keeps unstyled text as stage directions when the writer chooses so, and every style follows a style correction', async () => {
    const user = userEvent.setup();
    const props = await show({ sources: [file('typed.txt', 'MARY\nWhere were you?')] });
    await reads('typed.txt · Plain Text');
    await user.click(screen.getByRole('button', { name: /^Unstyled text/ }));
    await user.click(screen.getByRole('menuitemradio', { name: 'Keep as Stage Directions' }));
    expect(screen.getByRole('button', { name: 'Paragraph 1, Stage Direction, inferred or unrecognized: MARY' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Paragraph 2, Stage Direction, inferred or unrecognized: Where were you?' }));
    await user.click(screen.getByRole('button', { name: /^Element/ }));
    await user.click(screen.getByRole('menuitemradio', { name: 'Lyric' }));
    await user.click(screen.getByRole('button', { name: 'Use for This Source Style' }));
    expect(screen.getByRole('button', { name: 'Paragraph 1, Lyric: MARY' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Reset All Corrections' }));
    expect(screen.getByRole('button', { name: 'Paragraph 1, Stage Direction, inferred or unrecognized: MARY' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Create New Play' }));
    expect(props.onCreate).toHaveBeenLastCalledWith('typed', 'Title: typed\n\n!MARY\n\nWhere were you?\n', expect.anything());
  });

  it('guides a writer coming from another app before a file is chosen', async () => {
    const user = userEvent.setup();
    await show({ sources: [] });
    // The guide's own words; the announcement says them again elsewhere.
    const guide = () => document.querySelector('.import-guide > p')?.textContent;
    expect(guide()).toMatch(/^Choose your \.pages document\./);
    await user.click(screen.getByRole('button', { name: /^Source App/ }));
    await user.click(screen.getByRole('menuitemradio', { name: 'Final Draft' }));
    expect(guide()).toBe('Choose your .fdx script. Its named elements carry across without guessing.');
    expect(document.querySelector('.import-guide__row .import-hint')?.textContent).toBe('.fdx');
  });

  it('reads a Pages package opened from outside as its zipped archive, named for the package', async () => {
    const readPackage = vi.fn(async () => [{ path: 'Index.zip', bytes: new Uint8Array([1, 2, 3]) }]);
    await show({ sources: ['/home/w/Draft.pages'] }, { readPackage });
    await waitFor(() => expect(alertText()).toBeTruthy());
    expect(readPackage).toHaveBeenCalledWith('/home/w/Draft.pages');
    // The archive reached the Pages reader, which found no document in it.
    expect(alertText()).toContain('This is not a Pages word-processing document.');
  });
});
