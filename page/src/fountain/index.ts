export * from './document';
export { parse, parseInline, parseWith } from './parse';
export { serialize, serializeInline } from './serialize';
export { keptText, writeKept } from './kept-text';
export { charactersPageText, hasFrontMatter, opensWithTitlePage, serializeTitlePage, splitTitlePage } from './title-page';
export { titleWords } from './title-words';
export * from './scenes';
export * from './anchor-notes';
