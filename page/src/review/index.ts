export * from './diff';
export * from './redline';
export * from './script-redline';
export * from './text-redline';
export * from './margin-rule';
export * from './look';
