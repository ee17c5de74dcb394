// Writes bare-editor.ts as one classic script to the path given: `tsx bench/bundle-bare-editor.ts OUT`.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { build, type Rolldown } from 'vite';

const out = process.argv[2];
if (!out) throw new Error('usage: bundle-bare-editor.ts OUT');
const entry = fileURLToPath(new URL('./bare-editor.ts', import.meta.url));
const result = await build({
  configFile: false,
  logLevel: 'silent',
  build: { write: false, minify: true, lib: { entry, formats: ['iife'], name: 'VorlandineBareEditor', fileName: () => 'bare-editor.js' } },
});
const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
if (!chunk || chunk.type !== 'chunk') throw new Error('the bundle has no script');
writeFileSync(out, chunk.code);
