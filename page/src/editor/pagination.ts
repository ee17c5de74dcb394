// The live page view: the layout engine decides where every page of the script breaks and the
// sheet furniture is drawn there as decorations, so the words are the same with page view on or
// off and find never sees a header. Nothing is laid out per keystroke: after a quiet spell the
// engine's relayout goes on from what did not change, and meanwhile the old furniture moves with
// the text. A script put in, or a new page view, is laid out at once.

import type { Node as PMNode } from 'prosemirror-model';
import { Plugin, PluginKey, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { Decoration, DecorationSet, type EditorView } from 'prosemirror-view';
import type { Doc, FrontMatter } from '../fountain';
import { elementColumnIn, inchesToCh } from '../format/geometry';
import type { FormatSpec } from '../format/types';
import { layoutDoc, paginateFrontMatter, relayoutDoc, relayoutGoesOn, type DocLayout, type LayoutMeta, type LayoutPage } from '../layout';
import { at } from '../layout/chunks';
import { besideNextOf, columnOf, elementOf, firstLineInsetOf } from '../layout/queue';
import { blockLevel } from './block-decorations';
import { positionOfTextOffset } from './model-doc';
import { LOAD_META } from './history';
import { isTailChunk, loadPending, playAhead, playModel, wholePlay, type PlayBlocks } from './load-tail';
import { afterNextFrame } from './quiet-time';
import { breakWidget, firstHeaderWidget, frontSheetWidget, introWidget, lastWidget, type SheetActions } from './page-furniture';
import { playSchema } from '../editor-model/schema';
import { logged } from './work-log';

export const RELAYOUT_DEBOUNCE_MS = 120;

/**
 * How far beyond a long load's first pages its first layout reaches: about three sheets, more
 * than any sheet the first frame shows looks ahead to break where the whole play breaks it. The
 * rest of the play is laid out once that frame is drawn.
 */
export const AHEAD_CHARS = 6000;

export interface PaginationConfig {
  enabled: boolean;
  spec: FormatSpec | null;
  meta: LayoutMeta;
  frontMatter?: FrontMatter | null;
  onTitlePageClick?: (() => void) | null;
  onCharactersPageOpen?: ((paragraphId: string | null) => void) | null;
}

/** What the element bar reads. */
export interface PaginationStorage {
  total: number;
  current: number;
}

export interface PaginationState {
  config: PaginationConfig;
  deco: DecorationSet;
  pageStarts: number[];
  stale: boolean;
  total: number;
  current: number;
  /** The engine's last layout, from which the next one goes on. */
  layout: DocLayout | null;
  /** Whether `deco` holds the whole play's furniture, not only that of a long load's first part. */
  whole: boolean;
  /** Laid out only as far as a long load's first frame needs: the page count waits for the rest. */
  partial: boolean;
}

interface Delivery {
  deco: DecorationSet;
  pageStarts: number[];
  total: number;
  layout: DocLayout | null;
  whole: boolean;
}

type PaginationMeta = { config: PaginationConfig } | { delivery: Delivery };

export const paginationKey = new PluginKey<PaginationState>('pagination');

const OFF: PaginationConfig = { enabled: false, spec: null, meta: {} };

function currentPage(starts: readonly number[], pos: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! <= pos) lo = mid + 1;
    else hi = mid;
  }
  return Math.max(1, lo);
}

/** Installs a configuration, laid out in the same transaction unless it lays out as the one in place. */
export function setPagination(config: PaginationConfig): Command {
  return (state, dispatch) => {
    if (dispatch) dispatch(state.tr.setMeta(paginationKey, { config: { ...config, frontMatter: config.frontMatter ?? null } }).setMeta('addToHistory', false));
    return true;
  };
}

/**
 * Puts a play's title page and header details in with its load, so the new play is laid out once,
 * in the load's own transaction, and its first frame shows its own title page.
 */
export function withPageSetting(tr: Transaction, state: EditorState, setting: { meta: LayoutMeta; frontMatter: FrontMatter | null }): Transaction {
  const config = paginationKey.getState(state)?.config ?? OFF;
  return tr.setMeta(paginationKey, { config: { ...config, meta: setting.meta, frontMatter: setting.frontMatter } });
}

