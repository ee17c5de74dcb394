// A script line as a writer reads it, for views that show Fountain text as it stands: the
// machinery notes (range markers, scene anchors) say nothing to a writer, and a comment's words
// are the comment's, not the line's.

import { isCommentNoteText } from './notes';

export interface ReadablePiece {
  text: string;
  comment: boolean;
}

/** One line's pieces; a note left open on the line is shown as written. */
export function readableLine(line: string): ReadablePiece[] {
  const out: ReadablePiece[] = [];
  let plain = '';
  const flush = () => {
    if (plain !== '') out.push({ text: plain, comment: false });
    plain = '';
  };
  let i = 0;
  while (i < line.length) {
    if (line[i] === '\\' && i + 1 < line.length) {
      plain += line.slice(i, i + 2);
      i += 2;
      continue;
    }
    if (line.startsWith('[[', i)) {
      const end = line.indexOf(']]', i + 2);
      if (end >= 0) {
        const body = line.slice(i + 2, end);
        if (isCommentNoteText(body) && body.trim() !== '') {
          flush();
          out.push({ text: body.trim(), comment: true });
        }
        i = end + 2;
        continue;
      }
    }
    plain += line[i];
    i++;
  }
  flush();
  return out;
}
