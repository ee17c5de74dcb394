// The window locked while an update installs: every top-level part of the page inert, and typed,
// pasted or dropped input stopped before it reaches an editor. One lock per page.

let locked = false;
const listeners = new Set<() => void>();

function tell(): void {
  for (const l of [...listeners]) l();
}

const stop = (e: Event) => {
  e.preventDefault();
  e.stopImmediatePropagation();
};
const STOPPED = ['beforeinput', 'paste', 'drop'] as const;

/** Locks the page; answers the function that unlocks exactly what it locked. */
export function lockForUpdate(doc: Document = document): () => void {
  locked = true;
  const view = doc.defaultView ?? window;
  const active = doc.activeElement;
  const focus = active instanceof HTMLElement && active !== doc.body ? active : null;
  const made = [...doc.body.children].filter((el) => !el.hasAttribute('inert'));
  for (const el of made) el.setAttribute('inert', '');
  for (const type of STOPPED) view.addEventListener(type, stop, true);
  tell();
  let done = false;
  return () => {
    if (done) return;
    done = true;
    for (const el of made) el.removeAttribute('inert');
    for (const type of STOPPED) view.removeEventListener(type, stop, true);
    locked = false;
    tell();
    view.requestAnimationFrame(() => {
      if (focus && focus.isConnected) focus.focus({ preventScroll: true });
    });
  };
}

export function updateIsInstalling(): boolean {
  return locked;
}

export function onInstallLock(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
