// The editor of an opening page (the printed characters page, the title page, opening notes):
// the Markdown format bar in its opening-page form over the prose editor.
import { useEffect, useState } from 'react';
import { TextSelection } from 'prosemirror-state';
import { FormatBar } from '../../prose/FormatBar';
import { ProseEditor, type ProseHandle } from '../../prose/ProseEditor';
import './front-page.css';

export interface FrontPageEditorProps {
  value: string;
  onChange(text: string): void;
  label: string;
  /** A new object asks again, even for the same paragraph. */
  focusAt?: { paragraph: number } | null;
  editable?: boolean;
  language?: string;
  /** The guide's name for this page, when it points at it. */
  tutorial?: string;
}

export function FrontPageEditor({ value, onChange, label, focusAt, editable = true, language, tutorial }: FrontPageEditorProps) {
  const [editor, setEditor] = useState<ProseHandle | null>(null);
  useEffect(() => {
    if (!editor || !focusAt) return;
    const { view } = editor;
    const doc = view.state.doc;
    if (doc.childCount === 0) return;
    const at = Math.min(Math.max(0, focusAt.paragraph), doc.childCount - 1);
    let pos = 0;
    for (let i = 0; i < at; i++) pos += doc.child(i).nodeSize;
    const sel = TextSelection.near(doc.resolve(Math.min(pos + 1, doc.content.size)));
    view.dispatch(view.state.tr.setSelection(sel));
    view.focus();
    const dom = view.domAtPos(sel.from).node;
    (dom instanceof Element ? dom : dom.parentElement)?.scrollIntoView?.({ block: 'center' });
  }, [editor, focusAt]);
  return (
    <div role="group" aria-label={label} className="front-page" data-tutorial={tutorial}>
      <FormatBar editor={editor} openingPage />
      <div className="front-page__sheet">
        <ProseEditor markdown={value} onChange={onChange} onReady={setEditor} editable={editable} {...(language ? { language } : {})} />
      </div>
    </div>
  );
}
