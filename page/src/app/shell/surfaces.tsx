// What a pane shows for each surface. The script is a slot the one editor is moved into; the
// surfaces that other parts of the program draw stand as quiet placeholders until they land.
// The surfaces that hold a notes editor come with the editor's code, after the first paint: a
// play opens only once the editor is here, so they are drawn with it.
import type { ReactNode } from 'react';
import { findItem } from '../../workspace/binder-tree';
import type { Surface } from './panes/tree';
import { Corkboard } from '../board/Corkboard';
import { Outliner } from '../board/Outliner';
import type { Workspace } from '../workspace/types';
import type { CastWiring } from '../cast/CastSurface';
import { editorCode } from './deferred-loader';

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
  changes?: () => ReactNode,
  zoom = 1,
  cast: CastWiring = {},
  setFeedHost?: (el: HTMLElement | null) => void,
): ReactNode {
  const code = editorCode();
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
        <Outliner
          cards={ws.cards}
          onReorder={ws.reorderScene}
          onSetCard={ws.setCard}
          onEditSynopsis={ws.editSynopsis}
          onOpenScene={showScene}
          scenePages={ws.scenePages}
          notes={code ? <code.OutlineNotesSection session={ws.outlineNotes} readOnly={ws.readOnly} language={ws.playLanguage ?? 'en-US'} /> : null}
        />
      );
    case 'cast':
      return code ? <code.CastSurface ws={ws} showScene={showScene} {...cast} /> : null;
    case 'changes':
      return changes ? changes() : null;
    case 'comments':
      return setFeedHost ? <div ref={setFeedHost} className="comments-pane" /> : <Placeholder title="Comments">No comments in this script yet.</Placeholder>;
    case 'material': {
      const item = ws.binder.length ? findItem(ws.binder, surface.id)?.item : undefined;
      if (item?.type === 'outline') return <Placeholder title="Outline notes">These notes are written in the Outline, beside the scenes.</Placeholder>;
      if (!code) return null;
      return (
        <code.MaterialPane
          store={ws.sheets}
          id={surface.id}
          format={ws.format}
          language={ws.playLanguage ?? 'en-US'}
          zoom={zoom}
          {...(ws.readOnly ? {} : { onRename: (id: string, name: string) => void ws.renameTo(id, name) })}
        />
      );
    }
  }
}
