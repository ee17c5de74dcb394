export * from './prepare';
export * from './furniture';
export * from './front-matter';
export * from './paginate';
export * from './scene-pages';
export * from './relayout';
export * from './cells';
export * from './field-text';
