// The bundled script font's faces are fetched only when a word first needs one, and they are
// `font-display: block`: a play's first page was painted with its bold and italic words hidden,
// and laid out again when they came. The editor asks for all four as it is made.

const FACES = ['normal 400', 'italic 400', 'normal 700', 'italic 700'];

export function loadScriptFaces(fonts: Pick<FontFaceSet, 'load'> | undefined = typeof document === 'undefined' ? undefined : document.fonts): void {
  if (!fonts?.load) return;
  for (const face of FACES) fonts.load(`${face} 12pt "Courier Prime"`).catch(() => undefined);
}
