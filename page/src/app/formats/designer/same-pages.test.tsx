// @vitest-environment jsdom
// A format made in the designer lays the sampler out on the same pages in the designer's preview,
// in the editor's page view and in the PDF.
import '../../../ui/test-support/dom';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { paginationKey, paginationStorage, pagination, relayoutNow, setPagination } from '../../../editor/pagination';
import { mountEditor, unmountEditors } from '../../../editor/test-support/view';
import { FormatRegistry } from '../../../format/registry';
import { parseFormatFile } from '../../../format/validate';
import { renderScriptPdf } from '../../../pdf/render';
import { testFonts } from '../../../pdf/test-support/fonts';
import { pdfPages, tool, withFile } from '../../../pdf/test-support/outside';
import { PC_WORDS } from '../../../ui/keys/system-words';
import { KitProvider } from '../../../ui/kit-context';
import { ToastHost } from '../../../ui/toast/ToastHost';
import { FormatDesigner } from './FormatDesigner';
import { formatSampler } from './sampler';

afterEach(() => {
  cleanup();
  unmountEditors();
});

const norm = (s: string) => s.replace(/\s+/g, ' ').trim();
// The engine prints a parenthetical's brackets; the script holds only its words.
const words = (s: string) => norm(s.replace(/[()]/g, ''));

/** What the designer draws on each page: its furniture and its rows, top to bottom. */
function drawnPages(): { header: string; rows: string[]; footer: string; words: string }[] {
  return [...document.querySelectorAll('.fd-preview__sheet')].map((sheet) => {
    const rows = new Map<string, { left: number; text: string }[]>();
    for (const line of sheet.querySelectorAll<HTMLElement>('.export-block .export-line')) {
      const at = line.style.top;
      rows.set(at, [...(rows.get(at) ?? []), { left: parseFloat(line.style.left), text: line.textContent ?? '' }]);
    }
    const row = (at: string) => Number(/calc\((\d+) \*/.exec(at)![1]);
    const ordered = [...rows.entries()].sort((a, b) => row(a[0]) - row(b[0])).map(([, ls]) => norm(ls.sort((a, b) => a.left - b.left).map((l) => l.text).join(' ')));
    const slots = (sel: string) => norm([...sheet.querySelectorAll(`${sel} .export-slot`)].map((s) => s.textContent).join(' '));
    const body = [...sheet.querySelectorAll<HTMLElement>('.export-block .export-line')].filter((l) => !/\(CONT'D\)$/.test(l.textContent ?? ''));
    return { header: slots('.export-page-header'), rows: ordered, footer: slots('.export-page-footer'), words: words(body.map((l) => l.textContent).join(' ')) };
  });
}

describe('a format made from a built-in one', () => {
  it('paginates the sampler alike in the designer, the editor and the PDF', async () => {
    const save = vi.fn(async (_name: string, _text: string) => undefined);
    render(
      <KitProvider keyStyle="pc" words={PC_WORDS}>
        <ToastHost>
          <FormatDesigner
            request={{ kind: 'duplicate', formatId: 'dg-modern' }}
            deps={{ registry: FormatRegistry.withBuiltins(), reload: async () => undefined, save, listFiles: async () => [], formatSaved: () => undefined }}
            onClose={() => undefined}
          />
        </ToastHost>
      </KitProvider>,
    );
    const field = (name: string) => screen.getByRole('textbox', { name: new RegExp(`^${name}`) });
    // Each value whole: what is under test is the pages, not the typing (the designer's own tests type).
    const set = async (name: string, text: string) => void fireEvent.change(field(name), { target: { value: text } });
    const before = drawnPages().length;
    await set('Name', 'Wide Stage');
    await set('Left margin', '2');
    await set('Right margin', '1.5');
    await set('Top margin', '1.5');
    await userEvent.click(screen.getByRole('button', { name: /^Dialogue/ }));
    await set('Indent', '1.25');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await vi.waitFor(() => expect(save).toHaveBeenCalled(), { timeout: 5000 });
    const [fileName, text] = save.mock.calls[0]!;
    const parsed = parseFormatFile(fileName, text);
    if (!parsed.ok) throw new Error(parsed.errors.join('\n'));
    const spec = parsed.spec;
    expect([spec.page.margins.left, spec.elements.dialogue.indentFromMargin]).toEqual([2, 1.25]);

    // Pages far below the visible part are blank sheets until scrolled near: bring them all near.
    const pane = screen.getByRole('region', { name: /^Preview: the format sampler/ });
    Object.defineProperty(pane, 'clientHeight', { configurable: true, value: 100_000 });
    fireEvent.scroll(pane);
    const designer = drawnPages();
    expect(document.querySelectorAll('.export-sheet--blank')).toHaveLength(0);
    expect(designer.length).toBeGreaterThan(before);
    const { doc, meta } = formatSampler();

    // The editor's page view: as many pages, each opening on the words the designer's opens on,
    // with the same running header.
    const view = mountEditor(doc, [pagination()]);
    setPagination({ enabled: true, spec, meta })(view.state, view.dispatch);
    relayoutNow(view);
    expect(paginationStorage(view.state).total).toBe(designer.length);
    const starts = paginationKey.getState(view.state)!.pageStarts;
    starts.forEach((from, k) => {
      const to = starts[k + 1] ?? view.state.doc.content.size;
      const printed: string[] = [];
      view.state.doc.nodesBetween(from, to, (node, pos) => {
        if (!node.isTextblock) return true;
        const kind = node.type.name as keyof typeof spec.elements;
        if (spec.elements[kind]?.print !== false) printed.push(node.textBetween(Math.max(0, from - pos - 1), Math.min(node.content.size, to - pos - 1), ' ', ' '));
        return false;
      });
      expect(words(printed.join(' ')), `page ${k + 1}`).toBe(designer[k]!.words);
    });
    const editorHeaders = [...view.dom.querySelectorAll('.pgchrome__header .pgchrome__slot--right')].map((s) => s.textContent);
    expect(editorHeaders).toEqual(designer.slice(1).map((p) => p.header));

    // The PDF: its script pages read row for row as the designer draws them.
    const bytes = await renderScriptPdf({ spec, meta, doc, frontMatter: meta.frontMatter ?? null }, testFonts());
    withFile('wide.pdf', bytes, (path) => {
      const fronts = pdfPages(path) - designer.length;
      expect(fronts).toBeGreaterThanOrEqual(0);
      designer.forEach((page, k) => {
        const n = String(fronts + k + 1);
        const printed = tool('pdftotext', ['-f', n, '-l', n, '-layout', path, '-']).split('\n').map(norm).filter(Boolean);
        const expected = [page.header, ...page.rows, page.footer].filter(Boolean);
        expect(printed, `page ${k + 1}`).toEqual(expected);
      });
    });
  }, 180_000);
});
