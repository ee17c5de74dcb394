// Who is on stage: characters down, scenes across, a mark where each one speaks. Colour never
// carries a fact alone: speaking is a filled mark, silence a dot, a long gap a number in words.
import { NOTABLE_GAP, presenceGrid, type SceneAppearance } from '../../workspace/cast';
import type { SceneCard } from '../../workspace/scene-cards';

export interface PresenceGridProps {
  names: readonly string[];
  appearances: ReadonlyMap<string, readonly SceneAppearance[]>;
  cards: readonly SceneCard[];
  onOpenScene?: ((ordinal: number) => void) | undefined;
}

export function gridScenes(cards: readonly SceneCard[]): { ordinal: number; label: string; act: string | null }[] {
  return [...cards]
    .sort((a, b) => a.anchor.ordinal - b.anchor.ordinal)
    .map((c) => ({ ordinal: c.anchor.ordinal, label: c.heading.trim() || `Sc ${c.anchor.ordinal + 1}`, act: c.act?.trim() || null }));
}

export function PresenceGrid({ names, appearances, cards, onOpenScene }: PresenceGridProps) {
  const scenes = gridScenes(cards);
  if (scenes.length === 0 || names.length === 0) return null;
  const grid = presenceGrid(names, appearances, scenes);
  const bands: { act: string | null; span: number }[] = [];
  for (const s of grid.scenes) {
    const last = bands[bands.length - 1];
    if (last && last.act === s.act) last.span++;
    else bands.push({ act: s.act, span: 1 });
  }
  const hasActs = grid.scenes.some((s) => s.act !== null);
  const fullest = (ordinal: number) => ordinal === grid.fullestScene;
  return (
    <section className="presence" aria-labelledby="presence-title">
      <h3 id="presence-title" className="cast__heading">
        Who’s on stage
      </h3>
      <p className="cast__lede">A mark where a character speaks. Read across for a part’s shape, down for how full a scene is.</p>
      <div className="presence__scroll">
        <table className="presence__grid">
          <thead>
            {hasActs ? (
              <tr className="presence__acts">
                <th scope="col">
                  <span className="visually-hidden">Act</span>
                </th>
                {bands.map((b, i) => (
                  <th key={i} scope="colgroup" colSpan={b.span} className="presence__act">
                    {b.act ?? ''}
                  </th>
                ))}
                <th scope="col">
                  <span className="visually-hidden">Total</span>
                </th>
              </tr>
            ) : null}
            <tr>
              <th scope="col" className="presence__name">
                Character
              </th>
              {grid.scenes.map((s) => (
                <th key={s.ordinal} scope="col" className={fullest(s.ordinal) ? 'presence__scene is-fullest' : 'presence__scene'}>
                  <button
                    type="button"
                    className="presence__scenebtn"
                    title={`${s.label} \u2014 ${s.onStage} speaking${fullest(s.ordinal) ? ' \u00b7 the fullest scene' : ''}`}
                    onClick={() => onOpenScene?.(s.ordinal)}
                  >
                    {s.label}
                  </button>
                </th>
              ))}
              <th scope="col" className="presence__total">
                Scenes
              </th>
            </tr>
          </thead>
          <tbody>
            {grid.rows.map((r, i) => {
              const name = r.name || '(unnamed)';
              return (
                <tr key={i}>
                  <th scope="row" className="presence__name">
                    {name}
                  </th>
                  {grid.scenes.map((s) => {
                    const speaks = r.scenes.has(s.ordinal);
                    const gap = !speaks && r.first !== -1 && isBetween(grid.scenes, s.ordinal, r.first, r.last);
                    return (
                      <td
                        key={s.ordinal}
                        className={speaks ? 'presence__cell is-speaking' : gap ? 'presence__cell is-gap' : 'presence__cell'}
                        title={`${name} \u00b7 ${s.label} \u2014 ${speaks ? 'speaks' : 'silent'}`}
                      >
                        <span aria-hidden="true">{speaks ? '●' : '·'}</span>
                        <span className="visually-hidden">{speaks ? 'speaks' : gap ? 'silent, between entrances' : 'silent'}</span>
                      </td>
                    );
                  })}
                  <td className="presence__total">
                    {r.count === 0 ? (
                      'never speaks'
                    ) : (
                      <>
                        {r.count}
                        {r.longestGap > NOTABLE_GAP ? (
                          <span className="presence__gap" title={`Off stage for ${r.longestGap} scenes in the middle of the play`}>
                            {` gap of ${r.longestGap}`}
                          </span>
                        ) : null}
                      </>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
          <tfoot>
            <tr>
              <th scope="row" className="presence__name">
                On stage
              </th>
              {grid.scenes.map((s) => (
                <td key={s.ordinal} className={fullest(s.ordinal) ? 'presence__count is-fullest' : 'presence__count'}>
                  {s.onStage}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        </table>
      </div>
    </section>
  );
}

/** Strictly between the first and last scene spoken in, by scene order. */
function isBetween(scenes: readonly { ordinal: number }[], ordinal: number, first: number, last: number): boolean {
  const at = (o: number) => scenes.findIndex((s) => s.ordinal === o);
  const i = at(ordinal);
  return i > at(first) && i < at(last);
}

