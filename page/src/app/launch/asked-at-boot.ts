// What the launch's decision waits on, asked as the page starts, beside the capability record:
// asked from the hooks' effects, it went out only after the first mount and its frames. Each is
// asked once per page; the workspace and the launch hook take these same answers.
import type { CommandClient } from '../../storage/command-client';
import { browserStorage, type KeyValueStorage, type Settings } from '../../storage/settings';
import { loadEditorCode } from '../shell/deferred-loader';
import { startWalkBack, type WalkBack } from '../workspace/plays-folder';

export interface BootAsks {
  /** The last Plays folder, granted again; null when there is none to reopen. */
  reopened: Promise<string | null>;
  /** The folder the host remembers as the last Plays folder. */
  lastVault: Promise<string | null>;
  cloudRoot: Promise<string | null>;
  /** The settings store's load: its snapshot is the host's once this settles. */
  settings: Promise<void>;
  /** The walk straight into the play left, its folder open and read; null for the usual road. */
  walk: Promise<WalkBack | null>;
}

const asked = new WeakMap<object, BootAsks>();

export function askAtBoot(
  client: Pick<CommandClient, 'settings' | 'vault'>,
  settings: { load(): Promise<void>; getSnapshot(): Pick<Settings, 'openAtLaunch' | 'lastPlay'> },
  storage: KeyValueStorage | null = browserStorage(),
  // The editor's code is fetched while the play's folder is read, not once the workspace is drawn.
  starting: () => void = () => void loadEditorCode().catch(() => undefined),
): BootAsks {
  let asks = asked.get(client);
  if (asks === undefined) {
    const first = {
      reopened: client.settings.reopenLastVault(),
      lastVault: client.settings.getLastVault(),
      cloudRoot: client.vault.cloudRoot(),
      settings: settings.load(),
    };
    asks = { ...first, walk: startWalkBack(client.vault, first, () => settings.getSnapshot(), storage, starting) };
    // Whoever takes an answer hears its failure; one nobody took yet is not an unhandled one.
    for (const p of Object.values(asks) as Promise<unknown>[]) p.catch(() => undefined);
    asked.set(client, asks);
  }
  return asks;
}
