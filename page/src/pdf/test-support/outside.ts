// The outside programs that read what we write: poppler's tools and LibreOffice headless.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function withFile<T>(name: string, bytes: Uint8Array, use: (path: string, dir: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), 'vorl-export-'));
  try {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    return use(path, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export const tool = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20 });

export function pdfPages(path: string): number {
  return Number(/^Pages:\s+(\d+)/m.exec(tool('pdfinfo', [path]))![1]);
}

/** The PDF LibreOffice makes of a word-processor file. */
export function officeToPdf(path: string, dir: string): Uint8Array {
  execFileSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'pdf', '--outdir', dir, path], {
    stdio: 'ignore',
    timeout: 120_000,
  });
  return new Uint8Array(readFileSync(path.replace(/\.\w+$/, '.pdf')));
}