/** Field by field, so a detail the layout comes to read is compared without being named here. */
function sameMeta(a: LayoutMeta, b: LayoutMeta): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)] as (keyof LayoutMeta)[]);
  for (const k of keys) if ((a[k] ?? null) !== (b[k] ?? null)) return false;
  return true;
}

/** Whether two configurations draw the same sheets: the owner hands the same setting in again after a load. */
function laysOutAlike(a: PaginationConfig, b: PaginationConfig): boolean {
  return (
    a.enabled === b.enabled &&
    a.spec === b.spec &&
    (a.frontMatter ?? null) === (b.frontMatter ?? null) &&
    sameMeta(a.meta, b.meta) &&
    !a.onTitlePageClick === !b.onTitlePageClick &&
    !a.onCharactersPageOpen === !b.onCharactersPageOpen
  );
}

/** Whether a relayout is still due: until it lands, breaks, headers and heights are the old ones. */
export function layoutPending(state: EditorState): boolean {
  return paginationKey.getState(state)?.stale ?? false;
}

export function paginationStorage(state: EditorState): PaginationStorage {
  const s = paginationKey.getState(state);
  return { total: s?.total ?? 0, current: s?.current ?? 0 };
}

/** The blocks whose first line opens a page, by source index: they sit on the top margin. */
export function pageTopSources(pages: readonly LayoutPage[], skipPage: number): Set<number> {
  const out = new Set<number>();
  pages.forEach((page, k) => {
    if (k === skipPage) return;
    const first = page.lines[0];
    if (first && first.kind === 'text' && first.start === 0 && first.fromBase >= 0) out.add(page.base + first.fromBase);
  });
  return out;
}

/** A node decoration that says what it draws in its spec, so a later layout can tell it unchanged. */
function nodeDeco(from: number, to: number, attrs: Record<string, string>): Decoration {
  return Decoration.node(from, to, attrs, { drawn: JSON.stringify(attrs) });
}

const identity = (d: Decoration) => `${d.from}|${d.to}|${String((d.spec as { key?: string; drawn?: string }).key ?? (d.spec as { drawn?: string }).drawn)}`;

/**
 * `old` (already mapped to `doc`) made to hold `next`, keeping every decoration both have. A
 * relayout changes a few sheets of a long play; building the set anew cost a walk of every
 * block against every decoration, and a new object for each, at every quiet spell.
 */
export function reconcileDecorations(old: DecorationSet, doc: PMNode, next: Decoration[]): DecorationSet {
  const have = new Map<string, Decoration[]>();
  for (const d of old.find()) {
    const k = identity(d);
    const list = have.get(k);
    if (list) list.push(d);
    else have.set(k, [d]);
  }
  const added: Decoration[] = [];
  for (const d of next) {
    const list = have.get(identity(d));
    if (list?.length) list.pop();
    else added.push(d);
  }
  const removed = [...have.values()].flat();
  if (!removed.length && !added.length) return old;
  if (removed.length + added.length > next.length / 2) return DecorationSet.create(doc, next);
  return old.remove(removed).add(doc, added);
}

const SPEECH = new Set(['dialogue', 'parenthetical', 'lyric']);

/**
 * Dual dialogue: a cue's chain, then a dual cue's chain beside it; drawn in both views. Chains
 * are looked for up to `limit`: while a long load's rest is out, what lies beyond is not drawn.
 */
function dualDecorations(doc: PlayBlocks, positions: readonly number[], decos: Decoration[], limit = doc.content.size, pairs: [number, number][] = []): Set<number> {
  const covered = new Set<number>();
  const count = doc.childCount;
  const chainEnd = (k: number) => {
    let e = k + 1;
    while (e < count && SPEECH.has(doc.child(e).type.name)) e++;
    return e;
  };
  const isCue = (k: number, dual: boolean) => {
    if (k >= count) return false;
    const b = doc.child(k);
    return b.type === playSchema.nodes.character && !!b.attrs.dual === dual;
  };
  for (let k = 0; k < count && positions[k]! < limit; ) {
    if (!isCue(k, false)) {
      k++;
      continue;
    }
    const end = chainEnd(k);
    if (!isCue(end, true)) {
      k = end;
      continue;
    }
    const end2 = chainEnd(end);
    for (let i = k; i < end2; i++) {
      const pos = positions[i]!;
      covered.add(i);
      const lead = i === k || i === end ? ' pm-dual-lead' : '';
      decos.push(nodeDeco(pos, pos + doc.child(i).nodeSize, { class: `pm-dual ${i < end ? 'pm-dual--left' : 'pm-dual--right'}${lead}` }));
    }
    pairs.push([k, end]);
    if (end2 < count) decos.push(Decoration.widget(positions[end2]!, clearWidget, { side: -2, key: 'dual-clear', ignoreSelection: true }));
    k = end2;
  }
  return covered;
}

