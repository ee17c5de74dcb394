// The redline: blocks compared as a writer reads them, first block against block, then, inside a
// block that was rewritten rather than replaced, word against word. A block is a kind and tokens;
// what it looks like is the caller's.

import { diffKeys } from './diff';

export interface RedlineToken {
  /** What two tokens must share to be the same token. */
  key: string;
  word: boolean;
  space?: boolean;
}

export interface RedlineUnit {
  kind: string;
  tokens: RedlineToken[];
  /** Anything else that makes two blocks with the same words differ. */
  extra?: string;
  /** Never read word against word. */
  whole?: boolean;
}

export type RedlinePart = { state: 'same' | 'add'; b: number[] } | { state: 'del'; a: number[] };

export type RedlineRow =
  | { state: 'same'; a: number; b: number }
  | { state: 'del'; a: number }
  | { state: 'add'; b: number }
  | { state: 'mod'; a: number; b: number; parts: RedlinePart[] };

export type RedlineItem = { kind: 'row'; row: RedlineRow; index: number } | { kind: 'skip'; count: number; next: number };

/** The least likeness of two blocks for the change to be shown inside one block. */
export const REWRITE_FLOOR = 0.5;
/** The most pairs (cut blocks times added blocks) one changed stretch is matched over. */
export const PAIR_LIMIT = 3600;

