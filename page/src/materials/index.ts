export * from './binder-item';
export * from './kinds';
export * from './header';
export * from './save-chain';
export * from './outline-note';
