// The names a writer knows the elements by, as the element bar and the announcer say them.

const LABELS: Readonly<Record<string, string>> = {
  action: 'Action',
  character: 'Character',
  dialogue: 'Dialogue',
  parenthetical: 'Parenthetical',
  sceneHeading: 'Scene Heading',
  transition: 'Transition',
  act: 'Act',
  scene: 'Scene',
  lyric: 'Lyric',
  centered: 'Centered Text',
  synopsis: 'Scene Summary (Not Printed)',
  note: 'Comment',
  pageBreak: 'Page Break',
};

export function elementLabel(type: string): string | undefined {
  return Object.hasOwn(LABELS, type) ? LABELS[type] : undefined;
}
