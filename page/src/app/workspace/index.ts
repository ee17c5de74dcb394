// The workspace record and its screens, for the shell.
export * from './types';
export { useWorkspace, useWorkspaceController } from '../shell/use-workspace';
export { createWorkspace, WorkspaceController, type WorkspaceDeps } from './controller';
export { oneAtATime, type Line } from '../saving/line';
export * from '../saving/scope';
export * from './helpers';
export { usePlayPages } from '../plays/use-play-pages';
export { WelcomeScreen, type WelcomeScreenProps } from '../plays/WelcomeScreen';
export { VaultScreen, type VaultScreenProps } from '../plays/VaultScreen';
export { PlaysScreens } from '../plays/PlaysScreens';
