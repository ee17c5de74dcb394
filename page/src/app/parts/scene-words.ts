// The words the board, the outline and the rail say about a scene: derived from the card and the
// page map, never stored.
import type { ActPages, ScenePageMap, ScenePages } from '../../layout';
import type { SceneCard } from '../../workspace/scene-cards';

export const ordinalOf = (card: SceneCard): number => card.anchor.ordinal;

/** The heading, or "Scene <n>" for a scene without one. */
export function headingOf(card: SceneCard): string {
  return card.heading.trim() !== '' ? card.heading : `Scene ${ordinalOf(card) + 1}`;
}

/** What labels name a scene by: "<act> · <heading>" inside an act. */
export function sceneName(card: SceneCard): string {
  return card.act ? `${card.act} \u00b7 ${headingOf(card)}` : headingOf(card);
}

export { pageCountLabel as pagesLength, pageRangeLabel as pageRange } from '../../layout';

/** The rail's short form: "7" or "7–10". */
export function pageSpan(p: Pick<ScenePages, 'firstPage' | 'lastPage'>): string {
  return p.firstPage === p.lastPage ? `${p.firstPage}` : `${p.firstPage}\u2013${p.lastPage}`;
}

export function scenePagesOf(map: ScenePageMap | null | undefined, ordinal: number): ScenePages | null {
  return map?.scenes.find((s) => s.ordinal === ordinal) ?? null;
}

export interface Lane {
  act: string | null;
  cards: SceneCard[];
  /** Which of the act's appearances this run is, for keys: an act may come back later. */
  key: string;
}

/** The cards in ordinal order, cut into runs of one act; cards before the first act make a run without a name. */
export function lanesOf(cards: readonly SceneCard[]): Lane[] {
  const sorted = [...cards].sort((a, b) => ordinalOf(a) - ordinalOf(b));
  const lanes: Lane[] = [];
  for (const card of sorted) {
    const act = card.act ?? null;
    const last = lanes[lanes.length - 1];
    if (last && last.act === act) last.cards.push(card);
    else lanes.push({ act, cards: [card], key: `${lanes.length}:${act ?? ''}` });
  }
  return lanes;
}

/** The page extent of the act run, when known. */
export function actPagesOf(map: ScenePageMap | null | undefined, lane: Lane): ActPages | null {
  const first = lane.cards[0];
  if (!map || lane.act === null || !first) return null;
  return map.acts.find((a) => a.act === lane.act && a.scenes[0] === ordinalOf(first)) ?? null;
}
