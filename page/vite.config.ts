import { defineConfig, type Plugin } from 'vite';

// The fallback faces come from Debian's font packages (installed by make deps), read where they
// are installed; nothing is copied into the repository.
export const SYSTEM_FONTS = '/usr/share/fonts/truetype';

// The font library unpacks its Brotli dictionary (for WOFF2 faces, which we never read) as
// soon as it loads, which was a fifth of the first export: it is unpacked on first use instead.
const EAGER_DICTIONARY = 'dictionary.init(BrotliDecompressBuffer);';
const LAZY_DICTIONARY =
  "Object.defineProperty(dictionary, 'dictionary', { configurable: true, enumerable: true, get: function () { delete dictionary.dictionary; dictionary.init(BrotliDecompressBuffer); return dictionary.dictionary; } });";
export function lazyFontDictionary(): Plugin {
  return {
    name: 'lazy-font-dictionary',
    transform(code, id) {
      if (!id.includes('/@pdf-lib/fontkit/') || code.split(EAGER_DICTIONARY).length !== 2) return null;
      return { code: code.replace(EAGER_DICTIONARY, LAZY_DICTIONARY), map: null };
    },
  };
}

export default defineConfig({
  plugins: [lazyFontDictionary()],
  resolve: { alias: { '@system-fonts': SYSTEM_FONTS } },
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
