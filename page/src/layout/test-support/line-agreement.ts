// How many of the engine's lines the editor's screen and the PDF show as they are, for the
// real-window test of the long play:
//   npx tsx src/layout/test-support/line-agreement.ts <play.fountain> <format id> <screen.json> <pdf.txt>
// `screen.json` holds the editor's lines read from the DOM's line boxes, block by block, or
// {lines, tops, pitch} with each block's top on screen (null where it draws nothing) and the line
// pitch, which also holds each block to the engine's row; `pdf.txt` is `pdftotext -layout` of the
// exported PDF. Prints one JSON record of the counts and the first lines that differ.
import { readFileSync } from 'node:fs';
import { parse } from '../../fountain';
import { builtinFormats } from '../../format/builtins';
import { paginateDoc, sourceIndexOf, type LayoutPage } from '../paginate';

/** A line as the three sources can all say it: the final case, no brackets, single spaces. */
export function lineKey(text: string): string {
  return text.toUpperCase().replace(/[()]/g, '').replace(/\s+/g, ' ').trim();
}

/** The lines of `want` that `have` holds as many times, and those it lacks. */
export function agreement(want: readonly string[], have: readonly string[]): { same: number; missing: string[] } {
  const count = new Map<string, number>();
  for (const h of have) count.set(h, (count.get(h) ?? 0) + 1);
  let same = 0;
  const missing: string[] = [];
  for (const w of want) {
    const n = count.get(w) ?? 0;
    if (n > 0) {
      same++;
      count.set(w, n - 1);
    } else missing.push(w);
  }
  return { same, missing };
}

/**
 * Block by block on each sheet, how far down the next block starts, in rows, on screen and in the
 * engine: the halves of dual dialogue start on one row, so a half set a line lower differs here.
 */
export function rowAgreement(
  pages: readonly LayoutPage[],
  tops: readonly (number | null)[],
  pitch: number,
  name: (block: number) => string = String,
): { compared: number; same: number; differing: string[] } {
  let compared = 0;
  let same = 0;
  const differing: string[] = [];
  // A block is placed by its first line; one a sheet goes on with started on the sheet before.
  const seen = new Set<number>();
  pages.forEach((page, k) => {
    const firsts: [number, number][] = [];
    for (const line of page.lines) {
      const i = sourceIndexOf(page, line);
      if (i < 0 || seen.has(i)) continue;
      seen.add(i);
      firsts.push([i, line.row]);
    }
    for (let j = 1; j < firsts.length; j++) {
      const [a, rowA] = firsts[j - 1]!;
      const [b, rowB] = firsts[j]!;
      const topA = tops[a];
      const topB = tops[b];
      if (topA == null || topB == null) continue;
      compared++;
      const screen = Math.round((topB - topA) / pitch);
      if (screen === rowB - rowA) same++;
      else differing.push(`page ${k + 1}: ${name(b)} starts ${screen} rows after ${name(a)} on screen, ${rowB - rowA} in the engine`);
    }
  });
  return { compared, same, differing };
}

function main(): void {
  const [file, formatId, screenFile, pdfFile] = process.argv.slice(2);
  if (!file || !formatId || !screenFile || !pdfFile) {
    process.stderr.write('usage: line-agreement.ts <play.fountain> <format id> <screen.json> <pdf.txt>\n');
    process.exit(2);
  }
  const spec = builtinFormats().find((f) => f.id === formatId);
  if (!spec) {
    process.stderr.write(`no built-in format "${formatId}"\n`);
    process.exit(2);
  }
  const { doc, frontMatter } = parse(readFileSync(file, 'utf8'));
  const { pages } = paginateDoc(doc, spec, { title: frontMatter.title, author: frontMatter.authors?.join(', '), frontMatter });
  const keyed = (lines: readonly string[]) => lines.map(lineKey).filter((l) => l !== '');

  // The screen draws a continued cue as sheet furniture, outside the words it reads.
  const engineWords = keyed(pages.flatMap((p) => p.lines.filter((l) => l.kind === 'text').map((l) => l.text)));
  const read = JSON.parse(readFileSync(screenFile, 'utf8')) as string[][] | { lines: string[][]; tops: (number | null)[]; pitch: number };
  const screenBlocks = Array.isArray(read) ? read : read.lines;
  const screen = keyed(screenBlocks.flat());
  const name = (i: number) => `${doc.content[i]?.type ?? '?'} ${i} "${(doc.content[i]?.content ?? []).map((n) => (n.type === 'text' ? n.text : '')).join('').slice(0, 24)}"`;
  const rows = Array.isArray(read) ? null : rowAgreement(pages, read.tops, read.pitch, name);
  const onScreen = agreement(engineWords, screen);

  // The PDF page by page, its front sheets first; columns set side by side split where the gap is.
  const pdfPages = readFileSync(pdfFile, 'utf8').split('\f');
  const front = Math.max(0, pdfPages.filter((p) => p.trim() !== '').length - pages.length);
  let pdfSame = 0;
  let engineLines = 0;
  const pdfMissing: string[] = [];
  pages.forEach((page, k) => {
    const want = keyed(page.lines.map((l) => l.text));
    const have = keyed((pdfPages[front + k] ?? '').split('\n').flatMap((l) => l.split(/ {3,}/)));
    const a = agreement(want, have);
    engineLines += want.length;
    pdfSame += a.same;
    pdfMissing.push(...a.missing.map((m) => `page ${k + 1}: ${m}`));
  });
  const result = {
    pages: pages.length,
    engineWordLines: engineWords.length,
    screenLines: screen.length,
    screenSame: onScreen.same,
    screenMissing: onScreen.missing.slice(0, 12),
    screenExtra: agreement(screen, engineWords).missing.slice(0, 12),
    engineLines,
    pdfSame,
    pdfMissing: pdfMissing.slice(0, 12),
    ...(rows ? { rowsCompared: rows.compared, rowsSame: rows.same, rowsDiffering: rows.differing.slice(0, 12) } : {}),
  };
  process.stdout.write(JSON.stringify(result) + '\n');
}

main();
