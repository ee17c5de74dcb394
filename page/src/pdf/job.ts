// One export as the dialog chose it, turned into what the writers take: the
// document or the sides, the meta and front matter (without the writer for an
// anonymous copy), and the name the file is offered under.
import type { Doc, FrontMatter } from '../fountain/document';
import type { FormatSpec } from '../format/types';
import type { LayoutMeta } from '../layout/paginate';
import { pageRangeLabel, type FrontSheet } from './plan';
import { DEFAULT_PLAY_LANGUAGE, type ScriptPdfArgs } from './render';
import { anonymousFrontMatter, anonymousMeta, identityOf, sidesDoc } from './sides';

export type ExportFileType = 'pdf' | 'docx' | 'odt';

export interface ExportJob {
  doc: Doc;
  spec: FormatSpec;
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
  frontSheets?: FrontSheet[] | null;
  language?: string | null;
  type?: ExportFileType;
  to?: 'file' | 'print';
}

export interface ExportPlan {
  type: ExportFileType;
  printing: boolean;
  args: ScriptPdfArgs & { language: string };
  /** The name without extension; the print job's title. */
  name: string;
  /** The name offered to the save dialog. */
  suggestedName: string;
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

/** What a file name is made from: the script's name, the play's title page, and the choices. */
export type ExportNaming = Pick<ExportJob, 'scriptName' | 'scriptTitle' | 'meta' | 'sidesFor' | 'anonymous' | 'pages'>;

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

export function planExport(job: ExportJob): ExportPlan {
  const printing = job.to === 'print';
  const type: ExportFileType = printing ? 'pdf' : (job.type ?? 'pdf');
  const sides = job.sidesFor?.trim().toUpperCase() || null;
  const doc = sides ? sidesDoc(job.doc, sides) : job.doc;
  const title = job.meta.title || job.scriptTitle || '';
  const meta = job.anonymous ? anonymousMeta(job.meta, title) : job.meta;
  const frontMatter: FrontMatter | null = job.anonymous
    ? anonymousFrontMatter(job.meta.frontMatter, title)
    : (job.meta.frontMatter ?? null);
  const name = exportName(job);
  return {
    type,
    printing,
    name,
    suggestedName: `${name}.${type}`,
    args: {
      doc,
      spec: job.spec,
      meta: { ...meta, frontMatter },
      frontMatter,
      frontSheets: job.frontSheets ?? [],
      language: job.language || DEFAULT_PLAY_LANGUAGE,
      pages: job.pages ?? null,
    },
  };
}
