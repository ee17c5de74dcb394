// A pane's material: the editor of one open sheet, wired to the sheets' store.
import { useEffect, useReducer } from 'react';
import type { FormatSpec } from '../../format/types';
import type { MaterialSessions } from '../materials/material-sessions';
import { MaterialEditor } from './MaterialEditor';

export interface MaterialPaneProps {
  store: MaterialSessions;
  id: string;
  format?: FormatSpec;
  zoom?: number;
  language?: string;
  onRename?(id: string, name: string): void;
}

export function MaterialPane({ store, id, ...rest }: MaterialPaneProps) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => store.subscribe(redraw), [store]);
  const open = store.openMaterialOf(id);
  if (!open) return <div className="material-pane material-pane--empty" aria-busy="true" />;
  const gate = store.gateOf(id);
  return (
    <div className="material-pane material-pane__scroll">
      <MaterialEditor
        key={id}
        item={open.item}
        content={open.content}
        reset={open.reset}
        gate={gate ? { theirs: gate.theirs } : null}
        onSave={(full, base) => store.saveMaterial(id, full, base)}
        onEditTags={(edit) => void store.editMaterialTags(id, edit)}
        onDirty={(dirty) => store.setMaterialDirty(id, dirty)}
        onRegisterBuffer={(buffer) => store.registerMaterialBuffer(id, buffer)}
        onResolveGate={(choice) => void store.resolveMaterialGate(id, choice)}
        {...(rest.onRename ? { onRename: rest.onRename } : {})}
        {...(rest.format ? { format: rest.format } : {})}
        zoom={rest.zoom ?? 1}
        language={rest.language ?? 'en-US'}
      />
    </div>
  );
}
