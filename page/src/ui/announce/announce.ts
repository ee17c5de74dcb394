// Words for a screen reader: two live regions per host (inside the top sheet or alert, else the
// body), created before the first message so that message is heard.
import { useEffect } from 'react';
import { portalHost } from '../layers/focus';

export const ANNOUNCE_DELAY_MS = 40;
type Kind = 'polite' | 'assertive';

function region(host: HTMLElement, kind: Kind): HTMLElement {
  const found = host.querySelector<HTMLElement>(`:scope > [data-announcer="${kind}"]`);
  if (found) return found;
  const el = host.ownerDocument.createElement('div');
  el.setAttribute('data-announcer', kind);
  el.setAttribute('role', kind === 'polite' ? 'status' : 'alert');
  el.setAttribute('aria-atomic', 'true');
  el.className = 'visually-hidden';
  host.appendChild(el);
  return el;
}

/** Creates both regions in the host given, or the current one. */
export function ensureAnnouncer(host: HTMLElement = portalHost()): void {
  region(host, 'polite');
  region(host, 'assertive');
}

const pending: Record<Kind, ReturnType<typeof setTimeout> | undefined> = { polite: undefined, assertive: undefined };

export function announce(message: string, options: { assertive?: boolean } = {}): void {
  if (message === '') return;
  const kind: Kind = options.assertive ? 'assertive' : 'polite';
  const host = portalHost();
  // Emptied now and filled later, so the same words twice in a row are heard twice.
  region(host, kind).textContent = '';
  clearTimeout(pending[kind]);
  pending[kind] = setTimeout(() => {
    pending[kind] = undefined;
    // The page closed meanwhile: nobody is left to hear it.
    if (typeof document === 'undefined' || !host.ownerDocument.defaultView) return;
    const now = portalHost();
    if (!host.isConnected) {
      // A confirmation closed by the action it confirmed: say it where the writer is now.
      announce(message, options);
      return;
    }
    if (now !== host) return;
    region(host, kind).textContent = message;
  }, ANNOUNCE_DELAY_MS);
}

/** Announces a message once it has held still for `delayMs`, so passing states stay quiet. */
export function useAnnouncedStatus(message: string, delayMs = 250): void {
  useEffect(() => {
    if (message === '') return;
    ensureAnnouncer();
    const timer = setTimeout(() => announce(message), delayMs);
    return () => clearTimeout(timer);
  }, [message, delayMs]);
}
