import type { TelemetryEvent } from '../../storage/records';

export const BOOT_FAILURE_TITLE = 'Vorlandine could not start.';

export interface FailureDeps {
  document: Document;
  record: (event: TelemetryEvent) => void;
}

/** A window that shows nothing yet, or only a launch screen, counts as blank. */
function looksBlank(root: Element): boolean {
  const children = root.children;
  return children.length === 0 || (children.length === 1 && children[0]!.classList.contains('launch-screen'));
}

/** Puts a boot failure on screen, but only while nothing has been drawn. */
export function reportBootFailure(what: string, detail: string, deps: FailureDeps): boolean {
  const root = deps.document.getElementById('root');
  if (!root || !looksBlank(root)) return false;
  deps.record({ name: 'error_shown', code: 'E-BOOT' });
  const pre = deps.document.createElement('pre');
  pre.setAttribute('role', 'alert');
  Object.assign(pre.style, {
    margin: '0',
    padding: '24px',
    font: '12px/1.5 ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace',
    whiteSpace: 'pre-wrap',
    color: '#1f2933',
    background: '#f4ecd8',
    height: '100%',
    minHeight: '100vh',
    boxSizing: 'border-box',
    overflow: 'auto',
  });
  pre.textContent = `${BOOT_FAILURE_TITLE}\n\n${what}\n${detail}`;
  root.replaceChildren(pre);
  return true;
}
