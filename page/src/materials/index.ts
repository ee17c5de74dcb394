export * from './kinds';
export * from './header';
