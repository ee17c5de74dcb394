// What each element is for at the keyboard: what follows it, what it may hold, and the lines
// that name an element by their words alone.

import type { BlockType } from '../fountain';

/** The element Enter makes after a non-empty line. */
export const ADVANCE: Partial<Record<BlockType, BlockType>> = {
  act: 'scene',
  scene: 'action',
  sceneHeading: 'action',
  action: 'action',
  character: 'dialogue',
  parenthetical: 'dialogue',
  dialogue: 'action',
  transition: 'scene',
  lyric: 'lyric',
};

export function advanceOf(type: BlockType): BlockType {
  return ADVANCE[type] ?? 'action';
}

/** The row the element menu opens on after Enter on an empty line. An empty verse line ends the song. */
export function emptyPromote(type: BlockType): BlockType {
  switch (type) {
    case 'action':
      return 'character';
    case 'dialogue':
    case 'character':
    case 'lyric':
      return 'action';
    case 'parenthetical':
      return 'dialogue';
    default:
      return advanceOf(type);
  }
}

// A cue or heading is one line by construction, and a parenthetical is written as one "(text)".
const SOFT_BREAK: readonly BlockType[] = ['action', 'dialogue', 'lyric'];
// A cue is a name and a heading's weight comes from the format; emphasis there would be asterisks.
const EMPHASIS: readonly BlockType[] = ['action', 'dialogue', 'parenthetical', 'lyric', 'centered'];

export const canSoftBreak = (type: string) => (SOFT_BREAK as readonly string[]).includes(type);
export const canEmphasize = (type: string) => (EMPHASIS as readonly string[]).includes(type);

/**
 * The words that open a scene heading, in capitals: the interior/exterior pairs with and
 * without points, and the single words. One table for the typed rule and for predictive Enter.
 */
export const SCENE_PREFIXES: readonly string[] = [
  'INT./EXT', 'INT/EXT', 'INT./E', 'INT/E', 'I./EXT', 'I/EXT', 'I./E', 'I/E', 'E/I', 'INT', 'EXT', 'EST',
];

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
const PREFIX_GROUP = SCENE_PREFIXES.map(escape).join('|');

/** A line that opens as a scene heading: a prefix, then a point or a space. */
export const NATURAL_SLUG = new RegExp(`^(?:${PREFIX_GROUP})[. ]`, 'i');

/** The whole line is one prefix, nothing after it. */
export const SLUG_WORD = new RegExp(`^(?:${PREFIX_GROUP})$`, 'i');

/** A line that is a transition by its words, matched case-sensitively against the whole line. */
export const NATURAL_TRANSITION =
  /^(?:[^a-z]*(?:^|\s)TO:|FADE TO BLACK\.|FADE OUT\.|CUT TO BLACK\.|BLACKOUT\.?|CURTAIN\.?|END OF PLAY|END OF (?:ACT|SCENE).*)$/;
