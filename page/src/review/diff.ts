// Lists and lines compared for reading: the common ends trimmed, then a longest common
// subsequence whose ties always put the deletion first, so the same two texts always read the same.

export type DiffOp =
  | { kind: 'same'; a: number; b: number }
  | { kind: 'del'; a: number }
  | { kind: 'add'; b: number };

export type DiffLine = { kind: 'same' | 'add' | 'del'; text: string } | { kind: 'skip'; count: number };

/** The most items per side, after trimming, that the exact comparison is run on. */
export const LCS_LIMIT = 900;

export function diffKeys(a: readonly string[], b: readonly string[]): DiffOp[] {
  const ops: DiffOp[] = [];
  let pre = 0;
  while (pre < a.length && pre < b.length && a[pre] === b[pre]) {
    ops.push({ kind: 'same', a: pre, b: pre });
    pre++;
  }
  let suf = 0;
  while (suf < a.length - pre && suf < b.length - pre && a[a.length - 1 - suf] === b[b.length - 1 - suf]) suf++;
  const n = a.length - pre - suf;
  const m = b.length - pre - suf;
  if (n > LCS_LIMIT || m > LCS_LIMIT) {
    for (let i = 0; i < n; i++) ops.push({ kind: 'del', a: pre + i });
    for (let j = 0; j < m; j++) ops.push({ kind: 'add', b: pre + j });
  } else if (n > 0 || m > 0) {
    // L[i][j]: the LCS of a's middle from i and b's middle from j, one flat row-major table.
    const w = m + 1;
    const L = new Uint16Array((n + 1) * w);
    for (let i = n - 1; i >= 0; i--)
      for (let j = m - 1; j >= 0; j--)
        L[i * w + j] =
          a[pre + i] === b[pre + j] ? L[(i + 1) * w + j + 1]! + 1 : Math.max(L[(i + 1) * w + j]!, L[i * w + j + 1]!);
    let i = 0;
    let j = 0;
    while (i < n && j < m) {
      if (a[pre + i] === b[pre + j]) {
        ops.push({ kind: 'same', a: pre + i, b: pre + j });
        i++;
        j++;
      } else if (L[(i + 1) * w + j]! >= L[i * w + j + 1]!) {
        ops.push({ kind: 'del', a: pre + i });
        i++;
      } else {
        ops.push({ kind: 'add', b: pre + j });
        j++;
      }
    }
    for (; i < n; i++) ops.push({ kind: 'del', a: pre + i });
    for (; j < m; j++) ops.push({ kind: 'add', b: pre + j });
  }
  for (let k = suf; k > 0; k--) ops.push({ kind: 'same', a: a.length - k, b: b.length - k });
  return ops;
}

/** Two texts line by line; "add" lines carry the new text, "same" and "del" lines the old. */
export function diffLines(before: string, after: string): DiffLine[] {
  const a = before.split('\n');
  const b = after.split('\n');
  return diffKeys(a, b).map((op) =>
    op.kind === 'add' ? { kind: 'add', text: b[op.b]! } : { kind: op.kind, text: a[op.a]! },
  );
}

/** Long unchanged runs become skips; `context` lines stay beside each change. */
export function compactDiff(lines: readonly DiffLine[], context = 2): DiffLine[] {
  const out: DiffLine[] = [];
  let run: DiffLine[] = [];
  let seenChange = false;
  const flush = (atEnd: boolean) => {
    const head = seenChange ? context : 0;
    const tail = atEnd ? 0 : context;
    if (run.length > head + tail + 1) {
      out.push(...run.slice(0, head), { kind: 'skip', count: run.length - head - tail }, ...run.slice(run.length - tail));
    } else out.push(...run);
    run = [];
  };
  for (const line of lines) {
    if (line.kind === 'same') {
      run.push(line);
      continue;
    }
    flush(false);
    seenChange = true;
    out.push(line);
  }
  if (!seenChange) {
    // Nothing changed: the whole text is one skip, unless there is a single line to show.
    return run.length >= 2 ? [{ kind: 'skip', count: run.length }] : run;
  }
  flush(true);
  return out;
}
