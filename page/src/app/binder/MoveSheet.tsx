// Filing a binder item by choice rather than by drag: a folder and a place in it, checked by the
// same plan a drop makes.
import { useState } from 'react';
import { Button } from '../../ui/controls/Button';
import { PopupButton } from '../../ui/controls/PopupButton';
import { Sheet } from '../../ui/sheet/Sheet';
import { dropPlan, findItem, titleOf, type BinderItem, type DropPlan } from '../../workspace/binder-tree';
import { moveDestinations } from './rows';

const TOP = '\u0000top';
const END = '\u0000end';

export interface MoveSheetProps {
  binder: readonly BinderItem[];
  item: BinderItem;
  playTitle: string;
  onMove(plan: DropPlan): void;
  onClose(): void;
}

export function movePlan(binder: readonly BinderItem[], id: string, folder: string | null, before: string | null): DropPlan | null {
  if (before !== null) return dropPlan(binder, id, before, 'before');
  return dropPlan(binder, id, folder, 'inside');
}

export function MoveSheet({ binder, item, playTitle, onMove, onClose }: MoveSheetProps) {
  const title = titleOf(item);
  const [folder, setFolder] = useState<string>(TOP);
  const [position, setPosition] = useState<string>(END);
  const folderId = folder === TOP ? null : folder;
  const siblings = (folderId === null ? binder : (findItem(binder, folderId)?.item.children ?? [])).filter((i) => i.id !== item.id);
  const plan = movePlan(binder, item.id, folderId, position === END ? null : position);
  const folderOptions = [{ value: TOP, label: `${playTitle} \u2014 top level` }, ...moveDestinations(binder, item.id).map((d) => ({ value: d.id, label: d.label }))];
  const positionOptions = [...siblings.map((s) => ({ value: s.id, label: `Before ${titleOf(s)}` })), { value: END, label: 'At the end' }];
  const move = () => plan && onMove(plan);
  return (
    <Sheet
      title={`Move \u201c${title}\u201d`}
      width={420}
      onClose={onClose}
      onDefault={move}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button treatment="primary" disabled={!plan} onClick={move}>
            Move
          </Button>
        </>
      }
    >
      <div className="move-sheet">
        <label className="move-sheet__row">
          <span>Folder</span>
          <PopupButton
            options={folderOptions}
            value={folder}
            label="Folder"
            width={260}
            menuWidth={260}
            onChange={(v) => {
              setFolder(v);
              setPosition(END);
            }}
          />
        </label>
        <label className="move-sheet__row">
          <span>Position</span>
          <PopupButton options={positionOptions} value={position} label="Position" width={260} menuWidth={260} onChange={setPosition} />
        </label>
      </div>
    </Sheet>
  );
}
