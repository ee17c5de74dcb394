// Who owns the keyboard while menus, sheets and alerts are up: only the top layer acts on a key.
// One list for the whole page, since window shortcuts and the menu bar must defer to it.

let counter = 0;
const stack: number[] = [];
const listeners = new Set<() => void>();

function changed(): void {
  for (const l of [...listeners]) l();
}

export function pushLayer(): number {
  const id = ++counter;
  stack.push(id);
  changed();
  return id;
}

export function removeLayer(id: number): void {
  const at = stack.indexOf(id);
  if (at < 0) return;
  stack.splice(at, 1);
  changed();
}

export const isTopLayer = (id: number): boolean => stack.length > 0 && stack[stack.length - 1] === id;
export const anyLayerOpen = (): boolean => stack.length > 0;
export const layerCount = (): number => stack.length;

/** Told whenever a layer comes or goes. */
export function onLayersChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A layer for popups that live outside the component tree (the editor's). */
export function registerLayer(): { isTop(): boolean; close(): void } {
  const id = pushLayer();
  return { isTop: () => isTopLayer(id), close: () => removeLayer(id) };
}
