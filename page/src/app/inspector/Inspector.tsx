// The inspector rail: the Scene tab (or the Sheet tab while a sheet is in front) and the comment
// list, wired to the workspace record. The tabs are keyed by scene and by sheet, so a field left
// by moving the caret writes to the scene it was typed for.
import { useMemo, useSyncExternalStore } from 'react';
import type { EditorView } from 'prosemirror-view';
import { Segmented } from '../../ui/controls/Segmented';
import { IconButton } from '../../ui/controls/IconButton';
import { Button } from '../../ui/controls/Button';
import { PopOutIcon } from '../../ui/icons/icons';
import { cueName } from '../../fountain';
import { useSceneComments } from '../../editor/surface/comments';
import { titleOf, type BinderItem } from '../../workspace/binder-tree';
import { isCastSheet } from '../../workspace/cast';
import type { Workspace } from '../workspace/types';
import type { InspectorTab } from './tabs';
import { scenePendingChange } from '../parts/change-words';
import { linesInScene, speakersIn, speechesInScene } from './facts';
import { SceneInspector } from './SceneInspector';
import { SheetInspector, type SheetDerived } from './SheetInspector';
import './inspector.css';
import '../parts/fields.css';

export type { SheetDerived };
export { useCaretScene } from './caret-scene';

/** Only a character's sheet in the Characters folder has facts from the script. */
export function sheetDerived(item: BinderItem, ws: Pick<Workspace, 'castWeights' | 'castAppearances'>): SheetDerived | null {
  if (!isCastSheet(item)) return null;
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

export interface InspectorProps {
  ws: Workspace;
  view: EditorView | null;
  /** The scene the caret is in (see `useCaretScene`). */
  caretScene: number | null;
  tab: InspectorTab;
  onTab(tab: InspectorTab): void;
  commentsPaned: boolean;
  /** Takes the element the comments feed is drawn into, while the Comments tab shows it. */
  setFeedHost?: (el: HTMLElement | null) => void;
  materialInFront: BinderItem | null;
  onExportSides: ((name: string) => void) | null;
  onOpenCast: (() => void) | null;
  onShowComments(): void;
  onReviewChange(): void;
  onPopOut(): void;
  onBringBack(): void;
  inert: boolean;
}

export function Inspector(props: InspectorProps) {
  const { tab, onTab, commentsPaned, materialInFront, onPopOut, onBringBack } = props;
  return (
    <aside className="inspector" aria-label="Inspector" inert={props.inert}>
      <div className="inspector__head">
        <Segmented
          size="small"
          tight
          label="Inspector"
          value={tab}
          onChange={(id) => onTab(id as InspectorTab)}
          options={[
            { id: 'scene', label: materialInFront ? 'Sheet' : 'Scene' },
            { id: 'comments', label: 'Comments' },
          ]}
        />
        {tab === 'comments' ? (
          <IconButton label="Open as a pane" title="Move this tab into a pane of its own" size="small" neutral onClick={onPopOut}>
            <PopOutIcon size={14} />
          </IconButton>
        ) : null}
      </div>
      <div className="inspector__body">
        {tab === 'scene' && materialInFront ? (
          <SheetTab key={materialInFront.id} {...props} item={materialInFront} />
        ) : tab === 'scene' ? (
          <SceneTab {...props} />
        ) : commentsPaned ? (
          <div className="inspector__note">
            <p>The comment list is open in a pane</p>
            <p>It kept everything — this rail is just not where it lives right now.</p>
            <Button size="small" onClick={onBringBack}>
              Bring It Back Here
            </Button>
          </div>
        ) : props.setFeedHost ? (
          <div ref={props.setFeedHost} className="inspector__feed" />
        ) : (
          <p className="inspector__empty">No comments in this script yet.</p>
        )}
      </div>
    </aside>
  );
}

function SceneTab({ ws, view, caretScene, onShowComments, onReviewChange }: InspectorProps) {
  // Above the first heading the words belong to the first scene, as the cast counts them.
  const ordinal = caretScene ?? (ws.cards.length > 0 ? 0 : null);
  const scene = ordinal === null ? null : (ws.cards.find((c) => c.anchor.ordinal === ordinal) ?? null);
  const { comments, todos } = useSceneComments(view, ordinal);
  const speakers = useMemo(
    () => (ordinal === null ? [] : speakersIn(ordinal, ws.castAppearances(), linesInScene(ws.document, ordinal), speechesInScene(ws.document, ordinal))),
    // The appearances follow the document and its cards.
    [ordinal, ws.document, ws.cards],
  );
  const pending = scenePendingChange(ws.changedScenes, ordinal, ws.ledger, ws.scriptPath, Date.now());
  return (
    <SceneInspector
      key={scene?.id ?? 'none'}
      scene={scene}
      scenePages={ws.scenePages}
      onSetCard={ws.setCard}
      onEditSynopsis={ws.editSynopsis}
      speakers={speakers}
      commentCount={comments}
      todoCount={todos}
      onShowComments={onShowComments}
      pendingChange={pending}
      onReviewChange={onReviewChange}
      readOnly={!ws.editable}
    />
  );
}

function SheetTab({ ws, item, onExportSides, onOpenCast }: InspectorProps & { item: BinderItem }) {
  const store = ws.sheets;
  const content = useSyncExternalStore(store.subscribe, () => store.record(item.id)?.content ?? store.openMaterialOf(item.id)?.content ?? '');
  const locked = useSyncExternalStore(store.subscribe, () => store.hasGate(item.id));
  const derived = sheetDerived(item, ws);
  return (
    <SheetInspector
      item={item}
      content={content}
      locked={locked}
      readOnly={ws.readOnly}
      onSetField={(key, value) => store.setMaterialField(item.id, key, value)}
      onEditTags={(edit) => store.editMaterialTags(item.id, edit)}
      derived={derived}
      onOpenCast={derived ? onOpenCast : null}
      onExportSides={derived && derived.lines > 0 ? onExportSides : null}
    />
  );
}
