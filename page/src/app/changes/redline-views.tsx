// The other looks of a comparison: a document's redline on its page, any text as lines with
// marked words, and Line by Line. Everything drawn here came from a file another program may
// have written, so it is React text, never markup; links are drawn as words, never followed.
import { Fragment, useMemo, type ReactNode } from 'react';
import type { RecBlock, RecInline } from '../../comments';
import { formatCssVars, pageSizeIn, type FormatSpec } from '../../format';
import {
  comparisonView,
  diffRows,
  materialRedline,
  REDLINE_ADD,
  REDLINE_DEL,
  REDLINE_SKIP,
  skipRuleLabel,
  textRedline,
  type ChangesLook,
} from '../../review';
import { pageScale, usePaneWidth } from './scale';

export const DETAILS_CHANGED = 'The details at the top changed as well. Line by Line shows them.';
export const NO_DOCUMENT_LINE_CHANGED = 'No line of it reads differently. Line by Line shows what changed in the file.';

function SkipRule({ count, unit }: { count: number; unit: 'element' | 'line' }) {
  const label = unit === 'line' ? `${count} unchanged line${count === 1 ? '' : 's'} not shown` : skipRuleLabel({ count, label: null });
  return (
    <div className="redline-skip" role="separator" aria-label={label}>
      {'\u22ef'}
    </div>
  );
}

const MARK_TAGS: Record<string, string> = { bold: 'strong', italic: 'em', code: 'code', strike: 's', underline: 'u' };

function inline(node: RecInline, key: number): ReactNode {
  if (node.type === 'hardBreak') return <br key={key} />;
  let out: ReactNode = node.text ?? '';
  for (const m of [...(node.marks ?? [])].reverse()) {
    if (m.type === REDLINE_ADD) out = <ins className="redline-add">{out}</ins>;
    else if (m.type === REDLINE_DEL) out = <del className="redline-del">{out}</del>;
    else if (m.type === 'link') out = <span className="redline-link">{out}</span>;
    else {
      const Tag = (MARK_TAGS[m.type] ?? 'span') as 'span';
      out = <Tag>{out}</Tag>;
    }
  }
  return <Fragment key={key}>{out}</Fragment>;
}

const kids = (b: RecBlock | RecInline) => (b.content ?? []) as (RecBlock & RecInline)[];

function block(b: RecBlock, key: number): ReactNode {
  const attrs = (b.attrs ?? {}) as Record<string, unknown>;
  const mark = typeof attrs.redline === 'string' ? { 'data-redline': attrs.redline } : {};
  const text = () => kids(b).map(inline);
  switch (b.type) {
    case REDLINE_SKIP:
      return <SkipRule key={key} count={Number(attrs.count) || 0} unit="element" />;
    case 'heading': {
      const level = Math.min(6, Math.max(1, Number(attrs.level) || 1));
      const H = `h${level}` as 'h1';
      return <H key={key} {...mark}>{text()}</H>;
    }
    case 'paragraph':
      return <p key={key} {...mark}>{text()}</p>;
    case 'codeBlock':
      return <pre key={key} {...mark}>{text()}</pre>;
    case 'horizontalRule':
      return <hr key={key} {...mark} />;
    case 'blockquote':
      return <blockquote key={key}>{kids(b).map(block)}</blockquote>;
    case 'bulletList':
      return <ul key={key}>{kids(b).map(block)}</ul>;
    case 'orderedList':
      return <ol key={key} start={Number(attrs.start) || 1}>{kids(b).map(block)}</ol>;
    case 'listItem':
      return <li key={key}>{kids(b).map(block)}</li>;
    case 'table':
      return (
        <table key={key} {...mark}>
          <tbody>{kids(b).map(block)}</tbody>
        </table>
      );
    case 'tableRow':
      return <tr key={key}>{kids(b).map(block)}</tr>;
    case 'tableHeader':
    case 'tableCell': {
      const Cell = b.type === 'tableHeader' ? 'th' : 'td';
      // A cell holds paragraphs or bare text.
      return <Cell key={key}>{kids(b).map((c, i) => (c.type === 'text' ? inline(c, i) : block(c, i)))}</Cell>;
    }
    default:
      return <p key={key} {...mark}>{text()}</p>;
  }
}

