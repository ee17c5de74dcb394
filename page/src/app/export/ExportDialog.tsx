// One dialog for Export PDF, .docx and .odt, Print and the sides links: what
// goes out, shown before anything is written. The outer layer holds the play
// laid out once and the choices that survive a change of part; the panel is a
// function of the pages it is given and holds the page selection.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { FrontMatter } from '../../fountain/document';
import type { FormatSpec } from '../../format/types';
import { paginateFrontMatter } from '../../layout/front-matter';
import type { LayoutMeta, LayoutResult } from '../../layout/paginate';
import { anonymousFrontMatter, identityOf } from '../../pdf/sides';
import type { FrontSheet } from '../../pdf/plan';
import type { ExportFileType } from '../../pdf/job';
import { ExportPanel } from './ExportPanel';
import type { ExportAction } from './words';

export interface ExportRequest {
  sidesFor: string | null;
  action?: ExportAction;
  type?: ExportFileType;
}

export const LANGUAGE_NOT_SAVED = 'The language could not be saved. Check that this play is still open and writable, then try again.';

export interface SpeakerWeight {
  lines: number;
  scenes?: number;
  firstScene?: number;
}

export interface ExportOptions {
  pages: number[] | null;
  front: FrontSheet[];
  sidesFor: string | null;
  anonymous: boolean;
  to: 'file' | 'print';
  type: ExportFileType;
}

/** What the dialog reads of the workspace. */
export interface ExportWorkspace {
  castWeights: ReadonlyMap<string, SpeakerWeight>;
  frontMatter: FrontMatter | null;
  format: FormatSpec;
  scriptTitle: string;
  playLanguage: string | null;
  exporting: boolean;
  savePlayLanguage(value: string, forScript: string | null): Promise<boolean>;
  openScriptKey: string | null;
  exportScript(options: ExportOptions): Promise<unknown> | void;
  layoutForExport(sidesFor: string | null, anonymous: boolean): LayoutResult | null | Promise<LayoutResult | null>;
  layoutMeta: LayoutMeta;
}

/** The heaviest part first: more lines, more scenes, the earlier first scene, then the name. */
export function byWeight(weights: ReadonlyMap<string, SpeakerWeight>): string[] {
  return [...weights.entries()]
    .filter(([, w]) => w.lines > 0)
    .sort(([a, x], [b, y]) => y.lines - x.lines || (y.scenes ?? 0) - (x.scenes ?? 0) || (x.firstScene ?? 0) - (y.firstScene ?? 0) || a.localeCompare(b))
    .map(([name]) => name);
}

export function ExportDialog(props: { ws: ExportWorkspace; initialSidesFor?: string | null; action: ExportAction; request?: ExportRequest; onClose: () => void }) {
  const { ws, action, request, onClose } = props;
  const [sidesFor, setSidesFor] = useState<string | null>(props.initialSidesFor ?? request?.sidesFor ?? null);
  const [frontChoice, setFrontChoice] = useState<FrontSheet[] | null>(null);
  const [anonymous, setAnonymous] = useState(false);
  const [fileType, setFileType] = useState<ExportFileType>(request?.type ?? 'pdf');
  const [savingFor, setSavingFor] = useState<ExportAction | null>(null);
  const [languageError, setLanguageError] = useState<string | null>(null);
  const handling = useRef(false);

  // Every new request asks for its own type, whatever the writer switched to.
  useEffect(() => {
    if (request) setFileType(request.type ?? 'pdf');
  }, [request]);

  // Laid out again only when the part or the anonymous choice changes.
  const [layout, setLayout] = useState<LayoutResult | null>(null);
  const { layoutForExport } = ws;
  useEffect(() => {
    let live = true;
    void Promise.resolve(layoutForExport(sidesFor, anonymous)).then((l) => live && setLayout(l), () => live && setLayout(null));
    return () => {
      live = false;
    };
  }, [layoutForExport, sidesFor, anonymous]);
  const characters = useMemo(() => byWeight(ws.castWeights), [ws.castWeights]);
  const frontPages = useMemo(() => {
    const fm = anonymous ? anonymousFrontMatter(ws.frontMatter, ws.layoutMeta.title || ws.scriptTitle) : ws.frontMatter;
    return paginateFrontMatter(fm, ws.format);
  }, [anonymous, ws.frontMatter, ws.format, ws.layoutMeta.title, ws.scriptTitle]);
  const identity = useMemo(() => identityOf(ws.frontMatter), [ws.frontMatter]);

  if (!layout) return null;
  const subtitle = sidesFor ? `${ws.scriptTitle} \u2014 ${sidesFor} sides` : ws.scriptTitle;
  const busy: ExportAction | null = savingFor ?? (ws.exporting ? action : null);

  const onExport = async (choice: { pages: number[] | null; front: FrontSheet[]; language: string; action: ExportAction }) => {
    if (handling.current) return;
    handling.current = true;
    setSavingFor(choice.action);
    setLanguageError(null);
    try {
      const saved = await ws.savePlayLanguage(choice.language, ws.openScriptKey).catch(() => false);
      if (!saved) {
        setLanguageError(LANGUAGE_NOT_SAVED);
        return;
      }
      void ws.exportScript({
        pages: choice.pages,
        front: choice.front,
        sidesFor,
        anonymous,
        to: choice.action === 'print' ? 'print' : 'file',
        type: choice.action === 'print' ? 'pdf' : fileType,
      });
      onClose();
    } finally {
      setSavingFor(null);
      handling.current = false;
    }
  };

  return (
    <ExportPanel
      key={sidesFor ?? ''}
      scriptTitle={subtitle}
      spec={ws.format}
      layout={layout}
      frontPages={frontPages}
      frontChoice={frontChoice}
      onFrontChoice={setFrontChoice}
      characters={characters}
      sidesFor={sidesFor}
      onSidesFor={setSidesFor}
      anonymous={anonymous}
      onAnonymous={setAnonymous}
      identity={identity}
      fileType={fileType}
      initialType={request?.type ?? 'pdf'}
      onFileType={setFileType}
      action={action}
      busy={busy}
      language={ws.playLanguage ?? 'en-US'}
      languageError={languageError}
      onExport={onExport}
      onClose={onClose}
    />
  );
}
