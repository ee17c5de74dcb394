// Three sentences once per installation, on a script that holds nothing yet; the first change
// of the words puts them away for good.

import type { EditorView } from 'prosemirror-view';
import { useEffect, useState } from 'react';
import { useKeys } from '../../ui/kit-context';
import { reportedScale } from '../scenes';
import { editCount, useSurfaceValue } from './editor-state';
import { markFirstRunSeen, sawFirstRun } from './memory';

/** Shorter than this, a script holds nothing but a starter's own scaffolding. */
const SHORT = 40;

/**
 * How far below the surface's top the script's first line stands: the card goes beside it, where
 * the play opens, not above the title page.
 */
export function firstLineTop(view: EditorView): number | null {
  const surface = view.dom.closest('.editor-surface');
  const first = [...view.dom.children].find((c) => c.hasAttribute('data-pl'));
  if (!surface || !first) return null;
  return Math.round(first.getBoundingClientRect().top * reportedScale(view.dom as HTMLElement) - surface.getBoundingClientRect().top);
}

export function FirstRunCard({ view }: { view: EditorView }) {
  const keys = useKeys();
  const [unseen] = useState(() => !sawFirstRun());
  const [editsAtStart] = useState(() => editCount(view));
  const edited = useSurfaceValue(view, () => editCount(view) > editsAtStart, false);
  // The size test first: a long script is never read through on a keystroke.
  const short = useSurfaceValue(view, (s) => unseen && s.doc.content.size < 4 * SHORT + 2 * s.doc.childCount && s.doc.textContent.trim().length < SHORT, false);
  const shown = unseen && !edited && short;
  // Read again after each transaction: the page view's sheets go in before the script's words.
  const top = useSurfaceValue(view, () => (shown ? firstLineTop(view) : null), null);
  useEffect(() => {
    if (unseen && edited) markFirstRunSeen();
  }, [unseen, edited]);
  if (!shown) return null;
  const rows: [string, string][] = [
    [keys.keyCap('Return'), 'the next thought — the app guesses what kind'],
    [keys.keyCap('⇧Return'), 'the next line, same thought'],
    [keys.keyCap('Tab'), 'change what this line is'],
  ];
  return (
    <aside className="first-run" aria-label="How the editor works" style={top === null ? undefined : { top: `${top}px` }}>
      {rows.map(([key, words]) => (
        <p key={key} className="first-run__row">
          <kbd className="first-run__key">{key}</kbd>
          <span>{words}</span>
        </p>
      ))}
      <p className="first-run__foot">Shown once. Type to dismiss.</p>
    </aside>
  );
}
