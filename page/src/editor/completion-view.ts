// The character list under the caret. Names come from the script, so every row is built from
// text nodes, never markup.

import type { EditorView } from 'prosemirror-view';
import { acceptCompletion, characterAutocomplete, pickCompletion, type CompletionState } from './completion';
import { placeAtCaret } from './popup';
import { bindCaretPopup } from '../ui/menu/caret-popup';

export type Announce = (words: string) => void;

/** What the list says when the highlighted name changes. */
export function completionWords(s: CompletionState): string {
  const name = s.items[s.index] ?? '';
  const guess = !s.query && s.index === 0;
  return `${name}, ${s.index + 1} of ${s.items.length}${guess ? ', Enter takes it' : ''}`;
}

export function completionListView(announce: Announce) {
  return (view: EditorView) => {
    const list = document.createElement('div');
    list.className = 'pl-autocomplete';
    list.setAttribute('role', 'listbox');
    list.setAttribute('aria-label', 'Character suggestions');
    list.hidden = true;
    document.body.append(list);
    let said = '';
    let shown = '';

    // A press on a row keeps the focus in the script; the click takes the row.
    const binding = bindCaretPopup(list, view.dom, (row) => {
      const index = [...list.children].indexOf(row);
      if (index < 0) return;
      pickCompletion(view, index);
      acceptCompletion(view);
      view.focus();
    });
    const unlink = () => binding.unlink();

    const update = () => {
      const s = characterAutocomplete.getState(view.state);
      if (!s?.active) {
        if (!list.hidden) {
          list.hidden = true;
          list.replaceChildren();
          shown = '';
          unlink();
        }
        return;
      }
      const key = `${s.query}\u0000${s.index}\u0000${s.navigated}\u0000${s.items.join('\u0000')}`;
      if (key === shown) return;
      shown = key;
      const rows = s.items.map((name, i) => {
        const row = document.createElement('div');
        row.className = 'pl-autocomplete__item';
        if (i === s.index) row.classList.add('is-sel');
        if (i === 0 && !s.query) row.classList.add('is-guess');
        row.setAttribute('role', 'option');
        row.setAttribute('aria-selected', String(i === s.index));
        row.id = `${list.id}-${encodeURIComponent(name)}`;
        row.append(document.createTextNode(name));
        return row;
      });
      list.replaceChildren(...rows);
      const selected = rows[s.index]!;
      binding.link(selected.id);
      placeAtCaret(list, view);
      selected.scrollIntoView?.({ block: 'nearest' });
      const words = completionWords(s);
      if (words !== said) announce(words);
      said = words;
    };
    update();
    return {
      update,
      destroy() {
        unlink();
        binding.destroy();
        list.remove();
      },
    };
  };
}
