// The shared long-play generator, found beside the repository root or one of its parents.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export function generatorScript(): string | null {
  let dir = fileURLToPath(new URL('../..', import.meta.url));
  for (;;) {
    const script = join(dir, '..', 'shared', 'bench', 'gen-play.mjs');
    // Its real path: the generator runs only when started by the name it knows itself by.
    if (existsSync(script)) return realpathSync(script);
    const up = dirname(dir);
    if (up === dir) return null;
    dir = up;
  }
}

/** The Fountain text of a generated play of about `pages` pages. */
export function generatedText(script: string, pages: number): string {
  const dir = mkdtempSync(join(tmpdir(), 'vorlandine-bench-'));
  try {
    const file = join(dir, `play-${pages}.fountain`);
    execFileSync(process.execPath, [script, String(pages), file], { stdio: 'ignore' });
    return readFileSync(file, 'utf8');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function percentile(sorted: readonly number[], p: number): number {
  if (sorted.length === 0) return 0;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
}

/** Loads page modules through Vite, which understands what the page's build does (module globs). */
export async function loadPageModules<T>(paths: string[]): Promise<{ modules: T[]; close: () => Promise<void> }> {
  const { createServer } = await import('vite');
  const root = fileURLToPath(new URL('..', import.meta.url));
  const server = await createServer({ root, configFile: false, logLevel: 'silent', appType: 'custom', server: { middlewareMode: true, hmr: false, ws: false } });
  const modules = [] as T[];
  for (const p of paths) modules.push((await server.ssrLoadModule(p)) as T);
  return { modules, close: () => server.close() };
}
