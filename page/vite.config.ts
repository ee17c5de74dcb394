import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { defineConfig, type Plugin } from 'vite';

// The fallback faces come from Debian's font packages (installed by make deps), read where they
// are installed; nothing is copied into the repository.
export const SYSTEM_FONTS = '/usr/share/fonts/truetype';

// The font library readies at load what only its shaping reads, which we never run (every letter
// is drawn on its own cell from the character map). Its Brotli dictionary (for WOFF2 faces) and its
// Unicode and shaping tries (their data inflated too) are unpacked on first use instead; its JSON tables, inflated from Base64
// at every load, are inflated here once, at build time. Each rewrite must match exactly once, or
// the library is left as it is.
const EAGER_DICTIONARY = 'dictionary.init(BrotliDecompressBuffer);';
const LAZY_DICTIONARY =
  "Object.defineProperty(dictionary, 'dictionary', { configurable: true, enumerable: true, get: function () { delete dictionary.dictionary; dictionary.init(BrotliDecompressBuffer); return dictionary.dictionary; } });";
const LAZY_TRIE = 'function lazyFontTrie(make) { var trie = null; return { get: function (c) { return (trie || (trie = make())).get(c); } }; }\n';
const EAGER_TRIE = /var (trie(?:\$\d)?) = new unicodeTrie\((trieData(?:\$\d)?)\);/g;
const EAGER_TRIE_DATA = /var (trieData(?:\$\d)?) = pako\.inflate\(base64Arraybuffer_2\((base64DeflatedTrie(?:\$\d)?)\)\);/g;
const EAGER_JSON = /JSON\.parse\(String\.fromCharCode\.apply\(String, pako\.inflate\(base64Arraybuffer_2\((base64Deflated\w+)\)\)\)\)/g;

export function fontTablesOnUse(code: string): string | null {
  if (code.split(EAGER_DICTIONARY).length !== 2) return null;
  let out = code.replace(EAGER_DICTIONARY, LAZY_DICTIONARY);
  const tries = out.match(EAGER_TRIE) ?? [];
  const trieData = out.match(EAGER_TRIE_DATA) ?? [];
  const tables = out.match(EAGER_JSON) ?? [];
  if (tries.length !== 4 || trieData.length !== 4 || tables.length !== 4) return null;
  // A trie's data is inflated when the trie is first read, not at load.
  out = out.replace(EAGER_TRIE_DATA, (_m, data: string, packed: string) => `var ${data} = function () { return pako.inflate(base64Arraybuffer_2(${packed})); };`);
  out = out.replace(EAGER_TRIE, (_m, trie: string, data: string) => `var ${trie} = lazyFontTrie(function () { return new unicodeTrie(${data}()); });`);
  let failed = false;
  out = out.replace(EAGER_JSON, (m, name: string) => {
    const found = [...code.matchAll(new RegExp(`var ${name.replace(/\$/g, '\\$')} = "([A-Za-z0-9+/=]*)";`, 'g'))];
    if (found.length !== 1) {
      failed = true;
      return m;
    }
    const json = inflateSync(Buffer.from(found[0]![1]!, 'base64')).toString('latin1');
    return `JSON.parse(${JSON.stringify(json)})`;
  });
  return failed ? null : LAZY_TRIE + out;
}

export function lazyFontTables(): Plugin {
  return {
    name: 'lazy-font-tables',
    transform(code, id) {
      if (!id.includes('/@pdf-lib/fontkit/')) return null;
      const out = fontTablesOnUse(code);
      return out === null ? null : { code: out, map: null };
    },
  };
}

export default defineConfig({
  plugins: [lazyFontTables()],
  resolve: {
    alias: [
      { find: '@system-fonts', replacement: SYSTEM_FONTS },
      // The PDF library's standard fonts and PNG decoder are never used: the PDF is set in embedded
      // faces and holds no images. Left out, the first export loads a smaller writer.
      { find: /^@pdf-lib\/standard-fonts$/, replacement: fileURLToPath(new URL('./src/pdf/left-out/standard-fonts.ts', import.meta.url)) },
      { find: /^@pdf-lib\/upng$/, replacement: fileURLToPath(new URL('./src/pdf/left-out/png.ts', import.meta.url)) },
    ],
  },
  server: { fs: { allow: ['.', SYSTEM_FONTS] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  oxc: { jsx: { runtime: 'automatic' } },
});
