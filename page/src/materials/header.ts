// A material's header, read and edited line by line so that editing the body
// never disturbs it: every key the program does not understand survives.

export interface MaterialFrontMatter {
  header: string | null;
  body: string;
  fields: Record<string, string>;
}

const FIELD_LINE = /^([A-Za-z][A-Za-z0-9_-]*):\s*(.*)$/;

export function split(content: string): MaterialFrontMatter {
  const m = /^---\n([\s\S]*?)\n---\n?([\s\S]*)$/.exec(content);
  if (!m) return { header: null, body: content, fields: {} };
  const header = m[1]!;
  return { header, body: m[2]!.replace(/^\n+/, ''), fields: fieldsOf(header) };
}

function fieldsOf(header: string): Record<string, string> {
  const fields: Record<string, string> = {};
  for (const line of header.split('\n')) {
    const m = FIELD_LINE.exec(line);
    if (m) fields[m[1]!.toLowerCase()] = m[2]!.trim();
  }
  return fields;
}

export function reconstruct(header: string | null, body: string): string {
  const tail = body.replace(/\s+$/, '') + '\n';
  if (header == null || header === '') return tail;
  return `---\n${header}\n---\n\n${tail}`;
}

export const splitFrontMatter = split;
export const withFrontMatter = reconstruct;

export function parseTags(value?: string | null): string[] {
  if (!value) return [];
  let v = value;
  if (v.startsWith('[')) v = v.slice(1);
  if (v.endsWith(']')) v = v.slice(0, -1);
  return v
    .split(',')
    .map((t) => t.trim())
    .filter((t) => t !== '');
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function setField(header: string | null, key: string, value: string): string {
  const lines = (header ?? '').split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const keyLine = new RegExp(`^${escapeRegExp(key)}\\s*:`, 'i');
  const at = lines.findIndex((l) => keyLine.test(l));
  if (value.trim() === '') {
    if (at < 0) return header ?? '';
    lines.splice(at, 1);
    return lines.join('\n');
  }
  const line = `${key}: ${value}`;
  if (at >= 0) {
    lines[at] = line;
    return lines.join('\n');
  }
  const kept = lines.filter((l) => l !== '');
  kept.push(line);
  return kept.join('\n');
}
