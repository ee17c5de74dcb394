// How well an import read a draft: the share of its paragraphs that came in as the right kind,
// and the share of its words that reached the script.
import { textContent, type InlineNode } from '../../src/fountain/document';
import type { ImportDocument, ReviewLine } from '../../src/import/model';

export interface Expected {
  kind: string;
  text: string;
}

export interface Tally {
  right: number;
  total: number;
  /** Expected paragraphs found nowhere in what was read. */
  missing: number;
  words: number;
  kept: number;
  wrong: string[];
}

export const emptyTally = (): Tally => ({ right: 0, total: 0, missing: 0, words: 0, kept: 0, wrong: [] });

export function add(into: Tally, t: Tally): void {
  into.right += t.right;
  into.total += t.total;
  into.missing += t.missing;
  into.words += t.words;
  into.kept += t.kept;
  into.wrong.push(...t.wrong);
}

const norm = (s: string) => s.replace(/\s+/g, ' ').trim();
const tokens = (s: string) => s.match(/[\p{L}\p{N}]+/gu) ?? [];

/** Lines read are matched to those expected by their words, in order; a title line may have gone to the title page. */
export function tally(
  doc: ImportDocument,
  lines: readonly ReviewLine[],
  expected: readonly Expected[],
  script: string,
  label: string,
  /** Only what the file itself holds: a source made from another draft need not carry all of it. */
  { carriedOnly = false, window = 8 }: { carriedOnly?: boolean; window?: number } = {},
): Tally {
  const t = emptyTally();
  const page = [doc.frontMatter.title ?? '', ...(doc.frontMatter.contact ?? [])].map(norm);
  const texts = lines.map((l) => norm(textContent(l.content as InlineNode[])));
  let j = 0;
  const carried: Expected[] = [];
  for (const e of expected) {
    const want = norm(e.text);
    t.total++;
    let at = -1;
    for (let k = j; k < Math.min(texts.length, j + window); k++)
      if (texts[k] === want) {
        at = k;
        break;
      }
    if (at < 0) {
      if (e.kind === 'title' && page.includes(want)) {
        t.right++;
        carried.push(e);
      } else {
        t.missing++;
        t.wrong.push(`${label}: "${want}" ${e.kind}, not read`);
      }
      continue;
    }
    j = at + 1;
    carried.push(e);
    const got = lines[at]!.kind;
    if (got === e.kind) t.right++;
    else t.wrong.push(`${label}: "${want}" ${e.kind}, read as ${got}`);
  }
  // Words: every word expected, as many times as it is expected, in the script made.
  const have = new Map<string, number>();
  for (const w of tokens(script)) have.set(w, (have.get(w) ?? 0) + 1);
  for (const e of carriedOnly ? carried : expected)
    for (const w of tokens(e.text)) {
      t.words++;
      const n = have.get(w) ?? 0;
      if (n > 0) {
        t.kept++;
        have.set(w, n - 1);
      }
    }
  return t;
}

export const share = (n: number, of: number) => (of ? `${((100 * n) / of).toFixed(1)}%` : 'n/a');
