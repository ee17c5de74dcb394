// The development gallery, served by Vite's development server: it is never part of the built page.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, createServer, type ViteDevServer } from 'vite';

/** `page` is a development page under the page folder; the gallery unless named. */
export function serveGallery(page = 'gallery.html'): Promise<{ url: string; close: () => Promise<void> }> {
  return serveDevPage(page);
}

/** A page of the development server (the gallery, a test page under e2e/), by its path from page/. */
export async function serveDevPage(path: string): Promise<{ url: string; close: () => Promise<void> }> {
  const server: ViteDevServer = await createServer({
    root: fileURLToPath(new URL('..', import.meta.url)),
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    logLevel: 'silent',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null },
  });
  await server.listen();
  const addr = server.httpServer?.address();
  const port = typeof addr === 'object' && addr ? addr.port : 0;
  return { url: `http://127.0.0.1:${port}/${path}`, close: () => server.close() };
}

/**
 * A development page built as the program ships (production React, minified), in a folder of its
 * own, served from there: what a benchmark measures. The folder goes when the server closes.
 */
export async function serveBuiltDevPage(path: string, options: { minify?: boolean } = {}): Promise<{ url: string; close: () => Promise<void> }> {
  const root = fileURLToPath(new URL('..', import.meta.url));
  const out = mkdtempSync(join(tmpdir(), 'vorlandine-page-'));
  await build({
    root,
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    logLevel: 'silent',
    mode: 'production',
    build: { outDir: out, emptyOutDir: true, minify: options.minify ?? true, rollupOptions: { input: join(root, path) } },
  });
  const { serveDist } = await import('./harness');
  const served = await serveDist(out + '/');
  return {
    url: `${served.url}${path}`,
    close: async () => {
      await served.close();
      rmSync(out, { recursive: true, force: true });
    },
  };
}
