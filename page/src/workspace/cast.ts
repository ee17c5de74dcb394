// Who speaks, how much and where, read from the script each time; and the character sheets'
// Appearances section kept in step with it. Speaking is what the document records, so it is
// what is counted: a character is in a scene when a cue of theirs stands in it.
import { cueName, textContent, type BlockNode, type Doc } from '../fountain';
import { hasManagedSection, renderAppearances, split, writeManagedSection } from '../materials';
import { pathKey } from '../storage/path-key';
import { flatten, titleOf, type BinderItem } from './binder-tree';
import type { SceneCard } from './scene-cards';
import type { VaultPort } from './vault-port';

export interface CharacterWeight {
  name: string;
  cues: number;
  lines: number;
  scenes: number;
  first: number;
}

export interface SceneAppearance {
  ordinal: number;
  label: string;
}

export interface PresenceScene {
  ordinal: number;
  label: string;
  act: string | null;
  onStage: number;
}

export interface PresenceRow {
  name: string;
  scenes: Set<number>;
  first: number;
  last: number;
  longestGap: number;
  count: number;
}

export interface PresenceGridData {
  scenes: PresenceScene[];
  rows: PresenceRow[];
  fullestScene: number;
}

export interface AppearanceSyncResult {
  written: string[];
  skipped: number;
}

export const NOTABLE_GAP = 2;
export const CHARACTER_HOME = 'Characters';
const APPEARANCES = 'Appearances';

const norm = (name: string): string => name.trim().toUpperCase();

function boundaryOf(doc: Doc): 'scene' | 'sceneHeading' {
  return doc.content.some((b) => b.type === 'scene') ? 'scene' : 'sceneHeading';
}

const cueOf = (b: BlockNode): string => cueName(textContent(b.content));

function nonBlankLines(b: BlockNode): number {
  const text = textContent(b.content);
  if (text.trim() === '') return 0;
  return text.split('\n').filter((l) => l.trim() !== '').length;
}

export function computeWeights(doc: Doc | null | undefined): Map<string, CharacterWeight> {
  const out = new Map<string, CharacterWeight>();
  if (!doc) return out;
  const boundary = boundaryOf(doc);
  let scene = -1;
  let speaker: string | null = null;
  const seen = new Set<string>();
  for (const b of doc.content) {
    if (b.type === boundary) {
      scene++;
      speaker = null;
      continue;
    }
    if (b.type === 'character') {
      const name = cueOf(b);
      speaker = name === '' ? null : name;
      if (speaker === null) continue;
      const at = Math.max(0, scene);
      let w = out.get(speaker);
      if (!w) out.set(speaker, (w = { name: speaker, cues: 0, lines: 0, scenes: 0, first: at }));
      w.cues++;
      const k = `${speaker}\n${at}`;
      if (!seen.has(k)) {
        seen.add(k);
        w.scenes++;
      }
      continue;
    }
    if ((b.type === 'dialogue' || b.type === 'lyric') && speaker !== null) {
      out.get(speaker)!.lines += nonBlankLines(b);
      continue;
    }
    if (b.type === 'parenthetical') continue;
    speaker = null;
  }
  return out;
}

const collator = new Intl.Collator();

export function compareByWeight(a: string, b: string, weights: ReadonlyMap<string, CharacterWeight>): number {
  const wa = weights.get(norm(a));
  const wb = weights.get(norm(b));
  if (wa && wb) {
    if (wa.lines !== wb.lines) return wb.lines - wa.lines;
    if (wa.scenes !== wb.scenes) return wb.scenes - wa.scenes;
    if (wa.first !== wb.first) return wa.first - wb.first;
  }
  return collator.compare(a, b);
}

export function detectNewSpeakers(
  listed: readonly string[],
  weights: ReadonlyMap<string, CharacterWeight>,
  hidden: readonly string[] = [],
): string[] {
  const known = new Set([...listed, ...hidden].map(norm).filter((n) => n !== ''));
  return [...weights.keys()].filter((n) => !known.has(n)).sort((a, b) => compareByWeight(a, b, weights));
}

function sceneLabel(ordinal: number, cards: readonly SceneCard[], manyActs: boolean): string {
  const card = cards.find((c) => c.anchor.ordinal === ordinal);
  const heading = card?.heading.trim() ?? '';
  const base = heading === '' ? `Sc ${ordinal + 1}` : heading;
  const act = card?.act?.trim() ?? '';
  return manyActs && act !== '' ? `${act} \u00b7 ${base}` : base;
}

function hasManyActs(cards: readonly SceneCard[]): boolean {
  return new Set(cards.map((c) => c.act?.trim() ?? '').filter((a) => a !== '')).size > 1;
}

