export * from './model';
export * from './files';
export { MAX_DOCUMENT_BYTES, DOCUMENT_SIZE_MESSAGE, MAX_PARAGRAPHS, ImportError } from './limits';
export { readDocument } from './read';
export { styleKind, documentTitle, reviewLines, makeScript } from './classify';
export { fountainDocument, decode } from './text';
export { encodeBytes, decodeBytes } from './base64';
export { analyze, isAbort, CANCELLED, type ReaderEnvironment, type ReaderWorker } from './analyze';
export { zipPackage } from './pages';
