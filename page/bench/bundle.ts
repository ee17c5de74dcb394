// Bundles bench/jsc-entry.ts as one classic script that defines `VorlandineBench`, for engines
// that load a script rather than modules.
import { fileURLToPath } from 'node:url';
import { build, type Rolldown } from 'vite';

export async function bundleForScriptEngine(): Promise<string> {
  const entry = fileURLToPath(new URL('./jsc-entry.ts', import.meta.url));
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry, formats: ['iife'], name: 'VorlandineBench', fileName: () => 'bench.js' },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('the bundle has no script');
  return chunk.code;
}
