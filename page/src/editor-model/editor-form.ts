// Script blocks as the play editor holds them, which is what a redline is drawn in. The editor's
// own bridge makes them, so the redline and the editor can never read a script two ways.

import type { RecBlock } from '../comments';
import { toEditorDoc } from './bridge';
import type { Doc } from '../fountain';

/** The blocks of `doc` as editor JSON; an empty script has none (the editor's one empty line is its own). */
export function editorBlocks(doc: Doc): RecBlock[] {
  if (!doc.content.length) return [];
  return (toEditorDoc(doc).toJSON() as { content?: RecBlock[] }).content ?? [];
}