export function computeAppearances(doc: Doc | null | undefined, cards: readonly SceneCard[]): Map<string, SceneAppearance[]> {
  const out = new Map<string, SceneAppearance[]>();
  if (!doc) return out;
  const boundary = boundaryOf(doc);
  const manyActs = hasManyActs(cards);
  let scene = -1;
  for (const b of doc.content) {
    if (b.type === boundary) scene++;
    else if (b.type === 'character') {
      const name = cueOf(b);
      if (name === '') continue;
      const ordinal = Math.max(0, scene);
      const list = out.get(name) ?? [];
      if (!list.some((a) => a.ordinal === ordinal)) list.push({ ordinal, label: sceneLabel(ordinal, cards, manyActs) });
      out.set(name, list);
    }
  }
  return out;
}

export function presenceGrid(
  names: readonly string[],
  appearances: ReadonlyMap<string, readonly SceneAppearance[]>,
  scenes: readonly { ordinal: number; label: string; act: string | null }[],
): PresenceGridData {
  const rows: PresenceRow[] = names.map((raw) => {
    const name = raw.trim();
    const set = new Set((appearances.get(norm(name)) ?? []).map((a) => a.ordinal));
    const order = scenes.map((s) => s.ordinal).filter((o) => set.has(o));
    const first = order[0] ?? -1;
    const last = order[order.length - 1] ?? -1;
    let longestGap = 0;
    if (first !== -1 && first !== last) {
      let run = 0;
      let inside = false;
      for (const s of scenes) {
        if (s.ordinal === first) {
          inside = true;
          continue;
        }
        if (!inside) continue;
        if (s.ordinal === last) break;
        run = set.has(s.ordinal) ? 0 : run + 1;
        longestGap = Math.max(longestGap, run);
      }
    }
    return { name, scenes: set, first, last, longestGap, count: set.size };
  });
  const out = scenes.map((s) => ({ ...s, onStage: rows.filter((r) => r.scenes.has(s.ordinal)).length }));
  let fullest = -1;
  let most = 0;
  for (const s of out) {
    if (s.onStage <= most) continue;
    most = s.onStage;
    fullest = s.ordinal;
  }
  return { scenes: out, rows, fullestScene: fullest };
}

export function isCastSheet(item: BinderItem): boolean {
  if (item.type !== 'character') return false;
  const names = item.path.split('/');
  return names.length >= 2 && pathKey(names[0]!) === pathKey(CHARACTER_HOME);
}

export function castSheets(binder: readonly BinderItem[]): BinderItem[] {
  return flatten(binder).filter(isCastSheet);
}

export function castSheetFor(binder: readonly BinderItem[], name: string): BinderItem | null {
  const want = norm(name);
  if (want === '') return null;
  return castSheets(binder).find((s) => norm(titleOf(s)) === want) ?? null;
}

function sheetNames(item: BinderItem, content: string): string[] {
  const names = [titleOf(item)];
  const aka = content.split('\n').find((l) => l.startsWith('aka:'));
  if (aka !== undefined) names.push(...aka.slice(4).trim().split(','));
  return names.map(norm).filter((n) => n !== '');
}

export async function syncAppearances(
  vault: Pick<VaultPort, 'read' | 'write'> & { exists(rel: string): Promise<boolean> },
  args: {
    binder: readonly BinderItem[];
    appearances: ReadonlyMap<string, readonly SceneAppearance[]>;
    onWrote?: (path: string, content: string, hash: string) => void;
    skip?: (path: string) => boolean;
  },
): Promise<AppearanceSyncResult> {
  const written: string[] = [];
  let skipped = 0;
  for (const sheet of castSheets(args.binder)) {
    try {
      if (args.skip?.(sheet.path)) continue;
      if (!(await vault.exists(sheet.path))) continue;
      const { content, hash } = await vault.read(sheet.path);
      if (!hasManagedSection(split(content).body, APPEARANCES) && !hasManagedSection(content, APPEARANCES)) {
        skipped++;
        continue;
      }
      const byOrdinal = new Map<number, SceneAppearance>();
      for (const n of sheetNames(sheet, content)) {
        for (const a of args.appearances.get(n) ?? []) if (!byOrdinal.has(a.ordinal)) byOrdinal.set(a.ordinal, a);
      }
      const scenes = [...byOrdinal.values()].sort((a, b) => a.ordinal - b.ordinal);
      const next = writeManagedSection(content, APPEARANCES, renderAppearances(scenes));
      // Asked again at the last moment: the writer may have begun typing in it during the read.
      if (next === content || args.skip?.(sheet.path)) continue;
      const out = await vault.write(sheet.path, next, hash, false);
      if (out.status === 'ok') {
        written.push(sheet.path);
        args.onWrote?.(sheet.path, next, out.hash);
      }
    } catch {
      // A sheet that will not read or write waits for the next pass; it never breaks a save.
    }
  }
  return { written, skipped };
}
