// What the inspector's two tabs say, worked out from the record: a scene's number and meta
// line, who speaks in it, and which front-matter fields a sheet offers.
import type { ScenePageMap } from '../../layout';
import { pageCountLabel, pageRangeLabel } from '../../layout/scene-pages';
import { schemaFor, type FieldSpec } from '../../materials';
import { cueName, textContent, type Doc } from '../../fountain';
import type { SceneAppearance } from '../../workspace/cast';
import type { SceneCard } from '../../workspace/scene-cards';

export const count = (n: number, one: string, many: string): string => `${n} ${n === 1 ? one : many}`;

/** "<act> · Scene <n>": counted within the act's scenes of the page map, else by ordinal. */
export function sceneLabel(card: SceneCard, pages: ScenePageMap | null | undefined): string {
  const ordinal = card.anchor.ordinal;
  const act = pages?.acts.find((a) => a.scenes.includes(ordinal));
  const n = act ? act.scenes.indexOf(ordinal) + 1 : ordinal + 1;
  return card.act ? `${card.act} \u00b7 Scene ${n}` : `Scene ${n}`;
}

export interface Speaker {
  name: string;
  lines: number;
  /** Their speeches in the scene: a cue with words under it, however many verses or lines it runs to. */
  speeches?: number;
}

/** The blocks of one scene's speeches: each cue as it opens, then what is spoken under it. */
function walkSpeeches(doc: Doc, ordinal: number, onCue: (name: string) => void, onSpoken: (name: string, text: string) => void): void {
  const boundary = doc.content.some((b) => b.type === 'scene') ? 'scene' : 'sceneHeading';
  let scene = -1;
  let speaker: string | null = null;
  for (const b of doc.content) {
    if (b.type === boundary) {
      scene++;
      speaker = null;
      if (scene > ordinal) break;
      continue;
    }
    if (Math.max(0, scene) !== ordinal) continue;
    if (b.type === 'character') {
      const name = cueName(textContent(b.content));
      speaker = name === '' ? null : name;
      if (speaker !== null) onCue(speaker);
    } else if ((b.type === 'dialogue' || b.type === 'lyric') && speaker !== null) onSpoken(speaker, textContent(b.content));
    else if (b.type !== 'parenthetical') speaker = null;
  }
}

/** Lines spoken in one scene, by upper-case cue; counted as the cast's weights count them. */
export function linesInScene(doc: Doc | null | undefined, ordinal: number): Map<string, number> {
  const out = new Map<string, number>();
  if (!doc) return out;
  walkSpeeches(
    doc,
    ordinal,
    (name) => void (out.has(name) || out.set(name, 0)),
    (name, text) => void out.set(name, out.get(name)! + text.split('\n').filter((l) => l.trim() !== '').length),
  );
  return out;
}

/** Speeches made in one scene, by upper-case cue: each cue with words under it is one, its song's verses included. */
export function speechesInScene(doc: Doc | null | undefined, ordinal: number): Map<string, number> {
  const out = new Map<string, number>();
  if (!doc) return out;
  let counted = false;
  walkSpeeches(
    doc,
    ordinal,
    () => void (counted = false),
    (name, text) => {
      if (counted || text.trim() === '') return;
      out.set(name, (out.get(name) ?? 0) + 1);
      counted = true;
    },
  );
  return out;
}

/** Everyone whose appearances include the scene, with their lines and speeches in it, most lines first. */
export function speakersIn(
  ordinal: number,
  appearances: ReadonlyMap<string, readonly SceneAppearance[]>,
  lines: ReadonlyMap<string, number>,
  speeches: ReadonlyMap<string, number> = new Map(),
): Speaker[] {
  const out: Speaker[] = [];
  for (const [name, scenes] of appearances) {
    if (scenes.some((s) => s.ordinal === ordinal)) out.push({ name, lines: lines.get(name) ?? 0, speeches: speeches.get(name) ?? 0 });
  }
  return out.sort((a, b) => b.lines - a.lines || a.name.localeCompare(b.name));
}

/** "Pages 3–5 · 3 pages · 12 speeches"; the page part only when the map has the scene. */
export function sceneMeta(ordinal: number, pages: ScenePageMap | null | undefined, speakers: readonly Speaker[]): string {
  const at = pages?.scenes.find((s) => s.ordinal === ordinal);
  const speeches = speakers.reduce((n, s) => n + (s.speeches ?? 0), 0);
  const head = at ? `${pageRangeLabel(at)} \u00b7 ${pageCountLabel(at.pages)} \u00b7 ` : '';
  return `${head}${count(speeches, 'speech', 'speeches')}`;
}

const TAGS_ALONE: FieldSpec = { key: 'tags', hint: 'Labels you choose for this document.' };
const OWNED = new Set(['id', 'type', 'created']);

/** The fields a sheet's tab offers: the kind's own, or tags alone for a kind without a schema. */
export function offeredFields(type: string): FieldSpec[] {
  const schema = schemaFor(type);
  const fields = schema ? schema.frontMatter : [TAGS_ALONE];
  return fields.filter((f) => !OWNED.has(f.key));
}
