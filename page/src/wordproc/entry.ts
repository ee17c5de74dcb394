// The word-processor export in one call: the model, then its file.
import { writeDocx } from './docx';
import { buildDocument, type WpInput } from './model';
import { writeOdt } from './odt';
import type { DocumentType, FontFaces } from './package';

export function writeScriptDocument(type: DocumentType, input: WpInput, fonts: FontFaces): Uint8Array {
  const doc = buildDocument(input);
  return type === 'docx' ? writeDocx(doc, fonts) : writeOdt(doc, fonts);
}
