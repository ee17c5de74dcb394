// The one table of material kinds: both the template a new material is born
// with and what the material editor offers come from here.
import type { BinderItemType } from './binder-item';
import { split as splitHeader } from './header';

export type { BinderItemType };

export interface FieldSpec {
  key: string;
  hint: string;
}

export interface SectionSpec {
  heading: string;
  hint: string;
  managed?: 'appearances';
}

export interface MaterialSchema {
  type: BinderItemType;
  dir: string;
  purpose: string;
  frontMatter: FieldSpec[];
  sections: SectionSpec[];
  blank?: true;
}

export const MANAGED_MARK =
  '<!-- vorlandine:managed — regenerated from the script; edits here are overwritten -->';

export const SCHEMAS: readonly MaterialSchema[] = [
  {
    type: 'character',
    dir: 'Characters',
    purpose: 'One person in the play — what they want, what stops them, how they sound.',
    frontMatter: [
      { key: 'aka', hint: 'Other names they go by, comma-separated.' },
      { key: 'age', hint: 'Age, or a range. Leave blank rather than guessing.' },
      { key: 'pronouns', hint: 'e.g. she/her. Blank when the play has not said.' },
      { key: 'tags', hint: 'Free-form list, e.g. [family, act-two].' },
    ],
    sections: [
      { heading: 'Want', hint: 'What they are after in the play. One or two sentences.' },
      { heading: 'Obstacle', hint: 'What stands between them and it.' },
      { heading: 'Voice', hint: 'How they talk — rhythm, vocabulary, what they never say.' },
      { heading: 'Backstory', hint: 'Only what bears on the play. Not a biography.' },
      { heading: 'Relationships', hint: 'One line per other character.' },
      {
        heading: 'Appearances',
        hint: 'Which scenes they speak in. Maintained by the app from the script.',
        managed: 'appearances',
      },
      { heading: 'Notes', hint: 'Anything else — questions, casting thoughts, contradictions.' },
    ],
  },
  {
    type: 'document',
    dir: 'Notes',
    purpose:
      'Anything that is not the script and not a character: a note, a scrap of research, a logline, a scene you are not sure about yet. A blank Markdown page — no template, no required shape.',
    frontMatter: [],
    sections: [],
    blank: true,
  },
  {
    type: 'outline',
    dir: 'Notes',
    purpose:
      "The play's freeform outlining scratchpad — thinking about shape before it is shape. One per play; the Outline surface creates and owns it.",
    frontMatter: [],
    sections: [],
  },
];

export const UNIVERSAL_FIELDS: readonly FieldSpec[] = [
  { key: 'id', hint: 'ULID — identity, never the filename. Never change it.' },
  { key: 'type', hint: 'The material kind. Also how the binder re-files a stray.' },
  { key: 'created', hint: 'ISO-8601 UTC.' },
];

export const LEGACY_TYPES: Readonly<Record<string, BinderItemType>> = {
  note: 'document',
  research: 'document',
  logline: 'document',
};

const KNOWN_TYPES: readonly BinderItemType[] = ['script', 'folder', 'character', 'document', 'outline', 'reference'];

export function normalizeType(value?: string | null): BinderItemType {
  if (!value) return 'document';
  if (Object.prototype.hasOwnProperty.call(LEGACY_TYPES, value)) return LEGACY_TYPES[value]!;
  return (KNOWN_TYPES as readonly string[]).includes(value) ? (value as BinderItemType) : 'document';
}

export function schemaFor(value?: string | null): MaterialSchema | null {
  const type = normalizeType(value);
  return SCHEMAS.find((s) => s.type === type) ?? null;
}

export function defaultDirFor(value?: string | null): string {
  return schemaFor(value)?.dir ?? 'Notes';
}

export interface TemplateRequest {
  type: string;
  id: string;
  title: string;
  created: string;
  template?: 'prompts';
}

export function renderTemplate(req: TemplateRequest): string {
  const schema = schemaFor(req.type);
  // The file's name is its title; a blank kind is born with zero bytes.
  if (!schema || schema.blank) return '';
  const lines = ['---', `id: ${req.id}`, `type: ${schema.type}`, `created: ${req.created}`];
  for (const f of schema.frontMatter) lines.push(`${f.key}:`);
  lines.push('---');
  if (req.template === 'prompts') {
    for (const s of schema.sections) {
      lines.push('', `## ${s.heading}`);
      if (s.managed) lines.push(MANAGED_MARK);
    }
  }
  return lines.join('\n') + '\n';
}

export function inferType(path: string, content?: string | null): BinderItemType {
  const lower = path.toLowerCase();
  if (lower.endsWith('.fountain')) return 'script';
  if (!lower.endsWith('.md') && !lower.endsWith('.markdown')) return 'reference';
  if (content != null) {
    const type = headerType(content);
    if (type != null) return type === 'outline' ? 'outline' : normalizeType(type);
  }
  const parts = path.split('/');
  const folder = parts.length > 1 ? parts[parts.length - 2]!.toLowerCase() : null;
  if (folder != null) {
    const schema = SCHEMAS.find((s) => s.dir.toLowerCase() === folder && s.type !== 'outline');
    if (schema) return schema.type;
  }
  return 'document';
}

function headerType(content: string): string | null {
  const header = splitHeader(content).header;
  if (header == null) return null;
  const value = splitHeader(content).fields['type'];
  return value ? value : null;
}

export interface SceneAppearance {
  label: string;
}

export function renderAppearances(scenes: readonly SceneAppearance[]): string {
  if (scenes.length === 0) return `${MANAGED_MARK}\n_Does not speak in the script yet._`;
  return [MANAGED_MARK, ...scenes.map((s) => `- ${s.label}`)].join('\n');
}

const HEADING_LINE = /^#{1,6}\s/;

function findSectionLine(lines: readonly string[], heading: string): number {
  const want = heading.trim().toLowerCase();
  return lines.findIndex((line) => {
    const m = /^##\s+(.*)$/.exec(line);
    return m != null && m[1]!.trim().toLowerCase() === want;
  });
}

export function hasManagedSection(content: string, heading: string): boolean {
  return findSectionLine(content.split('\n'), heading) >= 0;
}

export function writeManagedSection(content: string, heading: string, body: string): string {
  // The file's final line feed is not a line of the section.
  const finalFeed = content.endsWith('\n');
  const lines = (finalFeed ? content.slice(0, -1) : content).split('\n');
  const at = findSectionLine(lines, heading);
  // A writer who deleted the section has said they do not want it.
  if (at < 0) return content;
  let end = at + 1;
  while (end < lines.length && !HEADING_LINE.test(lines[end]!)) end++;
  const fresh = body.split('\n');
  if (end < lines.length && lines[end] !== '') fresh.push('');
  return [...lines.slice(0, at + 1), ...fresh, ...lines.slice(end)].join('\n') + (finalFeed ? '\n' : '');
}
