// Each scene's card: the colour, status, label and board note Fountain cannot hold, bound to
// the scenes of a freshly read script by anchor id, then heading, then place. A record no scene
// binds to any more is kept as an orphan, never deleted.
import { extractScenes, headingHash, type Doc } from '../fountain';
import { ulid } from '../storage/ulid';
import { stringifyCanonical } from './canonical-json';
import { SCRIPT_DATA_TMPL, defaultCard, type CardColor, type SceneRecord, type ScriptData } from './play-file';

export interface SceneCard extends SceneRecord {
  act?: string;
  heading: string;
  synopsis?: string;
}

export interface ReconcileInput {
  doc: Doc;
  prior: ScriptData | null;
}

export interface ReconcileResult {
  data: ScriptData;
  cards: SceneCard[];
  changed: boolean;
  newCards: number;
  orphaned: number;
}

export const CARD_COLOR_NAMES: readonly { id: CardColor; name: string; light: string | null; dark: string | null }[] = [
  { id: 'cream', name: 'No Color', light: null, dark: null },
  { id: 'oxide', name: 'Setup', light: '#9c4a2f', dark: '#c46a4a' },
  { id: 'ink', name: 'Turns', light: '#1f2933', dark: '#ede7da' },
  { id: 'sea', name: 'Interior', light: '#3a6b7e', dark: '#6da3b8' },
  { id: 'moss', name: 'Subplot', light: '#5a6b3b', dark: '#8fa361' },
  { id: 'amber', name: 'Revise', light: '#c08a2e', dark: '#d9a54a' },
  { id: 'ash', name: 'Parked', light: '#625a52', dark: '#a39c92' },
];

export function colorName(id: unknown): string {
  return CARD_COLOR_NAMES.find((c) => c.id === id)?.name ?? 'No Color';
}

export interface ColorChoice {
  value: CardColor;
  label: string;
  swatch: string | null;
}

export function colorOptions(): ColorChoice[] {
  return CARD_COLOR_NAMES.map((c) => ({ value: c.id, label: c.name, swatch: c.light }));
}

export function toRecord(card: SceneCard): SceneRecord {
  const { act: _a, heading: _h, synopsis: _s, ...record } = card;
  return record as SceneRecord;
}

export function sameScriptData(a: ScriptData | null, b: ScriptData | null): boolean {
  return stringifyCanonical(a ?? { scenes: [], orphans: [] }, SCRIPT_DATA_TMPL) === stringifyCanonical(b ?? { scenes: [], orphans: [] }, SCRIPT_DATA_TMPL);
}

function withDerived(base: SceneRecord, act: string | undefined, heading: string, synopsis: string | undefined): SceneCard {
  const card: SceneCard = { ...base, heading };
  delete card.act;
  delete card.synopsis;
  if (act) card.act = act;
  if (synopsis) card.synopsis = synopsis;
  return card;
}

export function reconcileCards(input: ReconcileInput, mintId: () => string = () => ulid()): ReconcileResult {
  const prior: ScriptData = input.prior ?? { scenes: [], orphans: [] };
  const records = prior.scenes;
  const byEmbedded = new Map<string, number>();
  const byHash = new Map<string, number[]>();
  const byOrdinal = new Map<number, number>();
  records.forEach((r, i) => {
    if (!r.anchor) return;
    if (r.anchor.embeddedId) byEmbedded.set(r.anchor.embeddedId, i);
    byHash.set(r.anchor.headingHash, [...(byHash.get(r.anchor.headingHash) ?? []), i]);
    if (!byOrdinal.has(r.anchor.ordinal)) byOrdinal.set(r.anchor.ordinal, i);
  });
  const bound = new Set<number>();
  const cards: SceneCard[] = [];
  let newCards = 0;
  for (const scene of extractScenes(input.doc)) {
    const h = headingHash(scene.act, scene.heading);
    const embedded = scene.embeddedId ?? null;
    let pick: number | undefined;
    const e = embedded ? byEmbedded.get(embedded) : undefined;
    if (e !== undefined && !bound.has(e)) pick = e;
    if (pick === undefined) {
      let best: number | undefined;
      for (const i of byHash.get(h) ?? []) {
        if (bound.has(i)) continue;
        const d = Math.abs(records[i]!.anchor.ordinal - scene.ordinal);
        if (best === undefined || d < Math.abs(records[best]!.anchor.ordinal - scene.ordinal)) best = i;
      }
      pick = best;
    }
    if (pick === undefined) {
      const o = byOrdinal.get(scene.ordinal);
      if (o !== undefined && !bound.has(o)) pick = o;
    }
    const anchor = { ordinal: scene.ordinal, headingHash: h, embeddedId: embedded };
    let record: SceneRecord;
    if (pick !== undefined) {
      bound.add(pick);
      const old = records[pick]!;
      record = { ...old, anchor, card: { ...old.card } };
    } else {
      newCards++;
      record = { id: mintId(), anchor, card: defaultCard() };
    }
    cards.push(withDerived(record, scene.act, scene.heading, scene.synopsis));
  }
  const newOrphans = records.filter((_, i) => !bound.has(i));
  const data: ScriptData = { ...prior, scenes: cards.map(toRecord), orphans: [...prior.orphans, ...newOrphans] };
  return { data, cards, changed: !sameScriptData(input.prior, data), newCards, orphaned: newOrphans.length };
}

/** The cards after the program itself moved a scene in the document. */
export function reorderSceneCards(cards: readonly SceneCard[], from: number, to: number, newDoc: Doc): SceneCard[] {
  const n = cards.length;
  if (from < 0 || to < 0 || from >= n || to >= n) return cards as SceneCard[];
  // The same place can still be a move: to the end of the act before, or the start of the next.
  const moved = [...cards];
  const [card] = moved.splice(from, 1);
  moved.splice(to, 0, card!);
  const scenes = extractScenes(newDoc);
  if (scenes.length !== n) return cards as SceneCard[];
  return moved.map((c, k) => {
    const s = scenes[k]!;
    const anchor = { ordinal: k, headingHash: headingHash(s.act, s.heading), embeddedId: s.embeddedId ?? c.anchor.embeddedId ?? null };
    return withDerived({ ...toRecord(c), anchor }, s.act, s.heading, s.synopsis);
  });
}
