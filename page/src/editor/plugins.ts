// The play editor's plug-ins in key priority order: a plug-in earlier in the list sees a key
// first. Find (250) and character completion (200) go in front of the element menu's key (150);
// among the ordinary ones the typed rules see Enter before element entry does.

import { baseKeymap } from 'prosemirror-commands';
import { keymap } from 'prosemirror-keymap';
import type { Plugin } from 'prosemirror-state';
import { dualCueFloor } from './dual-cue';
import { autoCaps } from './auto-caps';
import { comments } from './comments';
import { elementEntry, type KeyStyle } from './element-entry';
import { ellipsisFloor } from './ellipsis';
import { elementMenuView } from './element-menu-view';
import { playHistory } from './history';
import { LiveRedline } from './redline-live';
import { pageBreakHandles } from './page-break-handle';
import { autoDetect } from './sigils';
import { spellcheck } from './spelling';
import { viewUpdates } from './view-updates';
import { zoomedPointer } from './zoomed-pointer';
import { announce as kitAnnounce } from '../ui/announce/announce';

export interface PlayPluginOptions {
  keyStyle: KeyStyle;
  /** Plug-ins of priority 250 and 200 (find, completion), highest first. */
  before?: Plugin[];
  /** Where the element menu speaks; without it the menu is not drawn (its keys still work). */
  announce?: (words: string) => void;
}

export function playPlugins(options: PlayPluginOptions): Plugin[] {
  const { announce, keyStyle } = options;
  const menuView = announce ? elementMenuView({ keyStyle, announce }) : undefined;
  const entry = elementEntry({ keyStyle, menuView });
  return [
    ...(options.before ?? []),
    entry.leader,
    ...autoDetect(),
    ...entry.keys,
    ...playHistory(),
    ellipsisFloor(),
    LiveRedline(),
    autoCaps(),
    dualCueFloor(),
    pageBreakHandles(),
    ...spellcheck({ announce: announce ?? kitAnnounce }),
    ...comments({ keyStyle }),
    keymap(baseKeymap),
    viewUpdates(),
    zoomedPointer(),
  ];
}
