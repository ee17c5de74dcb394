// The page agreement of the word-processor files on the shared generator's 200-page play: our
// PDF's pages beside LibreOffice's of our .docx and .odt, by each page's first words. Slow (the
// office suite lays out two long files), so it runs alone: npx tsx bench/office-pages.ts [PAGES]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parse } from '../src/fountain';
import { builtinFormats } from '../src/format/builtins';
import { pageAgreement } from '../src/wordproc/test-support/agreement';
import { generatedText, generatorScript } from './gen';

const script = generatorScript();
if (!script) throw new Error('shared/bench/gen-play.mjs not found beside the repository');
const pages = Number(process.argv[2] ?? 200);
const { doc, frontMatter } = parse(generatedText(script, pages));
const dir = mkdtempSync(join(tmpdir(), 'vorlandine-office-'));
try {
  for (const id of ['dg-modern', 'stage-us-modern']) {
    const spec = builtinFormats().find((f) => f.id === id)!;
    const meta = { title: frontMatter.title, author: frontMatter.authors?.join(', '), frontMatter: null };
    for (const a of await pageAgreement(join(dir, id), doc, spec, meta)) {
      console.log(`${id} .${a.type}: ${a.alike} of ${a.pages} pages begin alike (${((100 * a.alike) / a.pages).toFixed(1)}%), LibreOffice ${a.office} pages`);
      for (const [page, ours, theirs] of a.differ) console.log(`  page ${page}: "${ours}" / "${theirs}"`);
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
