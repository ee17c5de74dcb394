// The correction menu over a misspelling: the speller's suggestions in the script's typeface,
// then Learn and Ignore. Every word on it is the script's, so it is drawn as text, never markup.

import { useEffect, useMemo } from 'react';
import type { EditorView } from 'prosemirror-view';
import { Menu } from '../../../ui/menu/Menu';
import type { MenuEntry } from '../../../ui/menu/types';
import { acceptSpelling, closeSpellMenu, spellKey, type SpellMenuState } from '../../spelling';
import { useEditorValue } from '../../use-editor';
import './spell.css';

export const SPELL_MENU_WIDTH = 160;

export interface SpellMenuProps {
  editor: EditorView | null;
  /** Learn the word for good (kept by the caller: the writer's settings). */
  onLearn: (word: string) => void;
  /** Ignore the word for this session. */
  onIgnore: (word: string) => void;
}

/** Whether the word's start can still be drawn where it was, to the pixel. */
function wordStays(view: EditorView, menu: SpellMenuState): boolean {
  try {
    if (menu.from > view.state.doc.content.size) return false;
    const c = view.coordsAtPos(menu.from);
    return Math.abs(c.left - menu.wordAt.left) < 1 && Math.abs(c.top - menu.wordAt.top) < 1;
  } catch {
    return false;
  }
}

export function SpellMenu({ editor, onLearn, onIgnore }: SpellMenuProps) {
  const menu = useEditorValue(editor, (s) => spellKey.getState(s)?.menu ?? null);
  const editable = useEditorValue(editor, () => editor?.editable ?? false);

  const close = useMemo(
    () => () => {
      if (!editor || editor.isDestroyed) return;
      closeSpellMenu(editor.state, editor.dispatch);
      editor.focus();
    },
    [editor],
  );

  useEffect(() => {
    if (!menu || !editor) return;
    const onScroll = () => {
      if (!wordStays(editor, menu)) close();
    };
    window.addEventListener('scroll', onScroll, true);
    return () => window.removeEventListener('scroll', onScroll, true);
  }, [menu, editor, close]);

  if (!editor || !menu || !editable) return null;
  const { word, from, to } = menu;
  const entries: MenuEntry[] = menu.suggestions.map((s) => ({
    label: <span className="spellmenu__word">{s}</span>,
    text: s,
    onSelect: () => {
      acceptSpelling(from, to, s)(editor.state, editor.dispatch);
      editor.focus();
    },
  }));
  if (entries.length === 0) entries.push({ kind: 'hint', label: 'No suggestions' });
  entries.push(
    { kind: 'sep' },
    { label: 'Learn Spelling', onSelect: () => onLearn(word) },
    { label: 'Ignore Spelling', onSelect: () => onIgnore(word) },
  );
  return (
    <Menu
      anchor={{ kind: 'point', x: menu.x, y: menu.y + 4 }}
      entries={entries}
      onClose={close}
      width={SPELL_MENU_WIDTH}
      label={`Spelling of \u201c${word}\u201d`}
      className="spellmenu"
    />
  );
}
