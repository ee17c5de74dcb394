// Runs every page benchmark (bench/*.bench.ts) in turn; each prints its own figures.
import { readdirSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';

const dir = fileURLToPath(new URL('.', import.meta.url));
const only = process.argv[2];
const failed: string[] = [];
for (const f of readdirSync(dir).filter((f) => f.endsWith('.bench.ts')).sort()) {
  if (only && !f.includes(only)) continue;
  console.log(`== ${f.replace(/\.bench\.ts$/, '')}`);
  try {
    const mod = (await import(pathToFileURL(dir + f).href)) as { run?: () => Promise<void> | void };
    await mod.run?.();
  } catch (e) {
    // One bench that fails is named at the end and does not hide the ones after it.
    console.log(`${f}: failed: ${e instanceof Error ? (e.stack ?? e.message) : String(e)}`);
    failed.push(f);
  }
}
if (failed.length) console.log(`failed: ${failed.join(', ')}`);
// A bench stops what it started; this is the backstop for a timer one of them missed.
process.exit(failed.length ? 1 : 0);
