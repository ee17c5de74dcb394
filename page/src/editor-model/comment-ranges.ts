// Comment ranges between the script's marker notes and the editor's range marks. The comments
// model owns the conversion; this only moves the editor's documents in and out of its records.

import type { Node as PMNode } from 'prosemirror-model';
import { rangesFromEditor as recordsFromEditor, rangesToEditor as recordsToEditor } from '../comments/ranges';
import type { RecDoc } from '../comments/records';
import { playSchema } from './schema';

/** Marker notes in the editor's document JSON become range marks. */
export function rangesToEditor<D extends RecDoc>(json: D, rangeIds?: readonly string[]): D {
  return recordsToEditor(json, rangeIds ?? []);
}

function hasRangeMarks(doc: PMNode): boolean {
  const { commentRange, commentRangeEnd } = playSchema.marks;
  let found = false;
  doc.descendants((n) => {
    if (found) return false;
    if (n.marks.some((m) => m.type === commentRange || m.type === commentRangeEnd)) found = true;
    return !found;
  });
  return found;
}

/** Range marks become marker notes again; a document without them is returned as it is. */
export function rangesFromEditor(doc: PMNode): PMNode {
  if (!hasRangeMarks(doc)) return doc;
  return playSchema.nodeFromJSON(recordsFromEditor(doc.toJSON() as RecDoc));
}
