// What the launch's decision waits on, asked as the page starts, beside the capability record:
// asked from the hooks' effects, it went out only after the first mount and its frames. Each is
// asked once per page; the workspace and the launch hook take these same answers.
import type { CommandClient } from '../../storage/command-client';
import type { KeyValueStorage, Settings } from '../../storage/settings';
import type { BootAsks } from './live';
import { startWalkBack } from './plays-folder';

const asked = new WeakMap<object, BootAsks>();

export function askAtBoot(
  client: Pick<CommandClient, 'settings' | 'vault'>,
  settings: { load(): Promise<void>; getSnapshot(): Pick<Settings, 'openAtLaunch' | 'lastPlay'> },
  storage: KeyValueStorage | null,
  // The editor's code is fetched while the play's folder is read, not once the workspace is drawn.
  starting: () => void,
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
