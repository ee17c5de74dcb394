// Whole Word and OpenDocument files read in one pass as the tree walk reads them: the program's
// own exports in every built-in format, the import bench's 200-page play, and files another
// program wrote (LibreOffice, from our exports).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { generatedText, generatorScript } from '../../../bench/gen';
import { parse } from '../../fountain';
import { builtinFormats } from '../../format/builtins';
import { Styles } from '../../import/docx';
import { odtFromParts } from '../../import/odt';
import { odtByTree } from '../../import/test-support/odt-tree';
import { agree, outcome } from '../../import/test-support/word-body';
import { decode } from '../../import/text';
import { readWordBody } from '../../import/word-body';
import { xml } from '../../import/xml';
import { zipParts } from '../../import/zip';
import { testFonts } from '../../pdf/test-support/fonts';
import { writeScriptDocument } from '../../wordproc/entry';

describe('the one-pass readers over whole documents', () => {
  const dir = mkdtempSync(join(tmpdir(), 'vorl-word-body-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));
  const PLAY = `Title: The Long Tide

# ACT ONE

## SCENE 1

.THE HARBOUR WALL

${Array.from({ length: 40 }, (_, i) => `The water rises against the *stones*, slow and **grey**, evening ${i}.

MARA
(looking out)
I told you it would come in _tonight_. Nobody listened.

ANN
Together?

BEN ^
Together.
`).join('\n')}`;
  const { doc, frontMatter } = parse(PLAY);
  const meta = { title: frontMatter.title, author: 'A. Writer', frontMatter };
  const parts = (bytes: Uint8Array) => {
    const got = zipParts(bytes, new Set(['word/document.xml', 'word/styles.xml']));
    return { document: decode(got.get('word/document.xml')!), styles: new Styles(xml(decode(got.get('word/styles.xml')!))) };
  };

  const sameOdt = (bytes: Uint8Array) => {
    const got = zipParts(bytes, new Set(['content.xml', 'styles.xml']));
    const content = decode(got.get('content.xml')!);
    const styles = () => decode(got.get('styles.xml')!);
    const read = outcome(() => odtFromParts('x.odt', content, styles));
    expect(read).toStrictEqual(outcome(() => odtByTree('x.odt', content, styles)));
    return read as { paragraphs: unknown[] };
  };

  it('reads the program’s own exports, in every built-in format, as the tree walk does', async () => {
    for (const spec of builtinFormats()) {
      const { document, styles } = parts(await writeScriptDocument('docx', { doc, spec, meta, language: 'en-US' }, testFonts()));
      agree(document, styles);
      sameOdt(await writeScriptDocument('odt', { doc, spec, meta, language: 'en-US' }, testFonts()));
    }
  });

  const script = generatorScript();
  it.skipIf(!script)('reads the import bench’s 200-page play as the tree walk does', async () => {
    const long = parse(generatedText(script!, 200));
    const spec = builtinFormats().find((f) => f.id === 'dg-modern')!;
    const longMeta = { title: long.frontMatter.title, author: long.frontMatter.authors?.join(', '), frontMatter: long.frontMatter };
    const { document, styles } = parts(await writeScriptDocument('docx', { doc: long.doc, spec, meta: longMeta, language: 'en-US', frontMatter: long.frontMatter }, testFonts()));
    expect(readWordBody(document, styles).paragraphs.length).toBeGreaterThan(4000);
    agree(document, styles);
    const odt = sameOdt(await writeScriptDocument('odt', { doc: long.doc, spec, meta: longMeta, language: 'en-US', frontMatter: long.frontMatter }, testFonts()));
    expect(odt.paragraphs.length).toBeGreaterThan(4000);
  }, 60_000);

  it('reads a Word file another program wrote as the tree walk does', async () => {
    const odt = join(dir, 'play.odt');
    writeFileSync(odt, await writeScriptDocument('odt', { doc, spec: builtinFormats()[0]!, meta, language: 'en-US' }, testFonts()));
    execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'docx:MS Word 2007 XML', '--outdir', join(dir, 'out'), odt], {
      stdio: 'ignore',
      timeout: 120_000,
    });
    const { document, styles } = parts(new Uint8Array(readFileSync(join(dir, 'out', 'play.docx'))));
    const read = readWordBody(document, styles);
    expect(read.paragraphs.filter((p) => p.content.length).length).toBeGreaterThan(200);
    agree(document, styles);
  }, 150_000);

  it('reads an OpenDocument file another program wrote as the tree walk does', async () => {
    const docx = join(dir, 'play.docx');
    writeFileSync(docx, await writeScriptDocument('docx', { doc, spec: builtinFormats()[0]!, meta, language: 'en-US' }, testFonts()));
    execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'odt', '--outdir', join(dir, 'out-odt'), docx], {
      stdio: 'ignore',
      timeout: 120_000,
    });
    const read = sameOdt(new Uint8Array(readFileSync(join(dir, 'out-odt', 'play.odt'))));
    expect(read.paragraphs.length).toBeGreaterThan(200);
  }, 150_000);
});
