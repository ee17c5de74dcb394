// The workspace record for React: one orchestrator for the life of the window, mounted once;
// every render reads its latest record.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useServices } from '../services';
import { createWorkspace, type WorkspaceController } from './controller';
import type { Workspace } from './types';

export function useWorkspaceController(): WorkspaceController {
  const { client, settings, system, capabilities, ownWrites } = useServices();
  const [controller] = useState(() =>
    createWorkspace({
      client,
      settings: () => settings.getSnapshot(),
      machine: () => system.systemWords().machine,
      pcWords: () => capabilities.pcWords(),
      ownWrites,
    }),
  );
  useEffect(() => {
    void controller.bootstrap();
    const stopOutside = controller.mountOutside(window);
    const blur = () => controller.windowBlur();
    const focus = () => controller.windowFocus();
    window.addEventListener('blur', blur);
    window.addEventListener('beforeunload', blur);
    window.addEventListener('focus', focus);
    return () => {
      window.removeEventListener('blur', blur);
      window.removeEventListener('beforeunload', blur);
      window.removeEventListener('focus', focus);
      stopOutside();
    };
  }, [controller]);
  return controller;
}

/** Mounted once, by the shell; every surface reads the record it hands down. */
export function useWorkspace(): Workspace {
  const controller = useWorkspaceController();
  return useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);
}
