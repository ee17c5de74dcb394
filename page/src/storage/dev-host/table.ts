// The shape of the development host's one handler table: every command with the arguments the
// native dispatcher reads for it, in its order, and the body that answers it.
import type { Params } from './args';

export type Args = Record<string, unknown>;
export type Handler = (a: Args) => unknown;

export interface DevCommand {
  readonly params: Params;
  readonly run: Handler;
}

export type CommandTable = Record<string, DevCommand>;

/** The hooks that drive the host from outside, also set on the window as `__vorlandine<Name>`. */
// Each hook takes its own arguments; tests call them by name.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type DevHooks = Record<string, (...args: any[]) => unknown>;

/** One family of commands and the hooks that reach into its state. */
export interface Domain {
  commands: CommandTable;
  hooks?: DevHooks;
}

export const command = (params: Params, run: Handler): DevCommand => ({ params, run });

export const T = 'text' as const;
export const O = 'text?' as const;

/** A command's string argument, already checked by the argument reader. */
export const text = (v: unknown): string => v as string;
