// The workspace record and its screens, for the shell.
export * from './types';
export { useWorkspace, useWorkspaceController } from './use-workspace';
export { createWorkspace, WorkspaceController, type WorkspaceDeps } from './controller';
export { oneAtATime, type Line } from './line';
export * from './scope';
export * from './helpers';
export { usePlayPages } from './use-play-pages';
export { WelcomeScreen, type WelcomeScreenProps } from './WelcomeScreen';
export { VaultScreen, type VaultScreenProps } from './VaultScreen';
export { PlaysScreens } from './PlaysScreens';
