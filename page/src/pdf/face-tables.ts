// The table directory at the head of a TrueType face: where each table stands, by its tag.

export interface FaceTable {
  offset: number;
  length: number;
}

/** The face's tables by tag, or null when its directory does not fit in its bytes. */
export function faceTables(face: Uint8Array): Map<string, FaceTable> | null {
  if (face.length < 12) return null;
  const view = new DataView(face.buffer, face.byteOffset, face.byteLength);
  const count = view.getUint16(4);
  if (12 + 16 * count > face.length) return null;
  const tables = new Map<string, FaceTable>();
  for (let i = 0; i < count; i++) {
    const at = 12 + 16 * i;
    tables.set(String.fromCharCode(face[at]!, face[at + 1]!, face[at + 2]!, face[at + 3]!), { offset: view.getUint32(at + 8), length: view.getUint32(at + 12) });
  }
  return tables;
}
