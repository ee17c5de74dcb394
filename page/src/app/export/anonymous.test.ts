// An anonymous copy of a play whose title page stands below a note: the title page still reads
// as one, and every finished file is searched, its streams and parts opened, for the writer.
import { describe, expect, it } from 'vitest';
import { parse } from '../../fountain';
import { placesNaming } from '../../pdf/withheld';
import { testFonts } from '../../pdf/test-support/fonts';
import { format } from '../../pdf/test-support/play';
import type { ExportArgs } from '../export-engine/handoff';
import { exportRenderers } from '../export-engine/renderers';

const fonts = async () => testFonts();
const TITLED = `[[Draft for the festival: check the ending.]]

/* An opening we cut.
It stays in the file. */

Title: The Harbour Clock
Author: Jane Quill
Contact:
    jane.quill@example.org
    +44 20 7946 0000

INT. HARBOUR - NIGHT

The clock strikes twelve.

MARA
It is late.
`;

async function anonymousArgs(text: string): Promise<{ args: ExportArgs; identity: string[] }> {
  const r = await exportRenderers(fonts);
  const { doc, frontMatter } = parse(text);
  const meta = { title: frontMatter.title, author: frontMatter.authors?.join(', '), frontMatter };
  const identity = r.identityOf(frontMatter, meta.author);
  const args: ExportArgs = {
    doc,
    format: format('stage-us-modern'),
    meta: r.anonymousMeta(meta, 'The Harbour Clock'),
    language: 'en-US',
    frontMatter: r.anonymousFrontMatter(frontMatter, 'The Harbour Clock') ?? {},
    front: ['title'],
    pages: null,
    withhold: identity,
  };
  return { args, identity };
}

describe('an anonymous copy', () => {
  it('reads a title page below a note and omitted text as the title page, and leaves the writer out of every file', async () => {
    const { doc, frontMatter } = parse(TITLED);
    expect(frontMatter.title).toBe('The Harbour Clock');
    expect(frontMatter.contact).toEqual(['jane.quill@example.org', '+44 20 7946 0000']);
    // The note and the omitted text are kept, first in the body.
    expect(doc.content.slice(0, 2).map((b) => b.type)).toEqual(['action', 'boneyard']);
    const r = await exportRenderers(fonts);
    const { args, identity } = await anonymousArgs(TITLED);
    expect(identity).toEqual(['jane quill', 'jane.quill@example.org', '+44 20 7946 0000']);
    const files = { pdf: await r.pdf(args), docx: await r.wordProcessor('docx', args), odt: await r.wordProcessor('odt', args) };
    for (const [kind, bytes] of Object.entries(files)) expect([kind, placesNaming(bytes, kind as 'pdf', identity)]).toEqual([kind, []]);
  });

  it.each([
    ['pdf', /still names the writer in page 1;/],
    ['docx', /still names the writer in word\/document\.xml;/],
    ['odt', /still names the writer in content\.xml;/],
  ] as const)('writes no %s that still names the writer, and says where', async (kind, where) => {
    const r = await exportRenderers(fonts);
    const { args } = await anonymousArgs(TITLED.replace('The clock strikes twelve.', 'Write to JANE   Quill at the harbour.'));
    const made = kind === 'pdf' ? r.pdf(args) : r.wordProcessor(kind, args);
    await expect(made).rejects.toThrow(where);
  });

  it('finds a name in a compressed stream and in the file properties alike', () => {
    const found = placesNaming(new TextEncoder().encode('%PDF-1.7\n1 0 obj <</Author <FEFF004A0061006E00650020005100750069006C006C>>> endobj'), 'pdf', ['Jane Quill']);
    expect(found).toEqual(["the file's properties"]);
  });
});
