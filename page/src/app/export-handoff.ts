// The hand-off from the open script to the exporters: the session gives the buffer as it stands,
// laid out by the one paginator; the exporters turn it into bytes. The renderers load only when
// an export runs, so this module names them through a port.
import type { Doc, FrontMatter } from '../fountain';
import type { FormatSpec } from '../format';
import type { ExportFileType } from '../storage/records';
import type { LayoutMeta } from './script-session';

export type FrontSheetKind = 'title' | 'characters' | 'setting';

export interface ExportOptions {
  /** Printed page numbers; none for all. */
  pages?: number[] | null;
  /** Unnumbered sheets before the pages; none by default. */
  front?: FrontSheetKind[];
  sidesFor?: string | null;
  anonymous?: boolean;
  to?: 'file' | 'print';
  type?: ExportFileType;
}

/** What every exporter is given. */
export interface ExportArgs {
  doc: Doc;
  format: FormatSpec;
  meta: LayoutMeta;
  language: string;
  frontMatter: FrontMatter;
  front: FrontSheetKind[];
  pages: number[] | null;
}

export interface ExportRenderers {
  /** A character's sides: the script cut down to their scenes. */
  sides(doc: Doc, name: string): Doc;
  /** The title page of an anonymous copy; none for no front matter. */
  anonymousFrontMatter(frontMatter: FrontMatter, fallbackTitle: string): FrontMatter | null;
  /** The layout meta of an anonymous copy: no author anywhere. */
  anonymousMeta(meta: LayoutMeta, fallbackTitle: string): LayoutMeta;
  /** A page selection named for a file name ("pages 12-20"). */
  pageRangeLabel(pages: readonly number[]): string;
  pdf(args: ExportArgs): Promise<Uint8Array>;
  wordProcessor(type: 'docx' | 'odt', args: ExportArgs): Promise<Uint8Array>;
}

/** The file name an export suggests: a sides export or an excerpt never overwrites the whole script's. */
export function exportName(scriptPath: string, options: { sidesFor: string | null; pagesLabel: string | null; anonymous: boolean }): string {
  const file = scriptPath.slice(scriptPath.lastIndexOf('/') + 1);
  const base = file.toLowerCase().endsWith('.fountain') ? file.slice(0, -'.fountain'.length) : file;
  const parts: string[] = [];
  if (options.sidesFor) parts.push(`${options.sidesFor} sides`);
  if (options.pagesLabel) parts.push(options.pagesLabel);
  if (options.anonymous) parts.push('anonymous');
  return parts.length ? `${base} (${parts.join(', ')})` : base;
}
