// Every shortcut of the program in one table, the overlay and Settings drawn from it, and the
// small pure pieces the window's keys use: the scene steps and the rows of Go to Scene.
import { LEADER_MENU } from '../../../editor/leader';
import type { Surface } from '../panes/tree';

export type ShortcutGroup = 'Elements' | 'Emphasis' | 'Navigation' | 'Views and panels' | 'The script' | 'The play';
export const GROUPS: readonly ShortcutGroup[] = ['Elements', 'Emphasis', 'Navigation', 'Views and panels', 'The script', 'The play'];

export interface Shortcut {
  /** In a Mac's notation; alternatives separated by " / ". */
  keys: string;
  what: string;
  group: ShortcutGroup;
  owner: 'app' | 'editor';
  binding?: string;
}

const row = (keys: string, what: string, group: ShortcutGroup, owner: 'app' | 'editor', binding?: string): Shortcut =>
  binding ? { keys, what, group, owner, binding } : { keys, what, group, owner };

export const SHORTCUTS: readonly Shortcut[] = [
  row('⌘⌥1', 'Act', 'Elements', 'editor', 'Mod-Alt-1'),
  row('⌘⌥2', 'Scene', 'Elements', 'editor', 'Mod-Alt-2'),
  row('⌘⌥S', 'Scene Heading', 'Elements', 'editor', 'Mod-Alt-s'),
  row('⌘⌥A', 'Action', 'Elements', 'editor', 'Mod-Alt-a'),
  row('⌘⌥C', 'Character', 'Elements', 'editor', 'Mod-Alt-c'),
  row('⌘⌥D', 'Dialogue', 'Elements', 'editor', 'Mod-Alt-d'),
  row('⌘⌥P', 'Parenthetical', 'Elements', 'editor', 'Mod-Alt-p'),
  row('⌘⌥T', 'Transition', 'Elements', 'editor', 'Mod-Alt-t'),
  row('⌘⌥L', 'Lyric', 'Elements', 'editor', 'Mod-Alt-l'),
  row('⇥', 'Change this line’s element', 'Elements', 'editor'),
  row(';', 'Element menu, on an empty line', 'Elements', 'editor'),
  row('⏎', 'New line, with the likely next element', 'Elements', 'editor'),
  row('⏎⏎', 'Element menu for the new line', 'Elements', 'editor'),
  row('⇧⏎', 'Line Break, same element', 'Elements', 'editor'),
  row('⌘⏎', 'Page Break', 'Elements', 'editor', 'Mod-Enter'),
  row('⌘B', 'Bold', 'Emphasis', 'editor', 'Mod-b'),
  row('⌘I', 'Italic', 'Emphasis', 'editor', 'Mod-i'),
  row('⌘U', 'Underline', 'Emphasis', 'editor', 'Mod-u'),
  row('⌘F', 'Find', 'Navigation', 'app'),
  row('⌘⌥F', 'Find and Replace', 'Navigation', 'app'),
  row('⌥⌘↑', 'Previous Scene', 'Navigation', 'app'),
  row('⌥⌘↓', 'Next Scene', 'Navigation', 'app'),
  row('⌘⇧J', 'Go to Scene…', 'Navigation', 'app'),
  row('⌃⇥ / ⌃⇧⇥', 'Next or previous area: toolbar, binder, script, inspector, status bar (a notice’s Undo comes first)', 'Navigation', 'app'),
  row('⌘+ / ⌘−', 'Zoom In and Zoom Out', 'Navigation', 'app'),
  row('⌘0', 'Actual Size', 'Navigation', 'app'),
  row('⌘1', 'Script', 'Views and panels', 'app'),
  row('⌘2', 'Board', 'Views and panels', 'app'),
  row('⌘3', 'Outline', 'Views and panels', 'app'),
  row('⌘4', 'Cast', 'Views and panels', 'app'),
  row('⌘5', 'Changes', 'Views and panels', 'app'),
  row('⌘⌥B', 'Show or hide the binder', 'Views and panels', 'app'),
  row('⌘⌥I', 'Show or hide the inspector', 'Views and panels', 'app'),
  row('⌘⇧C', 'Comments', 'Views and panels', 'app'),
  row('⌃⌘↑ / ⌃⌘↓', 'Move the binder item, or a status in Settings, up or down', 'Views and panels', 'app'),
  row('⌃⌘← / ⌃⌘→', 'Move the binder item out of its folder, or into the folder above', 'Views and panels', 'app'),
  row('⇧F10', 'Actions for the selected binder item', 'Views and panels', 'app'),
  row('⌃⌘F', 'Focus, which shows only the page', 'Views and panels', 'app'),
  row('⌘S', 'Save (Vorlandine also saves as you write)', 'The script', 'editor'),
  row('⌘⌥M', 'Comment on the selection', 'The script', 'editor'),
  row('⌘;', 'Next Misspelling, with suggestions', 'The script', 'editor', 'Mod-;'),
  row('⌘Z / ⌘⇧Z', 'Undo and Redo', 'The script', 'editor'),
  row('⌘⇧E', 'Export PDF…', 'The play', 'app'),
  row('⌘P', 'Print…', 'The play', 'app'),
  row('⌘⇧O', 'All Plays', 'The play', 'app'),
  row('⌘,', 'Settings', 'The play', 'app'),
  row('⌘/', 'Keyboard Shortcuts', 'The play', 'app'),
];

