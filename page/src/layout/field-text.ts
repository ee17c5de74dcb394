// Title-page values are typed as Fountain text: their emphasis prints as emphasis, and a file's
// properties take their words alone.
import { parseInline } from '../fountain/inline';
import { upperSameLength, type StyleRun } from './prepare';

/** A title-page value as it prints: its emphasis drawn as runs, its marks and notes gone. */
export function fieldText(value: string, upper = false): { text: string; runs: StyleRun[] } {
  let text = '';
  const runs: StyleRun[] = [];
  for (const n of parseInline(value)) {
    if (n.type !== 'text') continue;
    const marks = n.marks ?? [];
    const bold = marks.some((m) => m.type === 'strong');
    const italic = marks.some((m) => m.type === 'em');
    const underline = marks.some((m) => m.type === 'underline');
    if (bold || italic || underline) runs.push({ start: text.length, end: text.length + n.text.length, bold, italic, underline });
    text += n.text;
  }
  return { text: upper ? upperSameLength(text) : text, runs };
}

/** A title-page value as a file's properties hold it: plain text on one line. */
export function plainField(value: string | null | undefined): string {
  return value ? fieldText(value).text.replace(/\s+/g, ' ').trim() : '';
}
