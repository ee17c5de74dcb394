// The window event that opens Help & Tutorials from anywhere on the page.
export const HELP_EVENT = 'vorlandine:help';

export function openHelp(): void {
  window.dispatchEvent(new Event(HELP_EVENT));
}