export interface DocumentPageProps {
  before: string;
  after: string;
  format: FormatSpec;
  label: string;
}

/** A note's, a sheet's or the outline's redline on its own page: headings, lists and emphasis as written. */
export function RedlineDocument({ before, after, format, label }: DocumentPageProps) {
  const redline = useMemo(() => materialRedline(before, after), [before, after]);
  const [pane, measure] = usePaneWidth();
  const pageIn = pageSizeIn(format).widthIn;
  const scale = pageScale(pageIn * 96, pane);
  return (
    <div ref={measure} className="redline-pane">
      {redline.detailsChanged && <p className="redline-note">{DETAILS_CHANGED}</p>}
      {!redline.doc && !redline.detailsChanged && <p className="redline-note">{NO_DOCUMENT_LINE_CHANGED}</p>}
      {redline.doc && (
        <div role="group" aria-label={label} className="redline-doc-page" style={{ ...(formatCssVars(format) as object), zoom: scale }}>
          {redline.doc.content.map(block)}
        </div>
      )}
    </div>
  );
}

/** Any other text as plain lines with marked words. */
export function RedlineText({ before, after, label }: { before: string; after: string; label: string }) {
  const lines = useMemo(() => textRedline(before, after), [before, after]);
  return (
    <div role="group" aria-label={label} className="redline-text">
      {lines.map((l, i) =>
        l.kind === 'skip' ? (
          <SkipRule key={i} count={l.count} unit="line" />
        ) : (
          <p key={i} className="redline-line" {...(l.redline ? { 'data-redline': l.redline } : {})}>
            {l.pieces.map((p, k) =>
              p.state === 'add' ? (
                <ins key={k} className="redline-add">{p.text}</ins>
              ) : p.state === 'del' ? (
                <del key={k} className="redline-del">{p.text}</del>
              ) : (
                <Fragment key={k}>{p.text}</Fragment>
              ),
            )}
            {'\n'}
          </p>
        ),
      )}
    </div>
  );
}

/** The file as stored, line against line. */
export function DiffLines({ before, after, label }: { before: string; after: string; label: string }) {
  const rows = useMemo(() => diffRows(before, after), [before, after]);
  return (
    <div role="group" aria-label={label} className="difflines">
      {rows.map((r, i) =>
        r.kind === 'skip' ? (
          <div key={i} className="diffline diffline--skip">{r.text}</div>
        ) : (
          <div key={i} className={`diffline diffline--${r.kind}`}>
            <span aria-hidden="true" className="diffline__sign">{r.sign}</span>
            {r.said && <span className="visually-hidden">{r.said}</span>}
            {r.text}
          </div>
        ),
      )}
    </div>
  );
}

export type PageDrawer = (before: string, after: string, label: string) => ReactNode;

export interface ComparisonProps {
  before: string;
  after: string;
  look: ChangesLook;
  /** Whether the file is a script (`isScriptPath`) or a document (`isDocumentPath`). */
  script: boolean;
  document?: boolean;
  scriptPage?: PageDrawer;
  documentPage?: PageDrawer;
  label: string;
}

/** One comparison in the look the writer chose. */
export function Comparison({ before, after, look, script, document, scriptPage, documentPage, label }: ComparisonProps) {
  const view = comparisonView(look, {
    script,
    scriptPage: !!scriptPage,
    document: !!document,
    documentPage: !!documentPage,
  });
  if (view === 'lines') return <DiffLines before={before} after={after} label={label} />;
  if (view === 'script') return <>{scriptPage!(before, after, label)}</>;
  if (view === 'document') return <>{documentPage!(before, after, label)}</>;
  return <RedlineText before={before} after={after} label={label} />;
}
