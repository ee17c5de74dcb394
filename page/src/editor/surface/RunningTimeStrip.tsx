// The page map: one segment a scene, as wide as its pages, coloured by its card, with a tick
// where the act changes. One picture to a screen reader; jumping by keyboard is the shell's.

import { pageCountLabel, pageRangeLabel, type ScenePageMap } from '../../layout';

export interface StripCard {
  /** The ordinal of the scene the card is anchored to. */
  ordinal: number;
  heading?: string | null;
  color?: string | null;
}

export interface RunningTimeStripProps {
  cards: readonly StripCard[];
  scenePages: ScenePageMap;
  /** The scene on screen. */
  here: number | null;
  onJump: (ordinal: number) => void;
}

export function RunningTimeStrip({ cards, scenePages, here, onJump }: RunningTimeStripProps) {
  const scenes = scenePages.scenes;
  if (!scenes.length) return null;
  const byOrdinal = new Map(cards.map((c) => [c.ordinal, c]));
  const total = scenePages.totalPages;
  const n = scenes.length;
  const marked = scenes.findIndex((s) => s.ordinal === here);
  let label = `Scene navigation: ${total} page${total === 1 ? '' : 's'}.`;
  if (marked >= 0) {
    const heading = byOrdinal.get(scenes[marked]!.ordinal)?.heading || `scene ${marked + 1}`;
    label += ` On screen: ${heading}, scene ${marked + 1} of ${n}.`;
  }
  return (
    <div className="rts" role="img" aria-label={label}>
      {scenes.map((s, i) => {
        const card = byOrdinal.get(s.ordinal);
        const heading = card?.heading || `Scene ${s.ordinal + 1}`;
        const hue = card?.color || 'cream';
        const prev = scenes[i - 1];
        return [
          prev && prev.act !== s.act ? <span key={`t${s.ordinal}`} className="rts__tick" aria-hidden="true" /> : null,
          <span
            key={s.ordinal}
            className={`rts__seg rts__seg--${hue}${i === marked ? ' is-here' : ''}`}
            style={{ flexGrow: Math.max(1, s.pages) }}
            title={`${heading} · ${pageRangeLabel(s)} · ${pageCountLabel(s.pages)}`}
            onClick={() => onJump(s.ordinal)}
          />,
        ];
      })}
    </div>
  );
}