/** The element menu's own alphabet, shown beside the table. */
export const LEADER_ROWS: readonly { key: string; label: string }[] = LEADER_MENU;

export type SwitcherView = 'script' | 'corkboard' | 'outliner' | 'cast' | 'changes';
export const VIEW_TO_SURFACE: Readonly<Record<SwitcherView, Surface>> = {
  script: { kind: 'script' },
  corkboard: { kind: 'corkboard' },
  outliner: { kind: 'outliner' },
  cast: { kind: 'cast' },
  changes: { kind: 'changes' },
};
export const VIEWS: readonly SwitcherView[] = ['script', 'corkboard', 'outliner', 'cast', 'changes'];

/** The ordinal the next or previous scene step lands on, wrapping; none without scenes. */
export function stepScene(ordinals: readonly number[], here: number | null, forward: boolean): number | null {
  const sorted = [...ordinals].sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  if (forward) return (here === null ? undefined : sorted.find((o) => o > here)) ?? sorted[0]!;
  const back = here === null ? undefined : [...sorted].reverse().find((o) => o < here);
  return back ?? sorted[sorted.length - 1]!;
}

export interface SceneRow {
  id: string;
  ordinal: number;
  heading: string;
  synopsis?: string | null;
  act?: string | null;
}

export type GoToRow =
  | { kind: 'section'; label: string }
  | { kind: 'hint'; label: string }
  /** `name`: what the row is called, its act and heading, as the Board and the Outline name a scene. */
  | { kind: 'scene'; id: string; ordinal: number; label: string; name: string; hint?: string };

export const NO_SCENE_MATCH = 'No scene matches that.';

const pages = (n: number) => (n === 1 ? '1 page' : `${n} pages`);

export function goToSceneRows(cards: readonly SceneRow[], scenePages: ReadonlyMap<number, { first: number; count: number }>, query: string): GoToRow[] {
  const q = query.trim().toLowerCase();
  const has = (s: string | null | undefined) => !!s && s.toLowerCase().includes(q);
  const kept = [...cards].sort((a, b) => a.ordinal - b.ordinal).filter((c) => q === '' || has(c.heading) || has(c.synopsis) || has(c.act));
  if (kept.length === 0) return [{ kind: 'hint', label: NO_SCENE_MATCH }];
  const out: GoToRow[] = [];
  let lastAct: string | null = null;
  for (const c of kept) {
    if (c.act && c.act !== lastAct) out.push({ kind: 'section', label: c.act });
    if (c.act) lastAct = c.act;
    const p = scenePages.get(c.ordinal);
    const label = c.heading || 'Untitled scene';
    // Under its act's row it shows its heading; read out alone it still says which act it is in.
    const name = c.act ? `${c.act} \u00b7 ${label}` : label;
    out.push({ kind: 'scene', id: c.id, ordinal: c.ordinal, label, name, ...(p ? { hint: `Page ${p.first} · ${pages(p.count)}` } : {}) });
  }
  return out;
}

export function scenesFoundWords(rows: readonly GoToRow[]): string {
  const n = rows.filter((r) => r.kind === 'scene').length;
  if (n === 0) return NO_SCENE_MATCH;
  return n === 1 ? '1 scene found.' : `${n} scenes found.`;
}
