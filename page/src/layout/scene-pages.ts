// Where each scene sits in the paginated script: derived from the same
// engine as every other surface, never stored.
import { textContent, type Doc } from '../fountain/document';
import type { FormatSpec } from '../format/types';
import { paginateDoc, sourceIndexOf, type LayoutMeta, type LayoutResult } from './paginate';

export interface ScenePages {
  ordinal: number;
  act: string | null;
  firstPage: number;
  lastPage: number;
  pages: number;
}

export interface ActPages {
  act: string;
  firstPage: number;
  lastPage: number;
  pages: number;
  scenes: number[];
}

export interface ScenePageMap {
  scenes: ScenePages[];
  acts: ActPages[];
  totalPages: number;
}

export function scenePageMap(doc: Doc | null | undefined, spec: FormatSpec, meta: LayoutMeta = {}): ScenePageMap {
  if (!doc || doc.content.length === 0) return { scenes: [], acts: [], totalPages: 0 };
  return scenePagesIn(doc, paginateDoc(doc, spec, meta));
}

/** The same, from a layout of `doc` the caller already holds. */
export function scenePagesIn(doc: Doc, layout: LayoutResult): ScenePageMap {
  if (doc.content.length === 0) return { scenes: [], acts: [], totalPages: 0 };
  const boundary = doc.content.some((b) => b.type === 'scene') ? 'scene' : 'sceneHeading';
  const starts: { index: number; act: string | null }[] = [];
  let act: string | null = null;
  doc.content.forEach((b, index) => {
    if (b.type === 'act') act = textContent(b.content);
    else if (b.type === boundary) starts.push({ index, act });
  });
  const totalPages = layout.pages.length;
  if (starts.length === 0) return { scenes: [], acts: [], totalPages };

  const first = new Map<number, number>();
  const last = new Map<number, number>();
  for (const page of layout.pages) {
    for (const line of page.lines) {
      const index = sourceIndexOf(page, line);
      if (index < 0) continue;
      if (!first.has(index)) first.set(index, page.pageNumber);
      last.set(index, page.pageNumber);
    }
  }
  // A scene none of whose blocks prints takes one page: that of the last
  // printed block before it, else the first page.
  let lastSeen = 1;
  let cursor = 0;
  const pageBefore = (index: number) => {
    for (; cursor < index; cursor++) {
      const l = last.get(cursor);
      if (l !== undefined) lastSeen = l;
    }
    return lastSeen;
  };
  const scenes: ScenePages[] = starts.map((s, ordinal) => {
    const end = starts[ordinal + 1]?.index ?? doc.content.length;
    let lo = Infinity;
    let hi = -Infinity;
    for (let k = s.index; k < end; k++) {
      // The next act's heading opens that act, not the last page of this scene.
      if (doc.content[k]!.type === 'act') continue;
      const f = first.get(k);
      if (f === undefined) continue;
      lo = Math.min(lo, f);
      hi = Math.max(hi, last.get(k)!);
    }
    if (lo === Infinity) lo = hi = pageBefore(s.index);
    return { ordinal, act: s.act, firstPage: lo, lastPage: hi, pages: hi - lo + 1 };
  });
  const acts: ActPages[] = [];
  for (const sc of scenes) {
    if (sc.act == null) continue;
    const prev = acts[acts.length - 1];
    if (prev && prev.act === sc.act) {
      prev.firstPage = Math.min(prev.firstPage, sc.firstPage);
      prev.lastPage = Math.max(prev.lastPage, sc.lastPage);
      prev.pages = prev.lastPage - prev.firstPage + 1;
      prev.scenes.push(sc.ordinal);
    } else {
      acts.push({ act: sc.act, firstPage: sc.firstPage, lastPage: sc.lastPage, pages: sc.pages, scenes: [sc.ordinal] });
    }
  }
  return { scenes, acts, totalPages };
}

export function pageRangeLabel(scene: { firstPage: number; lastPage: number }): string {
  return scene.firstPage === scene.lastPage ? `Page ${scene.firstPage}` : `Pages ${scene.firstPage}–${scene.lastPage}`;
}

export function pageCountLabel(pages: number): string {
  return pages === 1 ? '1 page' : `${pages} pages`;
}
