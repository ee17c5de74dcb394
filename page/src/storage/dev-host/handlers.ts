// The development host's one handler table, put together from its families of commands. A new
// command goes into its family's file; a name answered twice is a mistake caught at creation.
import { exportCommands } from './commands/exports';
import { folderCommands } from './commands/folders';
import { formatCommands } from './commands/formats';
import { openedCommands } from './commands/opened';
import { quitCommands } from './commands/quit';
import { reportCommands } from './commands/reports';
import { settingsCommands } from './commands/settings';
import { storeCommands } from './commands/stores';
import { tutorialCommands } from './commands/tutorials';
import { updateCommands } from './commands/updates';
import { vaultCommands } from './commands/vault';
import { MemoryStorage } from './memory-storage';
import { createDevState, type DevState } from './state';
import type { CommandTable, DevHooks, Domain } from './table';

export const DOMAINS: readonly ((s: DevState) => Domain)[] = [
  vaultCommands,
  folderCommands,
  storeCommands,
  openedCommands,
  formatCommands,
  exportCommands,
  settingsCommands,
  updateCommands,
  reportCommands,
  quitCommands,
  tutorialCommands,
];

export function mergeDomains(domains: readonly Domain[], hooks: DevHooks = {}): { commands: CommandTable; hooks: DevHooks } {
  const commands: CommandTable = Object.create(null) as CommandTable;
  const allHooks: DevHooks = { ...hooks };
  for (const d of domains) {
    for (const [name, c] of Object.entries(d.commands)) {
      if (Object.hasOwn(commands, name)) throw new Error(`The development host answers ${name} twice.`);
      commands[name] = c;
    }
    for (const [name, h] of Object.entries(d.hooks ?? {})) {
      if (Object.hasOwn(allHooks, name)) throw new Error(`The development host has the hook ${name} twice.`);
      allHooks[name] = h;
    }
  }
  return { commands, hooks: allHooks };
}

export function handlerTable(s: DevState): { commands: CommandTable; hooks: DevHooks } {
  return mergeDomains(
    DOMAINS.map((make) => make(s)),
    s.gateHooks,
  );
}

/** Every command the development host answers, sorted. */
export function devHostCommandNames(): string[] {
  const s = createDevState({ window: null, local: new MemoryStorage(), session: new MemoryStorage(), pc: false });
  return Object.keys(handlerTable(s).commands).sort();
}