// White space; a word of letters and numbers through an inner apostrophe; any other character.
const TOKEN = /\s+|[\p{L}\p{N}]+(?:['\u2019][\p{L}\p{N}]+)*|[\s\S]/gu;
const WORD_START = /^[\p{L}\p{N}]/u;
const ALL_SPACE = /^\s+$/u;

/** The text's tokens, keyed by their own text. */
export function tokenize(text: string): RedlineToken[] {
  return tokenTexts(text).map((t) => textToken(t, t));
}

/** The text cut into token strings, in order. */
export function tokenTexts(text: string): string[] {
  return text.match(TOKEN) ?? [];
}

/** A token of the text `t` under the key `key`. */
export function textToken(t: string, key: string): RedlineToken {
  const token: RedlineToken = { key, word: WORD_START.test(t) };
  if (ALL_SPACE.test(t)) token.space = true;
  return token;
}

/** One unit of kind "line" per line of the text. */
export function lineUnits(text: string): RedlineUnit[] {
  return text.split('\n').map((line) => ({ kind: 'line', tokens: tokenize(line) }));
}

function sameKeys(a: RedlineUnit, b: RedlineUnit): boolean {
  if (a.tokens.length !== b.tokens.length) return false;
  for (let i = 0; i < a.tokens.length; i++) if (a.tokens[i]!.key !== b.tokens[i]!.key) return false;
  return true;
}

/** From 0 to 1: how much of two blocks is the same words. */
export function likeness(a: RedlineUnit, b: RedlineUnit): number {
  if (a.whole || b.whole) return 0;
  // An element retyped into another kind, or a cue made dual, is the same block.
  if (sameKeys(a, b)) return 1;
  if (a.kind !== b.kind) return 0;
  // A word whose letter case alone changed is still that word: the block was rewritten, not replaced.
  const fold = (t: RedlineToken) => t.key.toLowerCase();
  const left = new Map<string, number>();
  let wordsA = 0;
  for (const t of a.tokens)
    if (t.word) {
      wordsA++;
      left.set(fold(t), (left.get(fold(t)) ?? 0) + 1);
    }
  let wordsB = 0;
  let matched = 0;
  for (const t of b.tokens)
    if (t.word) {
      wordsB++;
      const n = left.get(fold(t)) ?? 0;
      if (n > 0) {
        matched++;
        left.set(fold(t), n - 1);
      }
    }
  return wordsA + wordsB === 0 ? 0 : (2 * matched) / (wordsA + wordsB);
}

interface Run {
  kept: boolean;
  a: number[];
  b: number[];
}

function range(n: number): number[] {
  return Array.from({ length: n }, (_, i) => i);
}

/** The stretches of block `a` rewritten into block `b`; word against word only when `close`. */
export function wordParts(a: RedlineUnit, b: RedlineUnit, close: boolean): RedlinePart[] {
  if (!close) {
    const parts: RedlinePart[] = [];
    if (a.tokens.length) parts.push({ state: 'del', a: range(a.tokens.length) });
    if (b.tokens.length) parts.push({ state: 'add', b: range(b.tokens.length) });
    return parts;
  }
  const ops = diffKeys(
    a.tokens.map((t) => t.key),
    b.tokens.map((t) => t.key),
  );
  let runs: Run[] = [];
  for (const op of ops) {
    const kept = op.kind === 'same';
    let last = runs[runs.length - 1];
    if (!last || last.kept !== kept) runs.push((last = { kept, a: [], b: [] }));
    if (op.kind !== 'add') last.a.push(op.a);
    if (op.kind !== 'del') last.b.push(op.b);
  }
  // A change of letter case alone, word for word: each word is shown changed on its own.
  const recased = (r: Run | undefined) =>
    !!r && !r.kept && r.a.length > 0 && r.a.length === r.b.length && r.a.every((i, k) => a.tokens[i]!.key.toLowerCase() === b.tokens[r.b[k]!]!.key.toLowerCase());
  // Join: spaces alone between two changes are part of one change, cut and added.
  const joined: Run[] = [];
  for (let i = 0; i < runs.length; i++) {
    const r = runs[i]!;
    const prev = joined[joined.length - 1];
    if (
      r.kept &&
      prev &&
      !prev.kept &&
      runs[i + 1] &&
      !runs[i + 1]!.kept &&
      r.b.every((j) => b.tokens[j]!.space) &&
      !(recased(prev) && recased(runs[i + 1]))
    ) {
      prev.a.push(...r.a);
      prev.b.push(...r.b);
    } else if (!r.kept && prev && !prev.kept) {
      prev.a.push(...r.a);
      prev.b.push(...r.b);
    } else joined.push({ kept: r.kept, a: [...r.a], b: [...r.b] });
  }
  runs = joined;
  // Tidy: a space shared at either edge of a change belongs to the kept text beside it.
  const tidy: Run[] = [];
  for (const r of runs) {
    if (r.kept || !r.a.length || !r.b.length) {
      pushRun(tidy, r);
      continue;
    }
    const lead: Run = { kept: true, a: [], b: [] };
    while (
      r.a.length > 1 &&
      r.b.length > 1 &&
      a.tokens[r.a[0]!]!.space &&
      b.tokens[r.b[0]!]!.space &&
      a.tokens[r.a[0]!]!.key === b.tokens[r.b[0]!]!.key
    ) {
      lead.a.push(r.a.shift()!);
      lead.b.push(r.b.shift()!);
    }
    const trail: Run = { kept: true, a: [], b: [] };
    while (
      r.a.length > 1 &&
      r.b.length > 1 &&
      a.tokens[r.a[r.a.length - 1]!]!.space &&
      b.tokens[r.b[r.b.length - 1]!]!.space &&
      a.tokens[r.a[r.a.length - 1]!]!.key === b.tokens[r.b[r.b.length - 1]!]!.key
    ) {
      trail.a.unshift(r.a.pop()!);
      trail.b.unshift(r.b.pop()!);
    }
    if (lead.b.length) pushRun(tidy, lead);
    pushRun(tidy, r);
    if (trail.b.length) pushRun(tidy, trail);
  }
  const parts: RedlinePart[] = [];
  for (const r of tidy) {
    if (r.kept) {
      if (r.b.length) parts.push({ state: 'same', b: r.b });
      continue;
    }
    if (r.a.length) parts.push({ state: 'del', a: r.a });
    if (r.b.length) parts.push({ state: 'add', b: r.b });
  }
  return parts;
}

function pushRun(into: Run[], r: Run): void {
  const last = into[into.length - 1];
  if (last && last.kept && r.kept) {
    last.a.push(...r.a);
    last.b.push(...r.b);
  } else into.push(r);
}

/** Which cut block of one changed stretch became which added one. */
export function pairStretch(a: readonly RedlineUnit[], b: readonly RedlineUnit[], dels: number[], adds: number[]): RedlineRow[] {
  const plain = (): RedlineRow[] => [
    ...dels.map((i): RedlineRow => ({ state: 'del', a: i })),
    ...adds.map((j): RedlineRow => ({ state: 'add', b: j })),
  ];
  if (!dels.length || !adds.length) return plain();
  if (dels.length === 1 && adds.length === 1) {
    const ua = a[dels[0]!]!;
    const ub = b[adds[0]!]!;
    const like = likeness(ua, ub);
    if (like >= REWRITE_FLOOR) return [{ state: 'mod', a: dels[0]!, b: adds[0]!, parts: wordParts(ua, ub, true) }];
    // One block for one of its kind is that block rewritten, however little is left of it.
    if (ua.kind === ub.kind && !ua.whole && !ub.whole)
      return [{ state: 'mod', a: dels[0]!, b: adds[0]!, parts: wordParts(ua, ub, false) }];
    return plain();
  }
  const n = dels.length;
  const m = adds.length;
  if (n * m > PAIR_LIMIT) return plain();
  const like = new Float64Array(n * m);
  for (let i = 0; i < n; i++) for (let j = 0; j < m; j++) like[i * m + j] = likeness(a[dels[i]!]!, b[adds[j]!]!);
  const w = m + 1;
  const B = new Float64Array((n + 1) * w);
  const pairValue = (i: number, j: number): number => {
    const l = like[i * m + j]!;
    return l >= REWRITE_FLOOR ? l + B[(i + 1) * w + j + 1]! : -1;
  };
  for (let i = n - 1; i >= 0; i--)
    for (let j = m - 1; j >= 0; j--) B[i * w + j] = Math.max(pairValue(i, j), B[(i + 1) * w + j]!, B[i * w + j + 1]!);
  const rows: RedlineRow[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    const down = B[(i + 1) * w + j]!;
    const right = B[i * w + j + 1]!;
    const pair = pairValue(i, j);
    if (like[i * m + j]! >= REWRITE_FLOOR && pair >= down && pair >= right) {
      rows.push({ state: 'mod', a: dels[i]!, b: adds[j]!, parts: wordParts(a[dels[i]!]!, b[adds[j]!]!, true) });
      i++;
      j++;
    } else if (down >= right) {
      rows.push({ state: 'del', a: dels[i]! });
      i++;
    } else {
      rows.push({ state: 'add', b: adds[j]! });
      j++;
    }
  }
  for (; i < n; i++) rows.push({ state: 'del', a: dels[i]! });
  for (; j < m; j++) rows.push({ state: 'add', b: adds[j]! });
  return rows;
}

function unitKey(u: RedlineUnit): string {
  return u.kind + '\0' + (u.extra ?? '') + '\0' + u.tokens.map((t) => t.key).join('\u0001');
}

/** Two lists of blocks to rows: kept, cut, added, or rewritten. */
export function redlineRows(a: readonly RedlineUnit[], b: readonly RedlineUnit[]): RedlineRow[] {
  const ops = diffKeys(a.map(unitKey), b.map(unitKey));
  const rows: RedlineRow[] = [];
  let dels: number[] = [];
  let adds: number[] = [];
  const flush = () => {
    if (dels.length || adds.length) rows.push(...pairStretch(a, b, dels, adds));
    dels = [];
    adds = [];
  };
  for (const op of ops) {
    if (op.kind === 'del') dels.push(op.a);
    else if (op.kind === 'add') adds.push(op.b);
    else {
      flush();
      rows.push({ state: 'same', a: op.a, b: op.b });
    }
  }
  flush();
  return rows;
}

/** The rows a compacted redline shows, and skips for the unchanged runs left out. */
export function compactRedline(
  rows: readonly RedlineRow[],
  context = 3,
  together: (i: number) => boolean = () => false,
  needs: (i: number) => readonly number[] = () => [],
): RedlineItem[] {
  const n = rows.length;
  const kept = new Uint8Array(n);
  let any = false;
  for (let i = 0; i < n; i++) {
    if (rows[i]!.state === 'same') continue;
    any = true;
    for (let k = Math.max(0, i - context); k <= Math.min(n - 1, i + context); k++) kept[k] = 1;
  }
  if (!any) return [];
  for (let moved = true; moved; ) {
    moved = false;
    for (let i = 0; i + 1 < n; i++)
      if (kept[i] !== kept[i + 1] && together(i)) {
        kept[i] = kept[i + 1] = 1;
        moved = true;
      }
    for (let i = 0; i < n; i++) {
      if (!kept[i]) continue;
      for (const k of needs(i))
        if (k >= 0 && k < n && !kept[k]) {
          kept[k] = 1;
          moved = true;
        }
    }
    // A rule for one row would take the room the row takes.
    for (let i = 0; i < n; i++)
      if (!kept[i] && (i === 0 || kept[i - 1]) && (i === n - 1 || kept[i + 1])) {
        kept[i] = 1;
        moved = true;
      }
  }
  const items: RedlineItem[] = [];
  for (let i = 0; i < n; ) {
    if (kept[i]) {
      items.push({ kind: 'row', row: rows[i]!, index: i });
      i++;
      continue;
    }
    let j = i;
    while (j < n && !kept[j]) j++;
    items.push({ kind: 'skip', count: j - i, next: j });
    i = j;
  }
  return items;
}

export function redlineChanges(rows: readonly RedlineRow[]): number {
  let n = 0;
  for (const r of rows) if (r.state !== 'same') n++;
  return n;
}

/** A change counted in words added and removed, the unit of every summary of a change. */
export function wordStats(before: string, after: string): { added: number; removed: number } {
  // Lines equal at either end are unchanged rows: only the middle needs its words read.
  const la = before.split('\n');
  const lb = after.split('\n');
  let pre = 0;
  while (pre < la.length && pre < lb.length && la[pre] === lb[pre]) pre++;
  let suf = 0;
  while (suf < la.length - pre && suf < lb.length - pre && la[la.length - 1 - suf] === lb[lb.length - 1 - suf]) suf++;
  const unit = (line: string): RedlineUnit => ({ kind: 'line', tokens: tokenize(line) });
  const a = la.slice(pre, la.length - suf).map(unit);
  const b = lb.slice(pre, lb.length - suf).map(unit);
  let added = 0;
  let removed = 0;
  const words = (u: RedlineUnit, idx?: readonly number[]) =>
    (idx ?? range(u.tokens.length)).reduce((n, k) => n + (u.tokens[k]!.word ? 1 : 0), 0);
  for (const r of redlineRows(a, b)) {
    if (r.state === 'add') added += words(b[r.b]!);
    else if (r.state === 'del') removed += words(a[r.a]!);
    else if (r.state === 'mod')
      for (const p of r.parts) {
        if (p.state === 'add') added += words(b[r.b]!, p.b);
        else if (p.state === 'del') removed += words(a[r.a]!, p.a);
      }
  }
  return { added, removed };
}