/**
 * The space before each pair, as the engine leaves it (the larger of the block before's space after
 * and the cue's space before; none at a sheet's top), drawn as a gap both halves stand under. Left
 * to margins, the floated left half took only the block before's and the right one both: the two
 * cues stood a line apart wherever the block before left no space after it.
 */
function dualGaps(layout: DocLayout, positions: readonly number[], doc: PlayBlocks, paginated: boolean, pageTops: Set<number>, decos: Decoration[], pairs: readonly [number, number][]): void {
  const entries = layout.queue.entries;
  for (const [k] of pairs) {
    let prev = k - 1;
    while (prev >= 0 && !at(entries, prev)) prev--;
    const before = prev >= 0 ? at(entries, prev) : null;
    const lead = at(entries, k);
    let gap = 0;
    if (before && lead && !(paginated && pageTops.has(k))) gap = Math.max(Math.round(elementOf(before).spacingAfter), Math.round(elementOf(lead).spacingBefore));
    decos.push(Decoration.widget(positions[k]!, () => dualGap(gap), { side: -1, key: `dual-gap-${gap}`, ignoreSelection: true }));
    if (prev >= 0) decos.push(nodeDeco(positions[prev]!, positions[prev]! + doc.child(prev).nodeSize, { class: 'pm-before-dual' }));
  }
}

function dualGap(rows: number): HTMLElement {
  const div = document.createElement('div');
  div.className = 'pm-dual-gap';
  div.setAttribute('contenteditable', 'false');
  div.style.height = `calc(${rows} * var(--fmt-line))`;
  return div;
}

function clearWidget(): HTMLElement {
  const div = document.createElement('div');
  div.className = 'pm-dual-clear';
  div.setAttribute('contenteditable', 'false');
  return div;
}

/** Blocks set beside the next one and short directions run into the speech after them. */
function besideDecorations(layout: DocLayout, positions: readonly number[], doc: PlayBlocks, spec: FormatSpec, paginated: boolean, pageTops: Set<number>, decos: Decoration[], dual: Set<number>, limit: number): void {
  const entries = layout.queue.entries;
  const nodeAt = (i: number) => doc.child(i);
  const deco = (i: number, attrs: Record<string, string>) => decos.push(nodeDeco(positions[i]!, positions[i]! + nodeAt(i).nodeSize, attrs));
  let prev: number | null = null;
  for (let i = 0; i < entries.length && positions[i]! < limit; i++) {
    const e = at(entries, i);
    if (!e) continue;
    if (besideNextOf(e) && !dual.has(i)) {
      let next = i + 1;
      while (next < entries.length && !at(entries, next)) next++;
      const n = next < entries.length ? at(entries, next) : null;
      const runIn = !!n && firstLineInsetOf(n) > 0 && e.block.type === 'parenthetical';
      if (runIn) {
        const col = elementColumnIn(spec, e.block.type);
        const prevEntry = prev !== null ? at(entries, prev) : null;
        const prevRight = prevEntry && besideNextOf(prevEntry) ? columnOf(prevEntry).leftIn + columnOf(prevEntry).widthIn : 0;
        const width = e.block.text.length;
        deco(i, { class: 'pm-run-in', style: `margin-left: ${inchesToCh(spec, col.leftIn - prevRight)}ch; width: ${width}ch; max-width: ${width}ch;` });
        deco(next, { class: 'pm-run-in-body' });
      } else if (n) {
        const prevEntry = prev !== null ? at(entries, prev) : null;
        let gap = 0;
        if (prevEntry && !(paginated && pageTops.has(i))) gap = Math.max(Math.round(elementOf(prevEntry).spacingAfter), Math.round(elementOf(e).spacingBefore));
        decos.push(Decoration.widget(positions[i]!, () => besideGap(gap), { side: -1, key: `beside-gap-${gap}`, ignoreSelection: true }));
        deco(i, { class: 'pm-beside' });
        if (prev !== null) deco(prev, { class: 'pm-before-beside' });
        deco(next, { class: 'pm-beside-body' });
        let clearAfter = next;
        if (besideNextOf(n)) {
          let n2 = next + 1;
          while (n2 < entries.length && !at(entries, n2)) n2++;
          if (n2 < entries.length) clearAfter = n2;
        }
        const end = positions[clearAfter]! + nodeAt(clearAfter).nodeSize;
        decos.push(Decoration.widget(end, besideClear, { side: 1, key: 'beside-clear', ignoreSelection: true }));
      }
    }
    prev = i;
  }
}

