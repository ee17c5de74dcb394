// The name an export is offered under: the script's name, with what the dialog chose (sides,
// pages, an anonymous copy), and nothing of the writer's in an anonymous copy's name.
import type { LayoutMeta } from '../layout/paginate';
import { pageRangeLabel } from './plan';
import { identityOf } from './sides';

export type ExportFileType = 'pdf' | 'docx' | 'odt';

/** What a file name is made from: the script's name, the play's title page, and the choices. */
export interface ExportNaming {
  /** The play's own meta: its title, author and front matter. */
  meta: LayoutMeta;
  /** The script file's name without folder and without ".fountain". */
  scriptName: string;
  /** The script's title, for an anonymous copy whose title page was free text. */
  scriptTitle?: string;
  sidesFor?: string | null;
  anonymous?: boolean;
  /** Printed page numbers; null or absent is the whole script. */
  pages?: number[] | null;
}

/** What a file name may not hold on any system, and control characters, as blanks. */
export function cleanFileName(name: string, limit = 100): string {
  const chars = [...name].slice(0, limit).map((c) => (/[\u0000-\u001f\u007f-\u009f<>:"/\\|?*]/.test(c) ? ' ' : c));
  return chars.join('').trim().replace(/[. ]+$/, '');
}

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The name with every identity string taken out, and the separators they leave behind. */
function withoutIdentity(name: string, identity: readonly string[]): string {
  if (identity.length === 0) return name;
  let out = name;
  for (const id of identity) {
    const pattern = new RegExp(id.split(' ').map(escapeRe).join('\\s+'), 'gi');
    out = out.replace(pattern, ' ');
  }
  return out.replace(/\s+/g, ' ').replace(/^[\s\-_,.;·–—]+|[\s\-_,;·–—]+$/g, '').replace(/([\-_,;·–—])(\s*[\-_,;·–—])+/g, '$1').trim();
}

export function exportName(job: ExportNaming): string {
  const anonymous = !!job.anonymous;
  const identity = anonymous ? identityOf(job.meta.frontMatter) : [];
  let base = cleanFileName(withoutIdentity(job.scriptName, identity));
  if (base === '') base = cleanFileName(withoutIdentity(job.meta.title || job.scriptTitle || '', identity)) || 'Script';
  const parts: string[] = [];
  const sides = job.sidesFor?.trim().toUpperCase();
  if (sides) parts.push(`${sides} sides`);
  if (job.pages && job.pages.length) parts.push(pageRangeLabel(job.pages));
  if (anonymous) parts.push('anonymous');
  const name = parts.length ? `${base} (${parts.join(', ')})` : base;
  return cleanFileName(withoutIdentity(name, identity)) || 'Script';
}
