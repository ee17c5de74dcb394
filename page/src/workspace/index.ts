// The workspace's file modules: the play file, play discovery and routes of opened files.
export * from './play-file';
export * from './discovery';
export * from './names';
export * from './routes';
export * from './sample-play';
export type { ReadResult, VaultEntry, VaultPort, WriteOutcome } from './vault-port';