function besideGap(rows: number): HTMLElement {
  const div = document.createElement('div');
  div.className = 'pm-beside-gap';
  div.setAttribute('contenteditable', 'false');
  div.style.height = `calc(${rows} * var(--fmt-line))`;
  return div;
}

function besideClear(): HTMLElement {
  const div = document.createElement('div');
  div.className = 'pm-beside-clear';
  div.setAttribute('contenteditable', 'false');
  return div;
}

const keyOf = (...parts: unknown[]) => JSON.stringify(parts);

/** Two small records of the engine's, field by field. */
function sameFields(a: object | null | undefined, b: object | null | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  return keys.length === Object.keys(y).length && keys.every((k) => x[k] === y[k]);
}

/** Whether two pages draw the same sheet furniture: what the drawing below reads of a page, and nothing else. */
function sameSheet(a: LayoutPage, b: LayoutPage): boolean {
  if (a === b) return true;
  if (a.pageNumber !== b.pageNumber || a.base !== b.base || a.usedRows !== b.usedRows || a.fillRows !== b.fillRows) return false;
  if (!sameFields(a.header, b.header) || !sameFields(a.footer, b.footer) || !sameFields(a.breakBefore, b.breakBefore)) return false;
  if (a.intro !== b.intro && JSON.stringify(a.intro ?? null) !== JSON.stringify(b.intro ?? null)) return false;
  const [p, q] = [a.lines[0], b.lines[0]];
  if (!p || !q) return !p && !q;
  if (p.kind !== q.kind || p.start !== q.start || p.spot !== q.spot) return false;
  const body = (page: LayoutPage) => page.lines.find((l) => l.fromBase >= 0)?.spot ?? null;
  if (body(a) !== body(b)) return false;
  const contd = (page: LayoutPage) => page.lines.find((l) => l.kind === 'contd')?.xIn ?? null;
  return contd(a) === contd(b);
}

/**
 * Whether the sheets drawn before an edit still stand: the same pages breaking at the same lines,
 * and the blocks of the same kinds. Typing within a line moves no sheet, and the furniture carried
 * through the edit is then what a new build would draw; building it walked every page of the play.
 */
function sheetsStand(before: DocLayout, now: DocLayout): boolean {
  const [was, is] = [before.result.pages, now.result.pages];
  if (was.length !== is.length || before.doc.content.length !== now.doc.content.length) return false;
  for (let k = 0; k < is.length; k++) if (!sameSheet(was[k]!, is[k]!)) return false;
  // Dual dialogue is drawn from the blocks' kinds.
  const [old, cur] = [before.doc.content, now.doc.content];
  for (let i = 0; i < cur.length; i++) {
    const [a, b] = [old[i]!, cur[i]!];
    if (a !== b && (a.type !== b.type || !!a.attrs?.dual !== !!b.attrs?.dual)) return false;
  }
  return true;
}

/**
 * The engine's layout of the editor's document, and what page view draws from it. While a long
 * script's rest is still coming, `doc` is the whole play and `shown` what the editor holds: the
 * sheets are the whole play's, drawn as far as the editor goes.
 */
