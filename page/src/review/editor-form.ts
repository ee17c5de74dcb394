// Script blocks as the play editor holds them, which is what a redline is drawn in: a cue's
// extension is text at the end of its name, a cue that keeps its letters is forced, and a line
// break is a node of its own.

import type { RecBlock, RecInline } from '../comments';
import type { Doc } from '../fountain';

function splitBreaks(nodes: readonly RecInline[]): RecInline[] {
  const out: RecInline[] = [];
  for (const n of nodes) {
    if (n.type === 'note' && n.content) {
      out.push({ ...n, content: splitBreaks(n.content) });
      continue;
    }
    if (n.type !== 'text' || !n.text?.includes('\n')) {
      out.push(n);
      continue;
    }
    n.text.split('\n').forEach((part, i) => {
      if (i > 0) out.push({ type: 'lineBreak' });
      if (part) out.push({ ...n, text: part });
    });
  }
  return out;
}

export function editorBlock(block: RecBlock): RecBlock {
  const content = [...(block.content ?? [])];
  let attrs = { ...((block.attrs ?? {}) as Record<string, unknown>) };
  if (block.type === 'character') {
    const ext = attrs.extension;
    if (typeof ext === 'string' && ext) {
      delete attrs.extension;
      const last = content[content.length - 1];
      if (last && last.type === 'text' && !last.marks?.length) content[content.length - 1] = { ...last, text: `${last.text} ${ext}` };
      else content.push({ type: 'text', text: content.length ? ` ${ext}` : ext });
    }
    const own = content.filter((n) => n.type === 'text').map((n) => n.text ?? '').join('');
    if (!attrs.forced && own !== own.toUpperCase()) attrs = { ...attrs, forced: true };
  }
  const out: RecBlock = { type: block.type };
  if (Object.keys(attrs).length) out.attrs = attrs;
  const kids = splitBreaks(content);
  if (kids.length) out.content = kids;
  return out;
}

export function editorBlocks(doc: Doc): RecBlock[] {
  return doc.content.map((b) => editorBlock(b));
}
