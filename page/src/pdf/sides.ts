// Two derivations of what an export holds, neither of which touches the play:
// one actor's sides, and the copy that carries no writer's name.
import { cueName, cueNamePart, textContent, type BlockNode, type BlockType, type Doc, type FrontMatter } from '../fountain/document';
import type { LayoutMeta } from '../layout/paginate';
import { upperSameLength } from '../layout/prepare';
import type { PlannedSheet } from './plan';

export const SIDES_CUE_WORDS = 8;

const CHAIN: ReadonlySet<BlockType> = new Set(['dialogue', 'parenthetical', 'lyric']);
const SPEECH: ReadonlySet<BlockType> = new Set(['dialogue', 'lyric']);

const plain = (b: BlockNode) => textContent(b.content);
const textBlock = (type: BlockType, text: string): BlockNode => ({ type, content: [{ type: 'text', text }] });

export function cueTail(speechText: string, cueWords = SIDES_CUE_WORDS): string | null {
  const lines = speechText
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '');
  if (lines.length === 0) return null;
  const words = lines[lines.length - 1]!.split(/\s+/);
  const kept = words.slice(-cueWords).join(' ');
  return words.length > cueWords || lines.length > 1 ? `\u2026 ${kept}` : kept;
}

export function sidesDoc(doc: Doc, character: string): Doc {
  const target = character.trim().toUpperCase();
  const blocks = doc.content;
  const manyActs = blocks.filter((b) => b.type === 'act').length > 1;
  // Printed with the capitals a cue prints with (ß stays ß); compared by the cast's key.
  const out: BlockNode[] = [textBlock('centered', `${upperSameLength(character.trim())} \u2014 SIDES`)];
  let act = '';
  let pending: BlockNode[] = [];
  let last: { speaker: string; printed: string; text: string } | null = null;
  for (let i = 0; i < blocks.length; ) {
    const b = blocks[i]!;
    if (b.type === 'act') {
      act = upperSameLength(plain(b).trim());
      pending = [];
      last = null;
      i++;
      continue;
    }
    if (b.type === 'scene' || b.type === 'sceneHeading') {
      if (b.type === 'sceneHeading' && pending.length > 0 && pending[pending.length - 1]!.type === 'scene') pending.push(b);
      else pending = [b];
      last = null;
      i++;
      continue;
    }
    if (b.type !== 'character') {
      i++;
      continue;
    }
    let end = i + 1;
    while (end < blocks.length && CHAIN.has(blocks[end]!.type)) end++;
    const chain = blocks.slice(i, end);
    const speaker = cueName(plain(b));
    if (speaker === target) {
      pending.forEach((p, k) => {
        if (k === 0 && manyActs && act !== '') out.push({ ...p, content: [{ type: 'text', text: `${act} \u00b7 ${plain(p)}` }] });
        else out.push(p);
      });
      pending = [];
      const tail = last && last.speaker !== target ? cueTail(last.text) : null;
      if (last && tail !== null) {
        out.push(textBlock('character', last.printed));
        out.push({ type: 'dialogue', content: [{ type: 'text', text: tail, marks: [{ type: 'em' }] }] });
      }
      for (const c of chain) {
        if (c.type === 'character' && c.attrs?.dual) {
          const { dual: _dual, ...rest } = c.attrs;
          const copy: BlockNode = { ...c };
          if (Object.keys(rest).length > 0) copy.attrs = rest;
          else delete copy.attrs;
          out.push(copy);
        } else out.push(c);
      }
    }
    if (speaker !== '') {
      let spoken: string | null = null;
      for (const c of chain) {
        if (!SPEECH.has(c.type)) continue;
        const t = plain(c).trim();
        if (t !== '') spoken = t;
      }
      if (spoken !== null) last = { speaker, printed: upperSameLength(cueNamePart(plain(b))), text: spoken };
    }
    i = end;
  }
  return { type: 'doc', content: out };
}

const blank = (s: string | undefined | null) => !s || s.trim() === '';

export function anonymousFrontMatter(frontMatter: FrontMatter | null | undefined, fallbackTitle: string): FrontMatter | null {
  if (!frontMatter) return null;
  const { authors: _a, credit: _c, contact: _k, titlePage, _extra: _e, ...rest } = frontMatter;
  const out: FrontMatter = { ...rest };
  let title = frontMatter.title;
  if (blank(title) && !blank(titlePage)) title = fallbackTitle;
  if (title == null || title === '') delete out.title;
  else out.title = title;
  return out;
}

export function anonymousMeta(meta: LayoutMeta, fallbackTitle: string): LayoutMeta {
  const title = meta.title && meta.title !== '' ? meta.title : fallbackTitle;
  return { ...meta, author: '', frontMatter: anonymousFrontMatter(meta.frontMatter, title) };
}

const normal = (s: string) => s.toLowerCase().replace(/\s+/g, ' ').trim();

export function identityOf(frontMatter: FrontMatter | null | undefined): string[] {
  if (!frontMatter) return [];
  const out: string[] = [];
  for (const s of [...(frontMatter.authors ?? []), ...(frontMatter.contact ?? [])]) {
    const n = normal(s);
    if (n.length >= 3 && !out.includes(n)) out.push(n);
  }
  return out;
}

function sheetText(sheet: PlannedSheet): string {
  const parts: string[] = [];
  if (sheet.kind === 'front') for (const l of sheet.front.lines) parts.push(l.text);
  else {
    const p = sheet.page;
    for (const hf of [p.header, p.footer]) if (hf) parts.push(hf.left ?? '', hf.center ?? '', hf.right ?? '');
    for (const l of p.intro ?? []) parts.push(l.text);
    for (const l of p.lines) parts.push(l.text);
  }
  return normal(parts.filter((t) => t !== '').join(' '));
}

export function sheetsNaming(sheets: readonly PlannedSheet[], identity: readonly string[]): string[] {
  if (identity.length === 0) return [];
  return sheets.filter((s) => {
    const text = sheetText(s);
    return identity.some((id) => text.includes(id));
  }).map((s) => s.label);
}

export function sheetList(labels: readonly string[]): string {
  const words = labels.map((l) => (l.startsWith('Page ') ? l.toLowerCase() : `the ${l.toLowerCase()}`));
  if (words.length === 0) return '';
  if (words.length === 1) return words[0]!;
  if (words.length <= 3) return `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`;
  return `${words.slice(0, 3).join(', ')} and ${words.length - 3} more`;
}
