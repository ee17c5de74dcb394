// The hand-off from the open script to the exporters: the session gives the buffer as it stands,
// laid out by the one paginator; the exporters turn it into bytes. The renderers load only when
// an export runs, so this module names them through a port.
import type { Doc, FrontMatter } from '../../fountain';
import type { FormatSpec } from '../../format';
import type { ExportFileType } from '../../storage/records';
import type { ExportNaming } from '../../pdf/job';
import type { LayoutMeta } from '../../layout';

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
  /** An anonymous copy's names and contact lines, which the finished file must not hold. */
  withhold?: string[];
}

export interface ExportRenderers {
  /** A character's sides: the script cut down to their scenes. */
  sides(doc: Doc, name: string): Doc;
  /** The title page of an anonymous copy; none for no front matter. */
  anonymousFrontMatter(frontMatter: FrontMatter, fallbackTitle: string): FrontMatter | null;
  /** The layout meta of an anonymous copy: no author anywhere. */
  anonymousMeta(meta: LayoutMeta, fallbackTitle: string): LayoutMeta;
  /** The writer's names and contact lines that the play's title page and meta hold. */
  identityOf(frontMatter: FrontMatter, author?: string): string[];
  /** The name an export is offered under; an anonymous copy's carries no name from the title page. */
  fileName(naming: ExportNaming): string;
  pdf(args: ExportArgs): Promise<Uint8Array>;
  wordProcessor(type: 'docx' | 'odt', args: ExportArgs): Promise<Uint8Array>;
}
