// The privacy notice: once, before any report may leave. The Welcome screen shows it; a writer
// who opens straight into a play (an upgrade, a file handed over by the system) gets it as a toast.
import { useEffect, useRef, useState } from 'react';
import type { ToastSpec } from '../ui/toast/ToastHost';

export const PRIVACY_NOTICE =
  'Vorlandine sends anonymous usage and crash reports, never your writing, and you can switch them off in Privacy settings.';

export interface PrivacyNoticeDeps {
  /** Whether this build has somewhere to send reports at all. */
  configured(): Promise<boolean>;
  settingsLoaded: boolean;
  noticeSeen: boolean;
  markSeen(): void;
  toast(spec: ToastSpec): void;
  openPrivacySettings(): void;
}

/** Whether the notice is due; raises it as a toast once when a play is open and reports can go. */
export function usePrivacyNotice(booted: boolean, hasRoot: boolean, deps: PrivacyNoticeDeps): boolean {
  const [configured, setConfigured] = useState(false);
  const raised = useRef(false);
  const latest = useRef(deps);
  latest.current = deps;

  useEffect(() => {
    let live = true;
    latest.current.configured().then(
      (yes) => live && setConfigured(yes === true),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const due = deps.settingsLoaded && booted && !deps.noticeSeen;
  useEffect(() => {
    if (!due || !hasRoot || !configured || raised.current) return;
    raised.current = true;
    const d = latest.current;
    d.toast({
      kind: 'plain',
      title: PRIVACY_NOTICE,
      action: { label: 'Settings', run: () => latest.current.openPrivacySettings() },
      // Seen once it is on screen: the host sends nothing until then.
      onShown: () => latest.current.markSeen(),
      // Never over a notice already up (a folder that could not be kept, say).
      waitTurn: true,
    });
  }, [due, hasRoot, configured]);
  return due;
}
