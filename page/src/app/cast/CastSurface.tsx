// The Cast view as a pane shows it, wired to the workspace record.
import { useMemo } from 'react';
import type { BinderItem } from '../../workspace/binder-tree';
import type { Workspace } from '../workspace/types';
import { CastView } from './CastView';

export interface CastWiring {
  /** Where a double-click on the printed characters page asked to start editing. */
  focus?: { paragraphId: string | null } | null;
  onFocusHandled?: () => void;
  onExportSides?: ((name: string) => void) | null;
  onOpenSheet?: (item: BinderItem) => void;
}

export function CastSurface({ ws, showScene, focus, onFocusHandled, onExportSides, onOpenSheet }: CastWiring & { ws: Workspace; showScene: (ordinal: number) => void }) {
  const key = ws.openScriptKey;
  // Read once per document and its cards, not on every draw of the record.
  const appearances = useMemo(() => ws.castAppearances(), [ws.document, ws.cards]);
  return (
    <CastView
      characters={ws.frontMatter?.characters ?? NONE}
      printedPage={ws.frontMatter?.charactersPage ?? null}
      onSavePage={(text) => {
        if (key !== null) ws.patchFrontMatter({ charactersPage: text ?? undefined }, key);
      }}
      appearances={appearances}
      weights={ws.castWeights}
      hidden={ws.castHidden}
      binder={ws.binder}
      scriptKey={ws.scriptPath}
      onSave={(entries) => void ws.saveCharacters(entries)}
      onOpenSheet={(item) => (onOpenSheet ? onOpenSheet(item) : void ws.selectItem(item))}
      onCreateSheet={(name) => void ws.createMaterial(null, 'character', name, undefined, { home: true })}
      onHide={(name) => void ws.hideFromCast(name)}
      onUnhide={(name) => void ws.unhideFromCast(name)}
      cards={ws.cards}
      onOpenScene={showScene}
      onExportSides={onExportSides}
      focusRequest={focus}
      onFocusHandled={onFocusHandled}
      readOnly={!ws.editable}
    />
  );
}

const NONE: never[] = [];
