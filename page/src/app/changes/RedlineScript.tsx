// A script's redline on the script's own page: a read-only play editor in the play's format,
// the cue centred and the speech in its column, scaled down (never squeezed) to fit the pane.
import { EditorState } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { useEffect, useMemo, useRef } from 'react';
import { redlineSchema } from '../../editor/redline-schema';
import { formatCssVars, formatToCss, linePitchIn, textBlockWidthIn, type FormatSpec } from '../../format';
import { marginRuleCss, scriptRedline } from '../../review';
import { pageScale, usePaneWidth } from './scale';

export const OPENING_PAGES_CHANGED = 'The opening pages changed as well. Line by Line shows them.';
export const NO_SCRIPT_LINE_CHANGED = 'No line of the script reads differently. Line by Line shows what changed in the file.';

const PX_PER_IN = 96;

export interface RedlinePageProps {
  before: string;
  after: string;
  format: FormatSpec;
  label: string;
}

function docOf(json: object | null) {
  return json ? redlineSchema.nodeFromJSON(json) : redlineSchema.node('doc', null, [redlineSchema.node('action')]);
}

export function RedlineScript({ before, after, format, label }: RedlinePageProps) {
  const redline = useMemo(() => scriptRedline(before, after), [before, after]);
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const [pane, measure] = usePaneWidth();

  useEffect(() => {
    const place = host.current!;
    const v = new EditorView(place, {
      state: EditorState.create({ schema: redlineSchema, doc: docOf(redline.doc) }),
      editable: () => false,
      attributes: { spellcheck: 'false', class: 'redline-editor' },
    });
    view.current = v;
    return () => {
      view.current = null;
      v.destroy();
    };
    // The editor is made once; its content follows the redline below.
  }, []);

  useEffect(() => {
    const v = view.current;
    if (!v || v.isDestroyed) return;
    v.updateState(EditorState.create({ schema: redlineSchema, doc: docOf(redline.doc) }));
  }, [redline]);

  const css = useMemo(() => formatToCss(format) + '\n' + marginRuleCss(format), [format]);
  const naturalPx = (textBlockWidthIn(format) + 2 * linePitchIn(format)) * PX_PER_IN;
  const scale = pageScale(naturalPx, pane);
  const vars = formatCssVars(format) as Record<string, string>;

  return (
    <div ref={measure} className="redline-pane">
      <style>{css}</style>
      {redline.openingPages && <p className="redline-note">{OPENING_PAGES_CHANGED}</p>}
      {!redline.doc && !redline.openingPages && <p className="redline-note">{NO_SCRIPT_LINE_CHANGED}</p>}
      <div role="group" aria-label={label} className="editor-surface redline-surface" style={{ ...vars, zoom: scale } as React.CSSProperties}>
        <div
          className="play-page redline-page"
          style={{ width: `${naturalPx}px`, padding: `0 ${linePitchIn(format) * PX_PER_IN}px`, boxSizing: 'border-box' }}
          ref={host}
          hidden={!redline.doc}
        />
      </div>
    </div>
  );
}
