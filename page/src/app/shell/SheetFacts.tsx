// A character sheet's facts from the script, in the inspector's Sheet tab: how much the part
// speaks and where, and the way to that character's sides.
import { cueName } from '../../fountain';
import { titleOf, type BinderItem } from '../../workspace/binder-tree';
import type { Workspace } from '../workspace/types';

export interface SheetDerived {
  name: string;
  lines: number;
  scenes: number;
  appearances: string;
}

/** Only a character's sheet in the Characters folder has facts from the script. */
export function sheetDerived(item: BinderItem, ws: Pick<Workspace, 'castWeights' | 'castAppearances'>): SheetDerived | null {
  if (item.type !== 'character' || !/^Characters\//.test(item.path)) return null;
  const name = cueName(titleOf(item));
  if (name === '') return null;
  const weight = ws.castWeights.get(name);
  const seen = ws.castAppearances().get(name) ?? [];
  return {
    name,
    lines: weight?.lines ?? 0,
    scenes: weight?.scenes ?? 0,
    appearances: seen.length > 0 ? `Appears in ${seen.map((s) => s.label).join(' \u00b7 ')}` : 'Not cued in the script yet',
  };
}

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function SheetFacts({ item, derived, onExportSides }: { item: BinderItem; derived: SheetDerived | null; onExportSides: ((name: string) => void) | null }) {
  return (
    <div className="inspector__sheet">
      <div className="inspector__label">{item.type === 'character' ? 'Character sheet' : 'Sheet'}</div>
      <h3>{titleOf(item)}</h3>
      <p className="inspector__path">{item.path}</p>
      {derived ? (
        <div className="inspector__facts">
          <div className="inspector__label">In the script</div>
          <p>
            {`${count(derived.lines, 'line', 'lines')} \u00b7 ${count(derived.scenes, 'scene', 'scenes')}`}
            <br />
            {derived.appearances}
          </p>
          {onExportSides && derived.lines > 0 ? (
            <button type="button" className="inspector__link" title="Export this character's part — speeches with their cue lines" onClick={() => onExportSides(derived.name)}>
              Sides (PDF) ↗
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
