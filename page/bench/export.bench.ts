// Export of the shared generator's 200-page play in process, on the road the program takes: the
// session's hand-off to the renderers (layout, render, bytes). Cold is the first export of a
// fresh process, as a writer meets it after starting the program with the play open: the play is
// laid out once for the screen before the clock starts, as the editor's page view does, and no
// other pagination runs inside the timed span than the export's own. Warm is the median after.
// The PDF is timed against pdfkit writing the same pages' text at the same places, cold and warm
// in the same run; .docx and .odt against their goals.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { fmt } from './stats';
import { generatedText, generatorScript } from './gen';

interface Figures {
  pages: number;
  blocks: number;
  first: Record<string, number>;
  warm: Record<string, number>;
  sizes: Record<string, number>;
}

const PAGE = fileURLToPath(new URL('..', import.meta.url));
// Beside the packages, so that what the build leaves outside (pdfkit) is found.
const OUT = join(PAGE, 'node_modules', '.cache', 'vorlandine-export-bench');

/**
 * The runner built as the page is built (the page's Vite configuration, its plug-ins included),
 * with the exporters in a chunk of their own that loads at the first export, as in the program.
 */
async function builtRunner(): Promise<string> {
  await build({
    configFile: join(PAGE, 'vite.config.ts'),
    logLevel: 'silent',
    ssr: { noExternal: true, external: ['pdfkit'] },
    build: {
      ssr: fileURLToPath(new URL('./export-run.ts', import.meta.url)),
      outDir: OUT,
      emptyOutDir: true,
      minify: false,
      rollupOptions: { external: ['pdfkit'], output: { format: 'es', entryFileNames: 'export-run.mjs' } },
    },
  });
  return join(OUT, 'export-run.mjs');
}

/** One fresh process: the first export of `kind`, then its warm median (see export-run.ts). */
function inFreshProcess(runner: string, play: string, kind: string, runs: number): Figures {
  const out = execFileSync(process.execPath, [runner, play, kind, String(runs)], { encoding: 'utf8', maxBuffer: 16 << 20 });
  return JSON.parse(out.trim().split('\n').at(-1)!) as Figures;
}

export async function run(): Promise<void> {
  if (!generatorScript()) {
    console.log('  shared/bench/gen-play.mjs not found beside the repository: skipped');
    return;
  }
  const kinds = ['pdf', 'pdfkit', 'docx', 'odt'];
  const f: Record<string, Figures> = {};
  const dir = mkdtempSync(join(tmpdir(), 'vorlandine-export-bench-'));
  try {
    const play = join(dir, 'play-200.fountain');
    writeFileSync(play, generatedText(generatorScript()!, 200));
    const runner = await builtRunner();
    // Each kind in its own fresh process, by turns, so that the machine's load falls on all alike.
    for (const kind of kinds) f[kind] = inFreshProcess(runner, play, kind, 21);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    rmSync(OUT, { recursive: true, force: true });
  }
  const any = f.pdf!;
  console.log(`export, dg-modern, gen-play 200: ${any.pages} pages, ${any.blocks} blocks (load ${loadText()})`);
  console.log('  cold: the first export after start, the play open and laid out once for the screen beforehand; the export lays it out again itself');
  const line = (label: string, kind: string, goals: string) =>
    console.log(`  ${label.padEnd(30)} cold ${fmt(f[kind]!.first[kind]!)}  warm median ${fmt(f[kind]!.warm[kind]!)}  ${goals}, ${(f[kind]!.sizes[kind]! / 1024).toFixed(0)} KiB`);
  line('PDF (layout, render, bytes)', 'pdf', '(goals: cold <= 250 ms, warm <= 100 ms)');
  line("pdfkit, the same pages' text", 'pdfkit', '');
  console.log(`  PDF / pdfkit: cold ${(f.pdf!.first.pdf! / f.pdfkit!.first.pdfkit!).toFixed(2)}x, warm ${(f.pdf!.warm.pdf! / f.pdfkit!.warm.pdfkit!).toFixed(2)}x`);
  line('.docx (layout, model, bytes)', 'docx', '(goal: warm <= 100 ms)');
  line('.odt (layout, model, bytes)', 'odt', '(goal: warm <= 100 ms)');
}

function loadText(): string {
  try {
    return readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  } catch {
    return 'unknown';
  }
}
