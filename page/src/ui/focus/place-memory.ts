// Where the keyboard stood inside a view the writer left (a card, a row, a field and its caret), kept
// by what the control is rather than by its element: a view drawn again is all new elements, and a
// card moved on the board is still the same card.

export interface Place {
  /** The `data-place` of the card or row it was in, when it was in one. */
  key: string | null;
  label: string;
  /** Among the controls of that card or row, or of the view when in none. */
  index: number;
  selection: readonly [number, number] | null;
}

export type Shown = (el: Element) => boolean;

const CONTROLS = [
  'button',
  'input:not([type="hidden"])',
  'textarea',
  'select',
  'summary',
  'a[href]',
  '[contenteditable="true"]',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

export function controlsIn(scope: Element, shown: Shown): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (const el of scope.querySelectorAll<HTMLElement>(CONTROLS)) {
    if ((el as HTMLButtonElement).disabled || el.closest('[inert], [hidden]')) continue;
    // A control inside an editor is the editor's own.
    if (el.parentElement?.closest('[contenteditable="true"]')) continue;
    if (shown(el)) out.push(el);
  }
  return out;
}

const labelOf = (el: Element): string => `${el.tagName}|${el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 80) ?? ''}`;

function textField(el: Element): el is HTMLInputElement | HTMLTextAreaElement {
  return el instanceof HTMLTextAreaElement || (el instanceof HTMLInputElement && el.selectionStart !== null);
}

function selectionOf(el: Element): readonly [number, number] | null {
  if (!textField(el)) return null;
  try {
    return [el.selectionStart ?? 0, el.selectionEnd ?? 0];
  } catch {
    return null;
  }
}

/** Where `el` stands in the view `root`, or null when it is not one of its controls. */
export function placeOf(root: Element, el: Element, shown: Shown): Place | null {
  if (!root.contains(el)) return null;
  const holder = el.closest('[data-place]');
  const scope = holder && root.contains(holder) ? holder : root;
  const index = controlsIn(scope, shown).indexOf(el as HTMLElement);
  if (index < 0) return null;
  return { key: scope === root ? null : (scope.getAttribute('data-place') ?? null), label: labelOf(el), index, selection: selectionOf(el) };
}

const byKey = (root: Element, key: string) => [...root.querySelectorAll('[data-place]')].find((e) => e.getAttribute('data-place') === key) ?? null;

/** The control `place` names in `root` now: the same one by its words, else the one at its position. Null when its card or row went. */
export function findPlace(root: Element, place: Place, shown: Shown): HTMLElement | null {
  const scope = place.key === null ? root : byKey(root, place.key);
  if (!scope) return null;
  const list = controlsIn(scope, shown);
  return list.find((c) => labelOf(c) === place.label) ?? list[Math.min(place.index, list.length - 1)] ?? null;
}

/** Where the keyboard first lands in a view: its first card or row, at the control marked `data-entry`, else the view's first control. */
export function landingIn(root: Element, shown: Shown): HTMLElement | null {
  for (const holder of root.querySelectorAll('[data-place]')) {
    const list = controlsIn(holder, shown);
    const entry = list.find((c) => c.hasAttribute('data-entry')) ?? list[0];
    if (entry) return entry;
  }
  return controlsIn(root, shown)[0] ?? null;
}

/** Gives `el` the keyboard, with the caret of a text field where it stood. */
export function enter(el: HTMLElement, selection: Place['selection']): void {
  el.focus();
  if (!selection || !textField(el)) return;
  const end = el.value.length;
  try {
    el.setSelectionRange(Math.min(selection[0], end), Math.min(selection[1], end));
  } catch {
    // A field kind with no caret keeps the browser's.
  }
}
