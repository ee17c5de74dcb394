export * from './model';
export * from './package';
export { writeDocx, obfuscateFont, styleId } from './docx';
export { writeOdt, styleName } from './odt';
export { writeScriptDocument } from './entry';
