import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { cleanFileName, exportName, planExport, type ExportJob } from '../../pdf/job';
import { testFonts } from '../../pdf/test-support/fonts';
import { tool, withFile } from '../../pdf/test-support/outside';
import { format, smallPlay } from '../../pdf/test-support/play';
import { exportFailure, renderExport, runExport } from './render';
import { exportRenderers } from './renderers';

const { doc, frontMatter } = smallPlay();
const meta = { title: 'The Salt Road', author: 'Jane Quill', frontMatter };
const job = (extra: Partial<ExportJob> = {}): ExportJob => ({ doc, spec: format('stage-us-modern'), meta, scriptName: 'Salt Road', ...extra });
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
    expect(exportName(job(extra))).toBe(name);
  });

  it('cleans what a name may not hold, at most 100 characters', () => {
    expect(cleanFileName('a\u0000b/c\\d|e ...  ')).toBe('a b c d e');
    expect(cleanFileName('x'.repeat(300)).length).toBe(100);
  });

  it('prints a PDF whatever type was asked, under the same name', () => {
    const plan = planExport(job({ type: 'docx', to: 'print' }));
    expect([plan.type, plan.printing, plan.name]).toEqual(['pdf', true, 'Salt Road']);
    expect(planExport(job({ type: 'odt' })).suggestedName).toBe('Salt Road.odt');
  });
});

describe('the anonymous copy', () => {
  const identity = ['Jane Quill', 'jane.quill@example.org', '12 Harbour Lane'];

  it.each(['pdf', 'docx', 'odt'] as const)('leaves no name or contact line anywhere in the %s', async (type) => {
    const named = await renderExport(job({ type, frontSheets: ['title'] }), fonts);
    expect(everything(named.bytes, type).some((b) => holds(b, 'Jane Quill'))).toBe(true);
    const anonymous = await renderExport(job({ type, anonymous: true, frontSheets: ['title'] }), fonts);
    for (const part of everything(anonymous.bytes, type)) for (const id of identity) expect(holds(part, id)).toBe(false);
    expect(anonymous.plan.suggestedName).toBe(`Salt Road (anonymous).${type}`);
  });
});

describe('handing the file over', () => {
  it('saves under the suggested name and type, prints under the job title, and says what failed', async () => {
    const calls: unknown[] = [];
    const exporter = {
      saveFile: async (name: string, bytes: Uint8Array, type?: string) => (calls.push(['save', name, type, bytes.length > 0]), '/x/y'),
      print: async (title: string) => void calls.push(['print', title]),
    };
    expect(await runExport(exporter, job({ type: 'odt', sidesFor: 'mara' }), fonts)).toBe('/x/y');
    expect(await runExport(exporter, job({ to: 'print' }), fonts)).toBeNull();
    expect(calls).toEqual([['save', 'Salt Road (MARA sides).odt', 'odt', true], ['print', 'Salt Road']]);
    await expect(renderExport(job({ pages: [99] }), fonts)).rejects.toThrow('No pages selected.');
    expect(exportFailure({ type: 'docx' }, new Error('No pages selected.'))).toBe('.docx export failed: No pages selected.');
    expect(exportFailure({ to: 'print', type: 'odt' }, 'x')).toBe('Printing failed: x');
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
