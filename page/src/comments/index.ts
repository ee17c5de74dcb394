export * from './notes';
export * from './records';
export * from './own-text';
export * from './highlight';
export * from './ranges';
export * from './entries';
export * from './actions';
export * from './readable';
