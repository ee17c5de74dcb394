export * from './diff';
export * from './redline';
export * from './script-redline';
