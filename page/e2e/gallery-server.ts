// The development gallery, served by Vite's development server: it is never part of the built page.
import { createServer, type ViteDevServer } from 'vite';
import { fileURLToPath } from 'node:url';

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
