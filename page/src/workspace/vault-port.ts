// The part of the command client's `vault` family that the workspace's file modules use.
// The command client's `vault` object satisfies it; tests hand in the development host.

export interface ReadResult {
  content: string;
  hash: string;
}

export interface WriteOutcome {
  status: 'ok' | 'collision' | 'stale';
  hash: string;
}

export interface VaultEntry {
  name: string;
  relPath: string;
  isDir: boolean;
  isSyncArtifact: boolean;
  modifiedMs?: number | null;
}

export interface VaultPort {
  list(relDir: string): Promise<VaultEntry[]>;
  read(rel: string): Promise<ReadResult>;
  write(rel: string, content: string, expected: string | null, rebasable?: boolean): Promise<WriteOutcome>;
  /** Create-only; resolves to the new hash, rejects when something is already there. */
  create(rel: string, content: string): Promise<string>;
  createBinary(rel: string, base64: string): Promise<string>;
  rename(from: string, to: string): Promise<void>;
}

/** The text a rejected command carries, whatever shape the rejection took. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}
