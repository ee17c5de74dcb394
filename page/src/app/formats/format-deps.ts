// What the designer and Settings › Formats reach of the host and the stores, from the services.
import { useMemo } from 'react';
import { useSettings, useSettingsStore } from '../../ui/settings/settings-context';
import { useServices } from '../services/services';
import type { DesignerDeps } from './designer/FormatDesigner';
import type { FormatsDeps } from './FormatsSlot';
import { useFormatRegistry } from './use-format-registry';

export function useFormatDeps(): { designer: DesignerDeps; formats: FormatsDeps } {
  const { client, formats: store } = useServices();
  const registry = useFormatRegistry();
  const settings = useSettings();
  const settingsStore = useSettingsStore();
  return useMemo(() => {
    const common = {
      registry,
      reload: () => store.reload(),
      save: (fileName: string, content: string) => client.formats.save(fileName, content),
      listFiles: () => client.formats.listUser(),
    };
    return {
      designer: { ...common, formatSaved: () => client.telemetry.record({ name: 'format_saved' }) },
      formats: {
        ...common,
        formatOrder: settings.formatOrder,
        defaultFormat: settings.defaultFormat,
        update: (patch) => settingsStore.update(patch),
        importFile: () => client.formats.importFile(),
        exportFile: (name, content) => client.formats.exportFile(name, content),
        trash: (fileName) => client.formats.trash(fileName),
        openFolder: () => client.settings.openFormatsFolder(),
      },
    };
  }, [client, store, registry, settings.formatOrder, settings.defaultFormat, settingsStore]);
}
