import { defineConfig } from 'vite';

// The fallback faces come from Debian's font packages (installed by make deps), read where they
// are installed; nothing is copied into the repository.
export const SYSTEM_FONTS = '/usr/share/fonts/truetype';

export default defineConfig({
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
