// What a pane shows for each surface. The script is a slot the one editor is moved into; the
// surfaces that other parts of the program draw stand as quiet placeholders until they land.
import type { ReactNode } from 'react';
import { ChangesView } from '../changes';
import { MaterialPane } from '../materials/MaterialPane';
import { findItem } from '../../workspace/binder-tree';
import type { Surface } from './panes/tree';
import { Corkboard } from '../board/Corkboard';
import { Outliner } from '../board/Outliner';
import type { Workspace } from '../workspace/types';

function Placeholder({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="surface-placeholder">
      <h2>{title}</h2>
      <p>{children}</p>
    </div>
  );
}

export function renderSurfaceFor(
  surface: Surface,
  ws: Workspace,
  setScriptSlot: (el: HTMLElement | null) => void,
  showScene: (ordinal: number) => void = ws.openScene,
  setFeedHost?: (el: HTMLElement | null) => void,
): ReactNode {
  switch (surface.kind) {
    case 'script':
      return <div ref={setScriptSlot} className="pane-scriptslot" />;
    case 'corkboard':
      return (
        <Corkboard
          cards={ws.cards}
          onReorder={ws.reorderScene}
          onSetCard={ws.setCard}
          onEditSynopsis={ws.editSynopsis}
          onOpenScene={showScene}
          scenePages={ws.scenePages}
          {...(ws.editable ? { onAddScene: ws.addScene } : {})}
        />
      );
    case 'outliner':
      return (
        <Outliner cards={ws.cards} onReorder={ws.reorderScene} onSetCard={ws.setCard} onEditSynopsis={ws.editSynopsis} onOpenScene={showScene} scenePages={ws.scenePages} />
      );
    case 'cast':
      return <Placeholder title="Cast">The characters of the play, and who speaks where.</Placeholder>;
    case 'changes':
      // Recreated for each play; the workspace's ledger and copies feed it once they land.
      return (
        <ChangesView
          key={ws.root ?? ''}
          entries={[]}
          otherVersions={ws.conflictCopies}
          savedCopies={[]}
          savedCopiesError={null}
          loadDiff={async () => null}
          onSeen={() => undefined}
          onSeenCopies={() => undefined}
          onRevert={async () => false}
          canRevert={async () => false}
          loadOther={async () => null}
          onKeepOther={async () => false}
          onTrashOther={async () => false}
        />
      );
    case 'comments':
      return setFeedHost ? <div ref={setFeedHost} className="comments-pane" /> : <Placeholder title="Comments">No comments in this script yet.</Placeholder>;
    case 'material': {
      const item = ws.binder.length ? findItem(ws.binder, surface.id)?.item : undefined;
      if (item?.type === 'outline') return <Placeholder title="Outline notes">These notes are written in the Outline, beside the scenes.</Placeholder>;
      return (
        <MaterialPane
          store={ws.sheets}
          id={surface.id}
          format={ws.format}
          language={ws.playLanguage ?? 'en-US'}
          {...(ws.readOnly ? {} : { onRename: (id: string, name: string) => void ws.renameTo(id, name) })}
        />
      );
    }
  }
}
