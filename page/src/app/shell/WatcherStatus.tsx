import { useEffect, useRef, useState } from 'react';

import type { WatchHealth } from '../../storage/records';
import { announce } from '../../ui/announce/announce';
import { WarnIcon } from '../../ui/icons/icons';
import { CHIP_TEXT, CHIP_TOOLTIP, FRESH, hear, WATCHER_POLL_MS, type Heard, type WatchStatus } from './watcher-hear';

export interface WatcherHealthPort {
  state(): Promise<WatchHealth | null>;
  onState(cb: (health: WatchHealth) => void): Promise<() => void> | (() => void);
}

const wallClock = () => Date.now();

/** The status bar's chip for the open folder's watcher: shown only while it is not watching. */
export function WatcherStatus({ root, port, now = wallClock }: { root: string; port: WatcherHealthPort; now?: () => number }) {
  const [shown, setShown] = useState<WatchStatus | null>(null);
  const heard = useRef<Heard>(FRESH);
  useEffect(() => {
    heard.current = FRESH;
    setShown(null);
    let alive = true;
    let unlisten: (() => void) | null = null;
    let events = 0;
    const openedAt = now();
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const later = (ms: number, fn: () => void) => {
      const t = setTimeout(() => {
        timers.delete(t);
        fn();
      }, ms);
      timers.add(t);
    };
    const report = (status: WatchStatus | null) => {
      if (!alive) return;
      const h = hear(heard.current, status, now() - openedAt);
      heard.current = h.heard;
      if (h.say) announce(h.say);
      if (h.show) setShown(status);
      if (h.askAgainInMs !== null) later(h.askAgainInMs, ask);
    };
    const ask = () => {
      const before = events;
      port.state().then(
        (health) => {
          if (events !== before) return; // an event since the request says more
          if (health && health.root !== root) return;
          report((health?.status as WatchStatus | undefined) ?? null);
        },
        () => {
          if (events === before) report('unavailable');
        },
      );
    };
    Promise.resolve(
      port.onState((health) => {
        if (health.root !== root) return;
        events += 1;
        report(health.status as WatchStatus);
      }),
    ).then((off) => {
      // Unsubscribes at once when the chip went away before the subscription was in place.
      if (!alive) off();
      else {
        unlisten = off;
        ask();
      }
    });
    const poll = setInterval(ask, WATCHER_POLL_MS);
    return () => {
      alive = false;
      clearInterval(poll);
      for (const t of timers) clearTimeout(t);
      unlisten?.();
    };
  }, [root, port, now]);

  if (shown === null || shown === 'watching') return null;
  return (
    <span className="watcher-chip" role="status" title={CHIP_TOOLTIP} data-testid="watcher-chip">
      <WarnIcon />
      {CHIP_TEXT}
    </span>
  );
}
