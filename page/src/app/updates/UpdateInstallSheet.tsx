// Shown while the window is locked for an install: the writer waits; there is nothing to press.
// The sheet goes straight into the body, made after the lock, so it alone is not inert.
import { useSyncExternalStore } from 'react';
import { Sheet } from '../../ui/sheet/Sheet';
import { onInstallLock, updateIsInstalling } from './install-lock';

export function UpdateInstallSheet() {
  const locked = useSyncExternalStore(onInstallLock, updateIsInstalling, updateIsInstalling);
  if (!locked) return null;
  return (
    <Sheet
      title="Saving and installing the update…"
      labelledBy="update-install-title"
      width={520}
      onClose={() => undefined}
    >
      <p>Vorlandine will reopen when the update is installed.</p>
    </Sheet>
  );
}
