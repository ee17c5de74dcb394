// The element menu drawn at the caret while the menu key is armed, on the kit's caret menu: its
// rows take the focus, and every key they do not take goes back to the script.

import type { EditorView } from 'prosemirror-view';
import { bindCaretPopup, openCaretMenu } from '../ui/menu/caret-popup';
import type { KeyStyle } from '../ui/keys/chords';
import { disarmLeader, leaderAnnouncement, leaderHint, leaderKey, LEADER_ELEMENTS, LEADER_MENU, suggestedRow } from './leader';
import { runLeaderElement } from './element-entry';
import { placeAtCaret } from './popup';

export interface ElementMenuOptions {
  keyStyle: KeyStyle;
  announce(words: string): void;
}

function row(key: string, label: string): HTMLButtonElement {
  const item = document.createElement('button');
  item.type = 'button';
  item.className = 'pl-elementmenu__item';
  item.setAttribute('role', 'menuitem');
  item.tabIndex = -1;
  item.dataset.key = key;
  const kbd = document.createElement('kbd');
  kbd.className = 'pl-elementmenu__key';
  kbd.append(document.createTextNode(key));
  item.append(kbd, document.createTextNode(label));
  return item;
}

export function elementMenuView(options: ElementMenuOptions) {
  return (view: EditorView) => {
    const menu = document.createElement('div');
    menu.className = 'pl-elementmenu';
    menu.setAttribute('role', 'menu');
    menu.setAttribute('aria-label', 'Element menu');
    menu.hidden = true;
    document.body.append(menu);
    const run = (key: string) => {
      const element = LEADER_ELEMENTS[key];
      const stepped = leaderKey.getState(view.state)?.stepped ?? null;
      disarmLeader(view);
      view.focus();
      if (element) runLeaderElement(view, element, stepped);
    };
    const binding = bindCaretPopup(menu, view.dom, (r) => run(r.dataset.key ?? ''));
    let closeLayer: (() => void) | null = null;

    const close = () => {
      closeLayer?.();
      closeLayer = null;
      binding.unlink();
      menu.hidden = true;
      menu.replaceChildren();
    };

    const open = (suggested: Parameters<typeof suggestedRow>[0]) => {
      const hint = document.createElement('div');
      hint.className = 'pl-elementmenu__hint';
      hint.append(document.createTextNode(leaderHint(options.keyStyle)));
      menu.replaceChildren(...LEADER_MENU.map((r) => row(r.key, r.label)), hint);
      binding.link();
      placeAtCaret(menu, view);
      options.announce(leaderAnnouncement());
      closeLayer = openCaretMenu(
        menu,
        view.dom,
        () => {
          closeLayer = null;
          disarmLeader(view);
        },
        (e) => {
          // Handed back: the script's own keys run, so a letter acts and anything else types.
          view.focus();
          if (view.someProp('handleKeyDown', (f) => f(view, e))) e.preventDefault();
        },
        suggestedRow(suggested),
      );
    };

    let armed = false;
    return {
      update() {
        const s = leaderKey.getState(view.state);
        if (!!s?.armed === armed) return;
        armed = !!s?.armed;
        if (armed) open(s!.suggested);
        else close();
      },
      destroy() {
        close();
        binding.destroy();
        menu.remove();
      },
    };
  };
}
