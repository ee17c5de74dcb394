export * from './plan';
export * from './sides';
export * from './render';
export { TaggedPdf, type PdfElement } from './tagged';
