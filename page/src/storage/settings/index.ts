export * from './model';
export * from './mirror';
export * from './store';