export function computePages(
  shown: PMNode,
  config: PaginationConfig,
  previous: DocLayout | null,
  drawn: DecorationSet | null = null,
  doc: PlayBlocks = shown,
  drawnWhole = false,
): Delivery {
  const spec = config.spec;
  const whole = doc === shown;
  if (!spec) return { deco: DecorationSet.empty, pageStarts: [0], total: 0, layout: null, whole };
  const { content, positions } = playModel(doc);
  const model: Doc = { type: 'doc', content };
  const meta: LayoutMeta = { ...config.meta, frontMatter: config.frontMatter ?? config.meta.frontMatter ?? null };
  const layout = previous ? relayoutDoc(previous, model, spec, meta) : layoutDoc(model, spec, meta);
  const pages = layout.result.pages;
  const startOf = (page: LayoutPage): number => {
    const b = page.breakBefore;
    const index = b ? page.base + b.fromBase : -1;
    if (!b || index < 0 || index >= positions.length) return 0;
    const pos = positions[index]!;
    return b.srcOffset == null ? pos : positionOfTextOffset(doc.child(index), pos, b.srcOffset);
  };
  const pageStarts = pages.map((p, k) => (k === 0 ? 0 : startOf(p)));

  // Blocks set beside each other are drawn from their words' lengths: those are always built.
  const hasBeside = Object.values(spec.elements).some((el) => el.besideNext || el.runInNext);
  if (drawn && drawnWhole && whole && previous && !hasBeside && relayoutGoesOn(previous, spec, meta) && sheetsStand(previous, layout)) {
    return { deco: drawn, pageStarts, total: pages.length, layout, whole };
  }

  const decos: Decoration[] = [];
  // Only what the editor holds is drawn: the furniture beyond it waits for the rest of a long load.
  const limit = shown.content.size;
  const pairs: [number, number][] = [];
  const dual = dualDecorations(doc, positions, decos, limit, pairs);

  const anyIntro = pages.some((p) => p.intro?.length);
  let bodyPage = -1;
  if (anyIntro) {
    bodyPage = pages.findIndex((p) => p.lines.length > 0);
    if (bodyPage < 0) bodyPage = pages.length - 1;
  }
  const tops = pageTopSources(pages, bodyPage);
  if (hasBeside) besideDecorations(layout, positions, doc, spec, config.enabled, tops, decos, dual, limit);
  dualGaps(layout, positions, doc, config.enabled, tops, decos, pairs);

  if (config.enabled) {
    const ch = (inches: number) => Number(inchesToCh(spec, inches).toFixed(4));
    const actions: SheetActions = { onTitlePageClick: config.onTitlePageClick, onCharactersPageOpen: config.onCharactersPageOpen };
    const maxRows = layout.result.maxRows;
    paginateFrontMatter(meta.frontMatter, spec).forEach((sheet, i) => {
      const sheetLines = sheet.lines.map((line) => ({ line, leftCh: ch(line.xIn) }));
      decos.push(
        Decoration.widget(0, () => frontSheetWidget(sheet.kind, sheetLines, maxRows, actions, { footer: null, header: null }), {
          side: -100 + i,
          key: keyOf('front', i, sheet, !!actions.onTitlePageClick, !!actions.onCharactersPageOpen),
          ignoreSelection: true,
          stopEvent: () => true,
        }),
      );
    });
    const first = pages[0];
    if (first?.header) {
      const header = first.header;
      decos.push(Decoration.widget(0, () => firstHeaderWidget(header), { side: -20, key: keyOf('first', header), ignoreSelection: true }));
    }
    if (bodyPage >= 0) {
      const sheets = pages.slice(0, bodyPage + 1).map((p, k) => {
        const body = p.lines[0];
        const rows = k === bodyPage ? (body ? body.row : p.usedRows) : p.usedRows;
        const next = pages[k + 1];
        return {
          lines: (p.intro ?? []).map((line) => ({ line, leftCh: ch(line.xIn) })),
          rows,
          turn: k < bodyPage ? { footer: p.footer, header: next?.header ?? null } : null,
        };
      });
      decos.push(Decoration.widget(0, () => introWidget(sheets), { side: -10, key: keyOf('intro', sheets), ignoreSelection: true }));
      const body = pages[bodyPage]?.lines.find((l) => l.fromBase >= 0);
      const i = body ? pages[bodyPage]!.base + body.fromBase : -1;
      if (body) decos.push(nodeDeco(positions[i]!, positions[i]! + doc.child(i).nodeSize, { class: 'pm-after-intro' }));
    }
    for (const i of tops) {
      if (i < positions.length && positions[i]! < limit) decos.push(nodeDeco(positions[i]!, positions[i]! + doc.child(i).nodeSize, { class: 'pm-page-top' }));
    }
    for (let k = Math.max(1, bodyPage + 1); k < pages.length; k++) {
      const page = pages[k]!;
      const before = pages[k - 1]!;
      const pos = pageStarts[k]!;
      if (pos > limit) break;
      const b = page.breakBefore;
      const inside = !!b && b.srcOffset != null && b.fromBase >= 0;
      // Inside a block its own space after is not drawn at the cut, so the sheet's rest is that much taller.
      const type = inside ? doc.child(page.base + b.fromBase).type.name : null;
      const extra = type ? Math.max(0, Math.round(spec.elements[type as keyof FormatSpec['elements']]?.spacingAfter ?? 0)) : 0;
      const contdLine = page.lines.find((l) => l.kind === 'contd');
      const contd = b?.contd ?? null;
      const shift = contd && contdLine && type ? ch(contdLine.xIn - elementColumnIn(spec, type as keyof FormatSpec['elements']).leftIn) : 0;
      const furniture = { fillRows: before.fillRows + extra, footer: before.footer, header: page.header, contd, contdShiftCh: shift };
      decos.push(
        Decoration.widget(pos, () => breakWidget(furniture), {
          side: -1,
          // What it draws, not where: a letter typed above moves every later break, and a key that
          // held the place made the editor draw each of those sheets anew at every relayout.
          key: keyOf('break', furniture),
          ignoreSelection: true,
        }),
      );
    }
    const last = pages[pages.length - 1];
    if (last) {
      const furniture = { fill: last.fillRows, footer: last.footer };
      decos.push(Decoration.widget(doc.content.size, () => lastWidget(furniture.fill, furniture.footer), { side: 1, key: keyOf('last', furniture), ignoreSelection: true }));
    }
  }
  const drawable = doc === shown ? decos : decos.filter((d) => d.to <= shown.content.size);
  return { deco: drawn ? reconcileDecorations(drawn, shown, drawable) : DecorationSet.create(shown, drawable), pageStarts, total: pages.length, layout, whole };
}

