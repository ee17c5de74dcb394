// Inline Markdown: code spans, emphasis by delimiter runs, links to web and
// mail addresses only, and backslash escapes. Anything else stays text.
import { Budget, MarkdownBudget } from './budget';
import { assertDocumentText, DocumentSizeError } from '../storage/read-limit';

export type Span =
  | { kind: 'text'; text: string }
  | { kind: 'break' }
  | { kind: 'code'; text: string }
  | { kind: 'strong'; spans: Span[] }
  | { kind: 'em'; spans: Span[] }
  | { kind: 'link'; href: string; spans: Span[] };

export const ESCAPABLE = new Set('`\\*_{}[]()#+-.!>|~'.split(''));
const LINK_SCHEME = /^(https?|mailto):/i;

interface Run {
  pos: number;
  len: number;
  ch: string;
  single: Run | null;
  double: Run | null;
  tick: Run | null;
  /** An emphasis or a strong mark opened before this run closes at it. */
  awaitedSingle?: boolean;
  awaitedDouble?: boolean;
}

interface LinkEnd {
  close: number;
  href: string;
  end: number;
}

const isSpace = (c: string | undefined) => c !== undefined && /\s/.test(c);
const isAlnum = (c: string | undefined) => c !== undefined && /[\p{L}\p{N}]/u.test(c);

/** Where the last scan for the end of a destination started and stopped: a later start before that stop stops there too. */
interface DestinationScan {
  from: number;
  stop: number;
  quote: number;
}

function readDestination(s: string, at: number, scan: DestinationScan): { href: string; end: number } | null {
  let i: number;
  if (at >= scan.from && at <= scan.stop) i = scan.stop;
  else {
    i = at;
    while (i < s.length && s[i] !== ')' && !isSpace(s[i])) i++;
    scan.from = at;
    scan.stop = i;
  }
  if (i === at) return null;
  const href = s.slice(at, i);
  let j = i;
  while (isSpace(s[j])) j++;
  if (s[j] === '"' && j > i) {
    if (scan.quote <= j) scan.quote = s.indexOf('"', j + 1) < 0 ? s.length + 1 : s.indexOf('"', j + 1);
    const q = scan.quote > s.length ? -1 : scan.quote;
    if (q < 0) return null;
    j = q + 1;
    while (isSpace(s[j])) j++;
  }
  if (s[j] !== ')') return null;
  return { href, end: j + 1 };
}

