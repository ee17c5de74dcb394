// A Word document part read in one pass over its text, with no tree: each paragraph is gathered
// while the scan is inside it and made when it closes, so a long draft builds only its paragraphs.
// It reads what the tree walk of the Word reader reads, node for node; the notes keep the tree.

import type { Element, Paragraph } from './model';
import { Runs } from './model';
import { scanXml, type XmlSink } from './xml';

/** What a paragraph needs of the style table. Marks are bits: 1 strong, 2 em, 4 underline. */
export interface WordStyles {
  bits(id: string): number;
  name(id: string): string;
  kind(id: string): Element | undefined;
}

/** The names whose presence in the body adds a notice. */
export const NOTICED = ['tbl', 'drawing', 'pict', 'del', 'ins', 'moveFrom', 'moveTo'] as const;

export interface WordBody {
  root: string;
  /** The root holds a `body`. */
  body: boolean;
  paragraphs: Paragraph[];
  /** Which of `NOTICED` stand below the body. */
  noticed: Set<string>;
}

const OFF = new Set(['0', 'false', 'off', 'none']);
const markBit = (local: string) => (local === 'b' ? 1 : local === 'i' ? 2 : local === 'u' ? 4 : 0);
// Elements whose content is no text of the paragraph they stand in.
const SKIP = new Set(['del', 'moveFrom', 'instrText', 'pPr', 'rPr']);

const valueOf = (attrs: string[], local: string): string | undefined => {
  for (let i = 0; i < attrs.length; i += 3) if (attrs[i + 1] === local) return attrs[i + 2]!;
  return undefined;
};

/** A run, and the run properties it takes its marks from: only its first `rPr`. */
interface Run {
  up: Run | null;
  depth: number;
  rPrSeen: boolean;
  rPrOpen: boolean;
  rStyleSeen: boolean;
  rStyle: string;
  on: number;
  off: number;
  /** Resolved when the paragraph is made; -1 until then. */
  bits: number;
}

/** A paragraph being gathered. Its pieces wait for its style and runs, known only when it ends. */
interface Open {
  depth: number;
  slot: number;
  pPrSeen: boolean;
  pPrOpen: boolean;
  pStyleSeen: boolean;
  style: string;
  /** Open elements of this paragraph whose content it skips (and `t`, whose elements it skips). */
  blocked: number;
  run: Run | null;
  texts: string[];
  runs: (Run | null)[];
}

// Per element, what its end undoes.
const PARAGRAPH = 1;
const BLOCK = 2;
const DELETED = 4;
const RUN = 8;
const PPR = 16;
const RPR = 32;
const BODY = 64;

function runBits(run: Run | null, base: number, styles: WordStyles): number {
  if (!run) return base;
  if (run.bits < 0) run.bits = (runBits(run.up, base, styles) | (run.rStyle ? styles.bits(run.rStyle) : 0) | run.on) & ~run.off;
  return run.bits;
}

function made(open: Open, styles: WordStyles): Paragraph {
  const base = styles.bits(open.style);
  const runs = new Runs();
  let words = false;
  for (let i = 0; i < open.texts.length; i++) {
    const text = open.texts[i]!;
    if (!words && text.trim() !== '') words = true;
    runs.addBits(text, runBits(open.runs[i]!, base, styles));
  }
  const kind = styles.kind(open.style);
  const p: Paragraph = { content: words ? runs.nodes : [], style: styles.name(open.style) };
  if (kind) p.kind = kind;
  return p;
}

/** Reads a Word document part; the refusals are the guarded scan's. */
export function readWordBody(source: string, styles: WordStyles): WordBody {
  let root = '';
  let bodySeen = false;
  let inBody = false;
  let deleted = 0;
  const noticed = new Set<string>();
  const paragraphs: (Paragraph | null)[] = [];
  const opens: Open[] = [];
  let open: Open | null = null;
  const flags: number[] = [];
  const locals: string[] = [];

  const sink: XmlSink = {
    open(_name, local, attrs, depth) {
      locals[depth] = local;
      let f = 0;
      if (depth === 0) root = local;
      else if (depth === 1) {
        if (!bodySeen && local === 'body') {
          bodySeen = inBody = true;
          f = BODY;
        }
      } else if (inBody) {
        if ((NOTICED as readonly string[]).includes(local)) noticed.add(local);
        if (local === 'p' && deleted === 0) {
          if (open) opens.push(open);
          open = { depth, slot: paragraphs.length, pPrSeen: false, pPrOpen: false, pStyleSeen: false, style: '', blocked: 0, run: null, texts: [], runs: [] };
          paragraphs.push(null);
          f = PARAGRAPH;
        } else {
          if (local === 'del' || local === 'moveFrom') {
            deleted++;
            f |= DELETED;
          }
          if (open) {
            const o: Open = open;
            if (o.blocked === 0 && (local === 'tab' || local === 'br' || local === 'cr')) {
              o.texts.push(local === 'tab' ? '\t' : '\n');
              o.runs.push(o.run);
            }
            if (local === 'p' || local === 't' || SKIP.has(local)) {
              o.blocked++;
              f |= BLOCK;
            }
            const run = o.run;
            if (local === 'r') {
              o.run = { up: run, depth, rPrSeen: false, rPrOpen: false, rStyleSeen: false, rStyle: '', on: 0, off: 0, bits: -1 };
              f |= RUN;
            } else if (local === 'pPr') {
              if (depth === o.depth + 1 && !o.pPrSeen) {
                o.pPrSeen = o.pPrOpen = true;
                f |= PPR;
              }
            } else if (local === 'pStyle') {
              if (o.pPrOpen && !o.pStyleSeen && locals[depth - 1] === 'pPr' && flags[depth - 1]! & PPR) {
                o.pStyleSeen = true;
                o.style = valueOf(attrs, 'val') ?? '';
              }
            } else if (run) {
              if (local === 'rPr') {
                if (depth === run.depth + 1 && !run.rPrSeen) {
                  run.rPrSeen = run.rPrOpen = true;
                  f |= RPR;
                }
              } else if (run.rPrOpen && flags[depth - 1]! & RPR) {
                if (local === 'rStyle') {
                  if (!run.rStyleSeen) {
                    run.rStyleSeen = true;
                    run.rStyle = valueOf(attrs, 'val') ?? '';
                  }
                } else {
                  const bit = markBit(local);
                  if (bit) {
                    const val = valueOf(attrs, 'val');
                    if (val !== undefined && OFF.has(val)) run.off |= bit;
                    else run.on |= bit;
                  }
                }
              }
            }
          }
        }
      }
      flags[depth] = f;
    },
    close(_local, depth) {
      const f = flags[depth]!;
      if (f === 0) return;
      if (f & PARAGRAPH) {
        paragraphs[open!.slot] = made(open!, styles);
        open = opens.pop() ?? null;
        return;
      }
      if (f & BLOCK) open!.blocked--;
      if (f & DELETED) deleted--;
      if (f & RUN) open!.run = open!.run!.up;
      if (f & PPR) open!.pPrOpen = false;
      if (f & RPR) open!.run!.rPrOpen = false;
      if (f & BODY) inBody = false;
    },
    text(text, depth) {
      // A paragraph's text is what its `t` elements hold directly, outside whatever it skips.
      if (open && open.blocked === 1 && locals[depth - 1] === 't' && flags[depth - 1]! & BLOCK) {
        open.texts.push(text);
        open.runs.push(open.run);
      }
    },
  };
  scanXml(source, sink);
  return { root, body: bodySeen, paragraphs: paragraphs as Paragraph[], noticed };
}
