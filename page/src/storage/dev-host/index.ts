// The in-memory development host: answers the native host's commands over sample plays, so the
// page runs in a plain browser. It is only ever created when asked for (a development build or a
// test's fixture flag); inside the native shell nothing creates it.
import type { NativeBridge } from '../bridge';
import { errorText } from '../error-text';
import { notFoundText, readArgs } from './args';
import { delay } from './delay';
import { handlerTable } from './handlers';
import { createDevState, type DevHostOptions } from './state';
import type { DevHooks } from './table';

export { ROOT } from './samples';
export { devHash } from './hash';
export { devHostCommandNames } from './handlers';
export { MAX_UNPINNED_VERSIONS, PINNED_REASONS } from './commands/stores';
export type { DevHostOptions } from './state';
export type { DevHooks } from './table';

export interface DevHost extends NativeBridge {
  /** The hooks that drive the host from outside, also set on the window as `__vorlandine<Name>`. */
  readonly hooks: DevHooks;
}

export function createDevHost(options: DevHostOptions = {}): DevHost {
  const s = createDevState(options);
  const { commands, hooks } = handlerTable(s);

  async function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    let answer: unknown;
    try {
      const entry = Object.hasOwn(commands, command) ? commands[command] : undefined;
      if (!entry) throw notFoundText(command);
      answer = await entry.run(readArgs(command, entry.params, args));
    } catch (e) {
      await delay(null);
      throw errorText(e);
    }
    // Answers cross as JSON, as they would from the native side: no shared references into the host's state.
    return delay(answer === undefined ? null : (JSON.parse(JSON.stringify(answer)) as unknown));
  }

  async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    const box = { cb: handler };
    let set = s.listeners.get(event);
    if (!set) s.listeners.set(event, (set = new Set()));
    set.add(box);
    return delay(() => {
      s.listeners.get(event)?.delete(box);
    });
  }

  if (s.win) {
    for (const [name, fn] of Object.entries(hooks)) s.win[`__vorlandine${name.slice('mock'.length)}`] = fn;
  }

  return { invoke, listen, hooks };
}
