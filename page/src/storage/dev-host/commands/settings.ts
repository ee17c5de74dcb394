// The settings file, the program's facts, the window and the system's appearance.
import { applyPatchToObject, readSettings, validatePatch } from '../settings';
import * as K from '../storage-keys';
import type { DevState } from '../state';
import { command, type Domain } from '../table';

const KEY_PLACEHOLDER = '-'.repeat(43);

export function settingsCommands(s: DevState): Domain {
  const { disk, local, records } = s;
  // Read once, as the host reads its file before writing it clean.
  const lastRunUnsaved = s.session.getItem(K.BUFFER_DIRTY_KEY) === 'true';
  s.session.setItem(K.BUFFER_DIRTY_KEY, 'false');
  let accent: string | null = null;
  let steady = false;
  return {
    commands: {
      get_settings: command([], () => readSettings(s.settingsObject())),
      update_settings: command([['patch', 'record']], (a) => {
        const patch = a.patch as Record<string, unknown>;
        const problem = validatePatch(patch);
        if (problem !== null) throw problem;
        // The access key of a gated track is a secret, and this host never uses it: browser storage
        // keeps only a placeholder of the same form, so the record still says a key is held.
        const stored = typeof patch.updateTrackKey === 'string' ? { ...patch, updateTrackKey: KEY_PLACEHOLDER } : patch;
        const next = applyPatchToObject(s.settingsObject(), stored);
        local.setItem(K.SETTINGS_KEY, JSON.stringify(next));
        const read = readSettings(next);
        if (!read.shareAnalytics) records.telemetryQueued.length = 0;
        return read;
      }),
      app_info: command([], () => ({ version: s.version, arch: 'browser', channel: 'browser', tracks: ['stable', 'beta', 'alpha'] })),
      reveal_plays_folder: command([], () => {
        const last = local.getItem(K.LAST_VAULT_KEY);
        if (last === null) throw 'no Plays folder has been chosen';
        if (!disk.isDirAbs(last)) throw 'the Plays folder is not where it was';
        return null;
      }),
      open_license: command([], () => null),
      open_privacy: command([], () => null),
      open_support: command([], () => null),
      set_buffer_state: command([['dirty', 'bool']], (a) => {
        s.dirty = a.dirty as boolean;
        s.session.setItem(K.BUFFER_DIRTY_KEY, String(s.dirty));
        return null;
      }),
      last_run_unsaved: command([], () => lastRunUnsaved),
      system_accent: command([], () => accent),
      steady_caret: command([], () => steady),
      formatting_symbols: command([], () => ({})),
      page_painted: command([], () => null),
    },
    hooks: {
      mockSystemAccent: (hex: string | null) => {
        accent = hex;
        s.dispatch('vorlandine:system-accent', hex);
      },
      mockSteadyCaret: (on: boolean) => {
        steady = on;
        s.dispatch('vorlandine:system-caret', on);
      },
      mockNoticeSeen: (seen: boolean) => local.setItem(K.SETTINGS_KEY, JSON.stringify({ ...s.settingsObject(), privacyNoticeSeen: seen })),
      mockMenu: (id: string) => s.dispatch('vorlandine:fixture-menu', id),
    },
  };
}
