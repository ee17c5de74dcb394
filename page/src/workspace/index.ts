// The workspace's file modules: the play file, play discovery and routes of opened files.
export * from './play-file';
export * from './discovery';
export * from './names';
export * from './routes';
export * from './sample-play';
export type { ReadResult, VaultEntry, VaultPort, WriteOutcome } from './vault-port';
export * from './binder-tree';
export * from './binder-ops';
export * from './reconcile';
export * from './scene-cards';
export * from './page-counts';
export * from './cast';
