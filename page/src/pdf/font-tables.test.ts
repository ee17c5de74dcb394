// The font library as the page's build ships it: its tables unpacked on first use, or at build time.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterAll, expect, it } from 'vitest';
import { fontTablesOnUse } from '../../vite.config';
import { FALLBACK_FILES, testFallbackFonts } from './test-support/fonts';

const FALLBACK_DIR = FALLBACK_FILES.mono.regular.replace(/\/[^/]*$/, '');

const require = createRequire(import.meta.url);
const dir = mkdtempSync(join(tmpdir(), 'vorlandine-font-tables-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

interface Layout {
  glyphs: { id: number }[];
  positions: { xAdvance: number; xOffset: number; yOffset: number }[];
}
type Fontkit = { create(bytes: Uint8Array): { layout(text: string): Layout } };

it('shapes every script as the library does when its tables are unpacked at load', async () => {
  const file = require.resolve('@pdf-lib/fontkit/dist/fontkit.es.js');
  const code = readFileSync(file, 'utf8');
  const rewritten = fontTablesOnUse(code);
  // A new release of the library that no longer matches fails here, not silently in the build.
  expect(rewritten).not.toBeNull();
  const pako = pathToFileURL(require.resolve('pako')).href;
  const load = async (name: string, text: string) => {
    const at = join(dir, name);
    writeFileSync(at, text.replace("import pako from 'pako';", `import pako from ${JSON.stringify(pako)};`));
    return ((await import(/* @vite-ignore */ pathToFileURL(at).href)) as { default: Fontkit }).default;
  };
  const [before, after] = [await load('before.mjs', code), await load('after.mjs', rewritten!)];
  // Hebrew and Arabic (joining), Devanagari (the Indic shaper), Tibetan (the universal shaper), CJK.
  const text = 'Шалом שָׁלוֹם مرحبا नमस्ते བཀྲ་ཤིས 你好 Ẵ';
  // FreeSerif shapes Hebrew marks, Arabic joining and Devanagari clusters with its own tables.
  const faces = [new Uint8Array(readFileSync(`${FALLBACK_DIR}/FreeSerif.ttf`)), testFallbackFonts().mono.regular, testFallbackFonts().wide];
  for (const bytes of faces) {
    const shaped = (fk: Fontkit) => {
      const { glyphs, positions } = fk.create(bytes).layout(text);
      return { ids: glyphs.map((g) => g.id), positions: positions.map((p) => [p.xAdvance, p.xOffset, p.yOffset]) };
    };
    expect(shaped(after)).toEqual(shaped(before));
  }
});
