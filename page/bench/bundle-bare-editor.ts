// Writes bare-editor.ts as one classic script to the path given: `tsx bench/bundle-bare-editor.ts OUT`;
// with `peer` after it, the start-up bench's peer page (startup-peer.ts) instead.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { build, type Rolldown } from 'vite';

const out = process.argv[2];
if (!out) throw new Error('usage: bundle-bare-editor.ts OUT [peer]');
const peer = process.argv[3] === 'peer';
const entry = fileURLToPath(new URL(peer ? './startup-peer.ts' : './bare-editor.ts', import.meta.url));
const name = peer ? 'VorlandineStartupPeer' : 'VorlandineBareEditor';
const result = await build({
  configFile: false,
  logLevel: 'silent',
  build: { write: false, minify: true, lib: { entry, formats: ['iife'], name, fileName: () => 'bundle.js' } },
});
const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
if (!chunk || chunk.type !== 'chunk') throw new Error('the bundle has no script');
writeFileSync(out, chunk.code);