/**
 * Whether a transaction is one a load's own dispatch appended (its automatic capitals) that kept
 * every length: a grid of one-cell letters breaks the same, so the load's sheets still stand and
 * no second layout of the whole play is due.
 */
function afterLoadInPlace(tr: Transaction): boolean {
  const root = tr.getMeta('appendedTransaction') as Transaction | undefined;
  if (!root?.getMeta(LOAD_META)) return false;
  let kept = true;
  for (const map of tr.mapping.maps) map.forEach((oldStart, oldEnd, newStart, newEnd) => (kept &&= oldEnd - oldStart === newEnd - newStart));
  return kept;
}

/**
 * The sheets of a script just put in. A long play's first frame shows its first pages only: they
 * are laid out with a few sheets beyond, and the whole play once that frame is drawn.
 */
function loadPages(shown: PMNode, config: PaginationConfig, state: EditorState): Delivery & { stale: boolean; partial: boolean } {
  const ahead = playAhead(state, AHEAD_CHARS);
  const delivery = computePages(shown, config, null, null, ahead ?? wholePlay(state));
  return ahead ? { ...delivery, total: 0, stale: true, partial: true } : { ...delivery, stale: false, partial: false };
}

function apply(tr: Transaction, prev: PaginationState, state: EditorState): PaginationState {
  const meta = tr.getMeta(paginationKey) as PaginationMeta | undefined;
  let next = prev;
  // A script put in or a page view set anew is laid out in the same transaction, so the editor
  // draws its words and their sheets in one go: no frame of bare words, no second build.
  if (meta && 'config' in meta) {
    const load = !!tr.getMeta(LOAD_META);
    // The sheets drawn keep their actions, which call through to the owner's latest ones.
    // A load's first frame laid out as far as it shows is no stale layout: the rest follows that frame.
    if (!load && !tr.docChanged && (!prev.stale || prev.partial) && prev.layout && laysOutAlike(prev.config, meta.config)) next = { ...prev, config: meta.config };
    else if (load) next = { ...prev, config: meta.config, ...loadPages(tr.doc, meta.config, state) };
    else {
      const previous = prev.layout && meta.config.spec === prev.layout.spec ? prev.layout : null;
      next = { ...prev, config: meta.config, ...computePages(tr.doc, meta.config, previous, null, wholePlay(state)), stale: false, partial: false };
    }
  } else if (meta && 'delivery' in meta) next = { ...prev, ...meta.delivery, stale: false, partial: false };
  else if (tr.docChanged && tr.getMeta(LOAD_META)) next = { ...prev, ...loadPages(tr.doc, prev.config, state) };
  else if (tr.docChanged) {
    // The sheets are the whole play's already: the rest's own are drawn once its last chunk is in.
    const tail = isTailChunk(tr);
    next = {
      ...prev,
      deco: prev.deco.map(tr.mapping, tr.doc),
      // A load's rest going in moves no page of the whole play.
      pageStarts: tail ? prev.pageStarts : prev.pageStarts.map((p, k) => (k === 0 ? 0 : tr.mapping.map(p, -1))),
      stale: prev.stale || (tail ? !loadPending(state) : !afterLoadInPlace(tr)),
    };
  }
  const current = currentPage(next.pageStarts, state.selection.from);
  if (next.partial) return next === prev && prev.current === 0 ? prev : { ...next, current: 0 };
  return current === next.current && next === prev ? prev : { ...next, current: next.total ? current : 0 };
}

