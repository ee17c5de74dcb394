// The part of the command client's `vault` family that the workspace's file modules use.
// The command client's `vault` object satisfies it; tests hand in the development host.

import type { ReadResult, VaultEntry, WriteOutcome } from '../storage/records';

export type { ReadResult, VaultEntry, WriteOutcome };
export { errorText } from '../storage/error-text';

export interface VaultPort {
  list(relDir: string): Promise<VaultEntry[]>;
  read(rel: string): Promise<ReadResult>;
  write(rel: string, content: string, expected: string | null, rebasable?: boolean): Promise<WriteOutcome>;
  /** Create-only; resolves to the new hash, rejects when something is already there. */
  create(rel: string, content: string): Promise<string>;
  createBinary(rel: string, base64: string): Promise<string>;
  rename(from: string, to: string): Promise<void>;
}
