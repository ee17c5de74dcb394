// Which elements the keyboard can land on, which keys belong to the control they were pressed
// on, and where floating pieces mount.

const CANDIDATES = [
  'a[href]',
  'button:not([disabled])',
  'input:not([type="hidden"]):not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[contenteditable]:not([contenteditable="false"])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

const hasBox = (el: HTMLElement): boolean => el.getClientRects().length > 0;

/** Every element inside `root` a keyboard can land on, in document order. */
export function tabbables(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(CANDIDATES)].filter(
    (el) => el.tabIndex >= 0 && !el.closest('[inert]') && hasBox(el),
  );
}

const OWNING_ROLES = new Set([
  'button', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'tab', 'switch', 'checkbox', 'radio', 'option',
]);

/** Whether Return or Space belongs to the control it was pressed on rather than to the layer. */
export function keyOwnedByTarget(event: KeyboardEvent, key: 'Enter' | ' '): boolean {
  const target = event.target;
  if (event.isComposing || !(target instanceof Element)) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA') return true;
  if (tag === 'INPUT') return key === ' ' || ['button', 'checkbox', 'radio', 'submit', 'reset'].includes((target as HTMLInputElement).type);
  if (['BUTTON', 'A', 'SELECT', 'SUMMARY'].includes(tag)) return true;
  return OWNING_ROLES.has(target.getAttribute('role') ?? '');
}

/** Where menus and live regions mount: inside the top sheet or alert, else the body. */
export function portalHost(doc: Document = document): HTMLElement {
  const hosts = doc.querySelectorAll<HTMLElement>('[data-modal-portal]');
  return hosts[hosts.length - 1] ?? doc.body;
}
