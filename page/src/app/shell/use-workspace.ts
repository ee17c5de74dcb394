// The workspace record for React: one orchestrator for the life of the window, mounted once;
// every render reads its latest record.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useServices } from '../services/services';
import { wordsInHand } from '../quit/words-in-hand';
import { editorMounted, warmDeferredCode } from './deferred-loader';
import { askAtBoot } from '../workspace/boot-asks';
import { browserStorage } from '../../storage/settings';
import { createWorkspace, type WorkspaceController } from '../workspace/controller';
import type { Workspace } from '../workspace/types';

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function useWorkspaceController(): WorkspaceController {
  const { client, settings, system, capabilities, formats, ownWrites } = useServices();
  const [controller] = useState(() => {
    const host = document.createElement('div');
    host.className = 'editor-host';
    return createWorkspace({
      client,
      settings: () => settings.getSnapshot(),
      asked: () => askAtBoot(client, settings, browserStorage(), warmDeferredCode),
      machine: () => system.systemWords().machine,
      pcWords: () => capabilities.pcWords(),
      formats: () => formats.snapshot(),
      storage: localStore,
      editorHost: host,
      editorReady: editorMounted,
      heldElsewhere: wordsInHand,
      record: (event) => client.telemetry.record(event),
      ownWrites,
    });
  });
  useEffect(() => {
    void controller.bootstrap();
    formats.ensureLoaded();
    const stopFormats = formats.subscribe(() => controller.formatsChanged());
    const stopOutside = controller.mountOutside(window);
    const blur = () => controller.windowBlur();
    const focus = () => controller.windowFocus();
    window.addEventListener('blur', blur);
    window.addEventListener('beforeunload', blur);
    window.addEventListener('focus', focus);
    return () => {
      stopFormats();
      window.removeEventListener('blur', blur);
      window.removeEventListener('beforeunload', blur);
      window.removeEventListener('focus', focus);
      stopOutside();
    };
  }, [controller, formats]);
  return controller;
}

/** Mounted once, by the shell; every surface reads the record it hands down. */
export function useWorkspace(): Workspace {
  const controller = useWorkspaceController();
  return useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);
}
