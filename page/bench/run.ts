// Runs every page benchmark (bench/*.bench.ts) in turn; each prints its own figures.
import { readdirSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';

const dir = fileURLToPath(new URL('.', import.meta.url));
const only = process.argv[2];
for (const f of readdirSync(dir).filter((f) => f.endsWith('.bench.ts')).sort()) {
  if (only && !f.includes(only)) continue;
  console.log(`== ${f.replace(/\.bench\.ts$/, '')}`);
  const mod = (await import(pathToFileURL(dir + f).href)) as { run?: () => Promise<void> | void };
  await mod.run?.();
}
