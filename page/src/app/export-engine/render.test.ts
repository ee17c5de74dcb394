import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { cleanFileName, exportName, type ExportNaming } from '../../pdf/job';
import { testFonts } from '../../pdf/test-support/fonts';
import { tool, withFile } from '../../pdf/test-support/outside';
import { format, SMALL_PLAY, smallPlay } from '../../pdf/test-support/play';
import { toolsHarness } from '../script/test-support/tools-harness';
import { exportRenderers } from './renderers';

const { doc, frontMatter } = smallPlay();
const meta = { title: 'The Salt Road', author: 'Jane Quill', frontMatter };
const naming = (extra: Partial<ExportNaming> = {}): ExportNaming => ({ meta, scriptName: 'Salt Road', ...extra });
const fonts = async () => testFonts();

const hex = (s: string) => [...s].map((c) => c.charCodeAt(0).toString(16).padStart(4, '0')).join('');
/** Whether a text stands anywhere in the bytes: as UTF-8, as UTF-16, or as the hex a PDF string uses. */
function holds(bytes: Uint8Array, needle: string): boolean {
  const latin = Buffer.from(bytes).toString('latin1').toLowerCase();
  const forms = [Buffer.from(needle, 'utf8').toString('latin1'), Buffer.from(needle, 'utf16le').swap16().toString('latin1'), hex(needle)];
  return forms.some((f) => latin.includes(f.toLowerCase()));
}
function everything(bytes: Uint8Array, type: string): Uint8Array[] {
  if (type !== 'pdf') return Object.values(unzipSync(bytes));
  const text = withFile('a.pdf', bytes, (path) => tool('pdftotext', [path, '-']));
  return [bytes, new TextEncoder().encode(text)];
}

describe('the file name', () => {
  it.each([
    [{ sidesFor: 'ann', pages: [3, 4, 5], anonymous: true }, 'Salt Road (ANN sides, pages 3-5, anonymous)'],
    [{ pages: [7] }, 'Salt Road (page 7)'],
    [{ scriptName: 'Jane Quill - Salt Road', anonymous: true }, 'Salt Road (anonymous)'],
    [{ scriptName: 'jane  quill', anonymous: true }, 'The Salt Road (anonymous)'],
    [{ scriptName: 'Jane Quill - Salt Road' }, 'Jane Quill - Salt Road'],
    [{ scriptName: '../../etc/passwd' }, '.. .. etc passwd'],
    [{ scriptName: 'Act 1: Draft?', sidesFor: 'MARA' }, 'Act 1  Draft (MARA sides)'],
    [{ scriptName: '...' }, 'The Salt Road'],
    [{ scriptName: '...', meta: { frontMatter } }, 'Script'],
  ])('of %j is %j', (extra, name) => {
    expect(exportName(naming(extra))).toBe(name);
  });

  it('cleans what a name may not hold, at most 100 characters', () => {
    expect(cleanFileName('a\u0000b/c\\d|e ...  ')).toBe('a b c d e');
    expect(cleanFileName('x'.repeat(300)).length).toBe(100);
  });

});

describe('the anonymous copy', () => {
  const identity = ['Jane Quill', 'jane.quill@example.org', '12 Harbour Lane'];

  // Through the open script's tools, as the export dialog asks for it, to the bytes the host is handed.
  it.each(['pdf', 'docx', 'odt'] as const)('leaves no name or contact line anywhere in the %s', async (type) => {
    const h = await toolsHarness({}, SMALL_PLAY, await exportRenderers(fonts));
    await h.t.exportScript({ type, front: ['title'] });
    await h.t.exportScript({ type, front: ['title'], anonymous: true });
    expect(h.said).toEqual([]);
    const [named, anonymous] = h.files;
    expect(everything(named!, type).some((b) => holds(b, 'Jane Quill'))).toBe(true);
    for (const part of everything(anonymous!, type)) for (const id of identity) expect(holds(part, id)).toBe(false);
    expect(h.saved.map(([name]) => name)).toEqual([`The Weight of Water/The Weight of Water.${type}`, `The Weight of Water/The Weight of Water (anonymous).${type}`]);
  });
});

describe('the renderers behind the script session', () => {
  it('turn the session hand-off into a PDF and word-processor files', async () => {
    const r = await exportRenderers(fonts);
    const args = { doc, format: format('stage-us-modern'), meta, language: 'en-US', frontMatter, front: ['title' as const], pages: [1] };
    const pdf = await r.pdf(args);
    expect(new TextDecoder().decode(pdf.subarray(0, 5))).toBe('%PDF-');
    const docx = await r.wordProcessor('docx', args);
    expect(Object.keys(unzipSync(docx))).toContain('word/document.xml');
    expect(r.fileName({ scriptName: 'Ferry', meta, pages: [3, 4, 5] })).toBe('Ferry (pages 3-5)');
    expect(r.sides(doc, 'mara').content[0]).toEqual({ type: 'centered', content: [{ type: 'text', text: 'MARA \u2014 SIDES' }] });
    await expect(r.pdf({ ...args, pages: [99] })).rejects.toThrow('No pages selected.');
  });
});
