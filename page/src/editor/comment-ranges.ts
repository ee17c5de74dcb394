// Comment ranges between the script's marker notes and the editor's range marks. The comments
// model owns the conversion; until it does, the markers stay ordinary notes both ways, which is
// what a document without ranges needs.

import type { Node as PMNode } from 'prosemirror-model';

export function rangesToEditor(doc: PMNode, _rangeIds?: readonly string[]): PMNode {
  return doc;
}

export function rangesFromEditor(doc: PMNode): PMNode {
  return doc;
}
