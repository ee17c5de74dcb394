export * from './types';
export * from './geometry';
export * from './validate';
export * from './builtins';
export * from './registry';
export * from './store';
export * from './css';
