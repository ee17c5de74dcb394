// The shell's view state that belongs to no document: the rails' intents kept in local storage,
// the narrow window's one rail, and what an import may take.
import type { InspectorTab } from '../inspector/tabs';

export const NARROW_MAX_PX = 1000;
const BINDER_KEY = 'vorlandine:binderOpen';
const INSPECTOR_KEY = 'vorlandine:inspectorOpen';
const INSPECTOR_TAB_KEY = 'vorlandine:inspectorTab';

function read(storage: Pick<Storage, 'getItem'> | null, key: string): string | null {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

export function readRails(storage: Pick<Storage, 'getItem'> | null): { binderOpen: boolean; inspectorOpen: boolean; inspectorTab: InspectorTab } {
  return {
    binderOpen: read(storage, BINDER_KEY) !== '0',
    inspectorOpen: read(storage, INSPECTOR_KEY) === '1',
    inspectorTab: read(storage, INSPECTOR_TAB_KEY) === 'comments' ? 'comments' : 'scene',
  };
}

export function writeRail(storage: Pick<Storage, 'setItem'> | null, which: 'binder' | 'inspector' | 'tab', value: boolean | InspectorTab): void {
  const key = which === 'binder' ? BINDER_KEY : which === 'inspector' ? INSPECTOR_KEY : INSPECTOR_TAB_KEY;
  try {
    storage?.setItem(key, typeof value === 'boolean' ? (value ? '1' : '0') : value);
  } catch {
    // A chrome preference.
  }
}

export type NarrowRail = 'binder' | 'inspector' | null;

/** Below the breakpoint only the rail opened last shows; the intents stay as they are. */
export function railsShown(o: { binderOpen: boolean; inspectorOpen: boolean; scriptOpen: boolean; narrow: boolean; narrowRail: NarrowRail }) {
  return {
    binderVisible: o.binderOpen && (!o.narrow || o.narrowRail === 'binder'),
    inspectorVisible: o.inspectorOpen && o.scriptOpen && (!o.narrow || o.narrowRail === 'inspector'),
  };
}

export const isNarrow = (width: number): boolean => width < NARROW_MAX_PX;

export const MAX_IMPORT = 20;

export type ImportRefusal = { title: string; detail: string } | null;

export function importRefusal(hasPlaysFolder: boolean, count: number): ImportRefusal {
  if (!hasPlaysFolder) return { title: 'Choose where your plays live first', detail: 'Then use Import a Draft to bring your writing here.' };
  if (count > MAX_IMPORT) return { title: 'Choose up to 20 files at a time', detail: 'Each file is reviewed before it becomes a separate play.' };
  return null;
}
