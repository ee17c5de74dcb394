// A save keeps the writer's file as they wrote it: only the lines an edit changed are written in
// the canonical form, and the rest keeps its bytes (letter case, spacing, line ends, forcing).
// The result is read back before it is trusted; what does not read as the page is written whole.

import { parse } from './parse';
import { serialize } from './serialize';
import type { ParsedScript } from './document';

/** Past this many differing lines a file is no longer the writer's form of the script: it is written canonical. */
const MOST_DIFFERENCES = 4000;

/**
 * The text to store for `script` over `disk`, the file as it stands. `diskCanonical` is
 * `serialize(parse(disk))` when the caller has it. Answers `disk` itself when the script reads as it.
 */
export function writeKept(disk: string, script: ParsedScript, diskCanonical?: string): string {
  return keptText(disk, script, diskCanonical).text;
}

/** The same, with `canonical`: the text written canonical, which is also the canonical form of `text`. */
export function keptText(disk: string, script: ParsedScript, diskCanonical?: string): { text: string; canonical: string } {
  const after = serialize(script);
  const before = diskCanonical ?? serialize(parse(disk));
  if (after === before) return { text: disk, canonical: after };
  const crlf = usesCrLf(disk);
  const merged = mergeLines(split(crlf ? disk.replace(/\r\n/g, '\n') : disk), split(before), split(after));
  if (merged === null) return { text: after, canonical: after };
  const text = crlf ? merged.replace(/\n/g, '\r\n') : merged;
  return { text: readsAs(text, after) ? text : after, canonical: after };
}

/**
 * Whether `text` reads as the canonical text `after` does. Both read afresh and compared as data:
 * cheaper than writing the reading out again, and the same test, since canonical text reads back
 * as written.
 */
function readsAs(text: string, after: string): boolean {
  return JSON.stringify(parse(text)) === JSON.stringify(parse(after));
}

/** Every line feed of the text ends a CR LF pair, and there is one. */
function usesCrLf(text: string): boolean {
  const lf = text.split('\n').length - 1;
  return lf > 0 && text.split('\r\n').length - 1 === lf;
}

const split = (text: string) => text.split('\n');

/**
 * The three-way merge of the file's lines (`mine`) with the change from `base` to `theirs`, line
 * by line: a line stays when both keep it; lines added go where they were added, the file's where
 * only the file differs from the canonical form, the change's where the change added any. Null
 * when the file is too far from the canonical form.
 */
function mergeLines(mine: string[], base: string[], theirs: string[]): string | null {
  const toMine = matches(base, mine);
  const toTheirs = matches(base, theirs);
  if (toMine === null || toTheirs === null) return null;
  const addedMine = additions(toMine, mine.length);
  const addedTheirs = additions(toTheirs, theirs.length);
  const out: string[] = [];
  for (let gap = 0; gap <= base.length; gap++) {
    const t = addedTheirs[gap]!;
    const [lines, { from, to }] = t.to > t.from ? [theirs, t] : [mine, addedMine[gap]!];
    out.push(...lines.slice(from, to));
    if (gap < base.length && toMine[gap]! >= 0 && toTheirs[gap]! >= 0) out.push(base[gap]!);
  }
  return out.join('\n');
}

/**
 * For each gap before a line of the base (and the end), the lines the other side added there: a
 * replacement's lines go after the lines it replaced, so an edit and the file's own spacing beside
 * it fall in different gaps.
 */
function additions(match: Int32Array, length: number): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  let next = 0;
  for (let i = 0; i <= match.length; i++) {
    if (i < match.length && match[i]! < 0) {
      out.push({ from: next, to: next });
      continue;
    }
    const at = i < match.length ? match[i]! : length;
    // Lines added after deleted lines belong to the gap after them: the gap of this kept line.
    out.push({ from: next, to: at });
    next = at + 1;
  }
  return out;
}

/** For each line of `a`, the line of `b` it is kept as in a shortest edit script, or -1; null past the limit. */
function matches(a: readonly string[], b: readonly string[]): Int32Array | null {
  const out = new Int32Array(a.length).fill(-1);
  let pre = 0;
  while (pre < a.length && pre < b.length && a[pre] === b[pre]) {
    out[pre] = pre;
    pre++;
  }
  let suf = 0;
  while (suf < a.length - pre && suf < b.length - pre && a[a.length - 1 - suf] === b[b.length - 1 - suf]) {
    out[a.length - 1 - suf] = b.length - 1 - suf;
    suf++;
  }
  const A = a.slice(pre, a.length - suf);
  const B = b.slice(pre, b.length - suf);
  const pairs = myers(A, B);
  if (pairs === null) return null;
  for (const [x, y] of pairs) out[pre + x] = pre + y;
  return out;
}

/** Myers' greedy shortest edit script: the kept pairs, or null when it needs more than the limit. */
function myers(a: readonly string[], b: readonly string[]): [number, number][] | null {
  const n = a.length;
  const m = b.length;
  if (n === 0 || m === 0) return [];
  const max = n + m;
  const off = max + 1;
  const v = new Int32Array(2 * max + 3);
  const trace: Int32Array[] = [];
  let found = -1;
  for (let d = 0; d <= Math.min(max, MOST_DIFFERENCES) && found < 0; d++) {
    trace.push(v.slice(off - d - 1, off + d + 2));
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[off + k - 1]! < v[off + k + 1]!) ? v[off + k + 1]! : v[off + k - 1]! + 1;
      let y = x - k;
      while (x < n && y < m && a[x] === b[y]) {
        x++;
        y++;
      }
      v[off + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return null;
  const pairs: [number, number][] = [];
  let x = n;
  let y = m;
  for (let d = found; d > 0; d--) {
    const prev = trace[d]!;
    const at = (k: number) => prev[k + d + 1]!;
    const k = x - y;
    const pk = k === -d || (k !== d && at(k - 1) < at(k + 1)) ? k + 1 : k - 1;
    const px = at(pk);
    const py = px - pk;
    while (x > px && y > py) pairs.push([--x, --y]);
    x = px;
    y = py;
  }
  while (x > 0 && y > 0) pairs.push([--x, --y]);
  return pairs.reverse();
}