export function parseInline(s: string, depth: number, budget: Budget): Span[] {
  Budget.depth(depth);
  const runs: Run[] = [];
  const runAt = new Map<number, Run>();
  const links = new Map<number, LinkEnd>();
  let open: number[] = [];
  const scan: DestinationScan = { from: -1, stop: -1, quote: -1 };
  for (let i = 0; i < s.length; ) {
    const c = s[i]!;
    if (c === '\\' && ESCAPABLE.has(s[i + 1] ?? '')) {
      i += 2;
      continue;
    }
    if (c === '`' || c === '*' || c === '_') {
      let j = i;
      while (s[j] === c) j++;
      budget.spend();
      const run: Run = { pos: i, len: j - i, ch: c, single: null, double: null, tick: null };
      runs.push(run);
      runAt.set(i, run);
      i = j;
      continue;
    }
    if (c === '[') {
      budget.spend();
      open.push(i);
    } else if (c === ']') {
      if (s[i + 1] === '(' && open.length > 0) {
        const dest = readDestination(s, i + 2, scan);
        if (dest) for (const o of open) links.set(o, { close: i, ...dest });
      }
      open = [];
    }
    i++;
  }
  // Each run learns the nearest later run that can close it.
  const single = new Map<string, Run>();
  const double = new Map<string, Run>();
  const ticks = new Map<number, Run>();
  for (let k = runs.length - 1; k >= 0; k--) {
    const r = runs[k]!;
    if (r.ch === '`') {
      r.tick = ticks.get(r.len) ?? null;
      if (s[r.pos - 1] !== '\\') ticks.set(r.len, r);
      continue;
    }
    r.single = single.get(r.ch) ?? null;
    r.double = double.get(r.ch) ?? null;
    const canOpen = r.pos + r.len < s.length && !isSpace(s[r.pos + r.len]);
    if (canOpen && r.len === 1 && r.single) r.single.awaitedSingle = true;
    if (canOpen && r.len === 2 && r.double) r.double.awaitedDouble = true;
    const canClose = !(r.ch === '_' && isAlnum(s[r.pos + r.len]));
    if (!canClose) continue;
    // A backslash before the run escapes its first mark only when it is not itself escaped.
    const escapes = (at: number) => {
      let k = 0;
      while (s[at - k] === '\\') k++;
      return k % 2 === 1;
    };
    const beforeLast = r.pos + r.len - 2;
    // A pair of marks is a strong mark's: an emphasis holding a strong one closes at a later run.
    if (r.len !== 2 && !(beforeLast < r.pos ? escapes(beforeLast) : false) && !isSpace(s[beforeLast])) single.set(r.ch, r);
    const beforeLastTwo = r.pos + r.len - 3;
    if (r.len >= 2 && !(beforeLastTwo < r.pos ? escapes(beforeLastTwo) : false) && !isSpace(s[beforeLastTwo])) double.set(r.ch, r);
  }

  const out: Span[] = [];
  let buf = '';
  const push = (span: Span) => {
    budget.spend();
    out.push(span);
  };
  const flush = () => {
    if (buf !== '') push({ kind: 'text', text: buf });
    buf = '';
  };
  // A longer closer touching the next word closes with its first marks (and those of a mark held
  // inside), and what is left of it opens: `x*a***b**y` is an emphasis, then a strong word.
  const close = (opener: Run, kind: 'strong' | 'em', width: number, closer: Run, take: number): number => {
    const rest = closer.pos + closer.len;
    const split = closer.len > take && rest < s.length && !isSpace(s[rest]) && !isSpace(s[closer.pos - 1]);
    const bodyEnd = split ? closer.pos + take - width : rest - width;
    flush();
    push({ kind, spans: parseInline(s.slice(opener.pos + width, bodyEnd), depth + 1, budget) });
    if (!split) return rest;
    const left: Run = { pos: closer.pos + take, len: closer.len - take, ch: closer.ch, single: closer.single, double: closer.double, tick: null };
    runAt.set(left.pos, left);
    return left.pos;
  };
  for (let i = 0; i < s.length; ) {
    const c = s[i]!;
    if (c === '\\' && ESCAPABLE.has(s[i + 1] ?? '')) {
      buf += s[i + 1];
      i += 2;
      continue;
    }
    // A backslash that ends a line marks the line break the line feed already is, as in
    // common Markdown; kept, it would show in the words.
    if (c === '\\' && s[i + 1] === '\n') {
      i++;
      continue;
    }
    if (c === '\n') {
      flush();
      push({ kind: 'break' });
      i++;
      continue;
    }
    const link = c === '[' ? links.get(i) : undefined;
    if (link) {
      if (LINK_SCHEME.test(link.href)) {
        flush();
        push({ kind: 'link', href: link.href, spans: parseInline(s.slice(i + 1, link.close), depth + 1, budget) });
      } else {
        buf += s.slice(i, link.end);
      }
      i = link.end;
      continue;
    }
    const run = runAt.get(i);
    if (run) {
      const end = run.pos + run.len;
      if (run.ch === '`') {
        if (run.tick) {
          let code = s.slice(end, run.tick.pos);
          if (code.length >= 2 && code.startsWith(' ') && code.endsWith(' ')) code = code.slice(1, -1);
          flush();
          push({ kind: 'code', text: code });
          i = run.tick.pos + run.tick.len;
          continue;
        }
      } else {
        const after = s[end];
        const opens = after !== undefined && !isSpace(after) && !(run.ch === '_' && isAlnum(s[run.pos - 1]));
        if (opens && run.len >= 2 && run.double) {
          // A third opening mark is an emphasis held inside.
          i = close(run, 'strong', 2, run.double, run.double.awaitedSingle || run.len >= 3 ? 3 : 2);
          continue;
        }
        if (opens && run.single) {
          i = close(run, 'em', 1, run.single, run.single.awaitedDouble ? 3 : 1);
          continue;
        }
      }
      buf += s.slice(run.pos, end);
      i = end;
      continue;
    }
    buf += c;
    i++;
  }
  flush();
  return out;
}

/** Inline spans of a text; on size or complexity, the whole text as one span. */
export function parseSpans(text: string): Span[] {
  try {
    assertDocumentText(text);
    return parseInline(text, 0, new Budget());
  } catch (e) {
    if (e instanceof MarkdownBudget || e instanceof DocumentSizeError) return [{ kind: 'text', text }];
    throw e;
  }
}