class RelayoutView {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private drawTimer: ReturnType<typeof setTimeout> | undefined;
  private rest: (() => void) | null = null;
  private gone = false;

  constructor(private readonly view: EditorView) {
    this.update();
  }

  update(): void {
    const s = paginationKey.getState(this.view.state);
    // A load laid out as far as its first frame: the rest of the play right after that frame,
    // with no quiet time to wait for, as the load's own layout was.
    if (s?.partial) this.rest ??= afterNextFrame(() => {
      this.rest = null;
      this.relayout();
    });
    else if (s?.stale) this.schedule();
  }

  private schedule(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.relayout(false), RELAYOUT_DEBOUNCE_MS);
  }

  /**
   * Lays out if a layout is due. After the quiet time the sheets are worked out in one task and
   * drawn in the next, so a key that comes between is served first; its edit makes the sheets
   * worked out stale, and the quiet time starts again. `now` does both at once.
   */
  relayout(now = true): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    if (this.gone || this.view.isDestroyed) return;
    const state = this.view.state;
    const s = paginationKey.getState(state);
    if (!s?.stale) return;
    const previous = s.layout && s.config.spec === s.layout.spec ? s.layout : null;
    // The drawn decorations were mapped through every edit since: only what changed is swapped.
    const delivery = logged('relayout', () => computePages(state.doc, s.config, previous, s.deco, wholePlay(state), s.whole));
    const draw = () => {
      this.drawTimer = undefined;
      if (this.gone || this.view.isDestroyed) return;
      const current = paginationKey.getState(this.view.state);
      // An edit meanwhile has started the quiet time again; what was worked out is for the old words.
      if (this.view.state.doc !== state.doc || current?.config !== s.config || current.deco !== s.deco) return;
      logged('relayout-draw', () => this.view.dispatch(this.view.state.tr.setMeta(paginationKey, { delivery }).setMeta('addToHistory', false)));
    };
    clearTimeout(this.drawTimer);
    this.drawTimer = undefined;
    if (now) draw();
    else this.drawTimer = setTimeout(draw, 0);
  }

  destroy(): void {
    this.gone = true;
    this.rest?.();
    clearTimeout(this.timer);
    clearTimeout(this.drawTimer);
  }
}

const relayoutViews = new WeakMap<EditorView, RelayoutView>();

/** Runs a due relayout at once instead of after the quiet time. */
export function relayoutNow(view: EditorView): void {
  relayoutViews.get(view)?.relayout();
}

export function pagination(): Plugin<PaginationState> {
  return new Plugin<PaginationState>({
    key: paginationKey,
    state: {
      init: () => ({ config: OFF, deco: DecorationSet.empty, pageStarts: [0], stale: false, total: 0, current: 0, layout: null, whole: false, partial: false }),
      apply: (tr, prev, _old, state) => apply(tr, prev, state),
    },
    props: {
      decorations: (state) => {
        const deco = paginationKey.getState(state)?.deco;
        return deco && blockLevel(deco);
      },
    },
    view: (view) => {
      const v = new RelayoutView(view);
      relayoutViews.set(view, v);
      return v;
    },
  });
}
