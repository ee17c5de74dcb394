// The word-processor export in one call: the model, then its file.
import { writeDocx } from './docx';
import { buildDocument, type WpInput } from './model';
import { writeOdt } from './odt';
import type { DocumentType, FontFaces, Gzip } from './package';

export function writeScriptDocument(type: DocumentType, input: WpInput, fonts: FontFaces, gzip?: Gzip): Promise<Uint8Array> {
  const doc = buildDocument(input);
  return type === 'docx' ? writeDocx(doc, fonts, gzip) : writeOdt(doc, fonts, gzip);
}
